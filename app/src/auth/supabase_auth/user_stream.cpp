/*
 * Turns auth-client events into current-user values. start may first deliver an empty user, then
 * subscribes handleEvent. handleEvent delivers each event at once except TokenRefreshed, which
 * waits in m_held until the one-shot timer fires after kTokenRefreshHoldMs, unless a newer event
 * clears it first. JwtTokenStream is a separate singleton that forwards each event's access token
 * and subscribes only once.
 */
#include "auth/supabase_auth/user_stream.h"

#include "auth/session_end_notice.h"
#include "auth/supabase_auth/supabase_user.h"
#include "tessaro/utils/tz_timer.h"

VorluneUserStream::VorluneUserStream(QObject *parent)
    : QObject(parent), m_prependEmpty(!loggedIn()), m_hold(createTzTimer())
{
}

VorluneUserStream::~VorluneUserStream() = default;

void VorluneUserStream::start(supabase::AuthClient *auth)
{
    if (m_prependEmpty)
        deliver(std::nullopt);
    if (auth)
        auth->subscribe(this, [this](const supabase::AuthEvent &e) { handleEvent(e); });
}

void VorluneUserStream::handleEvent(const supabase::AuthEvent &event)
{
    // Before the sign-out reaches the router: the sign-in screen it opens says why.
    SessionEndNotice::instance().take(event);
    // A newer event replaces one still being held.
    m_hold->stop();
    // Stopping the timer and clearing the held event first means a refresh at 0 ms followed by a
    // sign-out at 500 ms yields only the sign-out.
    m_held.reset();
    if (event.kind != supabase::AuthEventKind::TokenRefreshed) {
        deliver(event.session);
        return;
    }
    m_held = event;
    m_hold->start(kTokenRefreshHoldMs, [this] {
        // Moving the event out and resetting before delivery ensures a held event is delivered
        // once.
        const auto held = std::move(m_held);
        m_held.reset();
        if (held)
            deliver(held->session);
    });
}

void VorluneUserStream::deliver(const std::optional<supabase::Session> &session)
{
    std::optional<supabase::User> backendUser;
    // A session whose user record is empty is treated as nobody signed in.
    if (session && !session->user.isEmpty())
        backendUser = session->user;
    auto value = std::make_shared<const VorluneSupabaseUser>(std::move(backendUser));
    setCurrentUser(value);
    Q_EMIT user(value);
}

JwtTokenStream &JwtTokenStream::instance()
{
    static JwtTokenStream stream;
    return stream;
}

void JwtTokenStream::start(supabase::AuthClient *auth)
{
    // The flag prevents a second subscription, and with it every token being emitted twice.
    if (m_started || !auth)
        return;
    m_started = true;
    auth->subscribe(this, [this](const supabase::AuthEvent &e) {
        Q_EMIT token(e.session ? std::optional<QString>(e.session->accessToken) : std::nullopt);
    });
}
