#pragma once

#include <supabase/client.h>

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;

// Holder of the one backend client of the run. Start-up calls initialize()
// once (awaited) before anything else talks to the backend; afterwards the
// table classes, the authentication manager and the upload helpers reach the
// backend through SupaTessaro::client().
class SupaTessaro
{
public:
    struct Config
    {
        QUrl baseUrl;
        QString publicKey;
        // Where the session is kept; the OS credential store (with a file
        // fallback) when not set.
        std::shared_ptr<supabase::SessionStorage> sessionStorage;
        // Shared network access manager; one owned by SupaTessaro when null.
        QNetworkAccessManager *network = nullptr;
        supabase::ClientOptions options;
    };

    static SupaTessaro &instance();
    static supabase::Client &client() { return instance().clientRef(); }
    static bool isInitialized();

    // The backend start-up: creates the client, installs the stored session
    // (announcing the initial-session event) and starts its recovery in the
    // background. A caller that wants the events from the first one on
    // subscribes through client().auth()->subscribe() -- the latest event is
    // replayed to every new listener, so subscribing right after this returns
    // loses nothing.
    static QCoro::Task<void> initialize(Config config);
    // The start-up with the build settings (BuildSettings::get()).
    static QCoro::Task<void> initializeFromBuildSettings();
    // Drops the client (tests that start several backends in one process).
    static void resetForTesting();

    supabase::Client &clientRef();

private:
    SupaTessaro() = default;
    std::unique_ptr<QNetworkAccessManager> m_ownNetwork;
    std::unique_ptr<supabase::Client> m_client;
};
