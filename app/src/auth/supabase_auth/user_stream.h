#pragma once

#include "auth/base_auth_user.h"

#include <supabase/auth_client.h>

#include <QObject>

#include <memory>
#include <optional>

class TzTimer;

// The stream of signed-in users made from the backend's authentication events.
// A token-refresh event is held for one second and dropped when a newer event comes
// in the meantime (a refresh that is at once followed by a sign-out never reaches
// the screens); every other event passes at once. Each delivered value becomes the
// current user before user() is emitted. Every event also reaches the sign-in
// screen's notice of a session ended elsewhere (session_end_notice.h) at once.
class VorluneUserStream : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTokenRefreshHoldMs = 1000;

    explicit VorluneUserStream(QObject *parent = nullptr);
    ~VorluneUserStream() override;

    // Starts delivering: first an empty state when nobody was signed in when the
    // stream was made, then the latest event of the client and every later one.
    void start(supabase::AuthClient *auth);
    // Takes one event (what start() connects to the client).
    void handleEvent(const supabase::AuthEvent &event);

Q_SIGNALS:
    void user(BaseAuthUserPtr user);

private:
    void deliver(const std::optional<supabase::Session> &session);

    bool m_prependEmpty;
    std::unique_ptr<TzTimer> m_hold;
    std::optional<supabase::AuthEvent> m_held;
};

// The access token of every authentication event (absent without a session), not
// delayed. The root listens and ignores it; it is kept for screens that need it.
class JwtTokenStream : public QObject
{
    Q_OBJECT
public:
    static JwtTokenStream &instance();
    void start(supabase::AuthClient *auth);

Q_SIGNALS:
    void token(const std::optional<QString> &accessToken);

private:
    JwtTokenStream() = default;
    bool m_started = false;
};
