#include "backend/supabase/supa_tessaro.h"

#include "backend/build_settings.h"

#include <supabase/keychain_session_storage.h>

#include <QNetworkAccessManager>
#include <QStandardPaths>

namespace {
SupaTessaro *g_instance = nullptr;
}

SupaTessaro &SupaTessaro::instance()
{
    if (!g_instance)
        g_instance = new SupaTessaro();
    return *g_instance;
}

bool SupaTessaro::isInitialized()
{
    return g_instance && g_instance->m_client;
}

supabase::Client &SupaTessaro::clientRef()
{
    Q_ASSERT_X(m_client, "SupaTessaro", "initialize() must run before the backend is used");
    return *m_client;
}

QCoro::Task<void> SupaTessaro::initialize(Config config)
{
    SupaTessaro &self = instance();
    QNetworkAccessManager *network = config.network;
    if (!network) {
        self.m_ownNetwork = std::make_unique<QNetworkAccessManager>();
        network = self.m_ownNetwork.get();
    }
    if (!config.sessionStorage) {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        config.sessionStorage = std::make_shared<supabase::KeychainSessionStorage>(QStringLiteral("Vorlune"), dir);
    }
    config.options.sessionStorage = config.sessionStorage;
    self.m_client = std::make_unique<supabase::Client>(config.baseUrl, config.publicKey, network,
                                                       std::move(config.options));
    co_await self.m_client->auth()->initialize();
}

QCoro::Task<void> SupaTessaro::initializeFromBuildSettings()
{
    const BuildSettings &s = BuildSettings::get();
    Config config;
    config.baseUrl = QUrl(s.supabaseUrl);
    config.publicKey = s.supabaseAnonKey;
    co_await initialize(std::move(config));
}

void SupaTessaro::resetForTesting()
{
    if (!g_instance)
        return;
    g_instance->m_client.reset();
    g_instance->m_ownNetwork.reset();
}
