#pragma once

#include "supabase/result.h"
#include "supabase/session.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace supabase {

class Client;
class SessionStorage;

enum class AuthEventKind {
    InitialSession,    // at start-up, with the stored session or without one
    SignedIn,
    SignedOut,
    TokenRefreshed,
    UserUpdated,
    PasswordRecovery,  // a recovery link's code was exchanged for a session
};

QString authEventKindName(AuthEventKind kind);

struct AuthEvent
{
    AuthEventKind kind = AuthEventKind::InitialSession;
    std::optional<Session> session;
    // SignedOut only: the service refused to renew the session (it was ended
    // there: a sign-out everywhere, a new password, a reused refresh token), so
    // nobody here asked for the sign-out.
    bool sessionRefused = false;
};

struct SignUpResult
{
    User user;                       // a fake user with no identities when already registered
    std::optional<Session> session;  // absent while the e-mail address awaits confirmation
};

// The authentication service client (/auth/v1). Owned by Client.
//
// Every change of session is announced by authStateChanged and written to the
// session store (a signed-out event removes it). subscribe() hands a new
// listener the latest event first. The access token is renewed before it
// expires (a timer), and before any request that would carry an expired one;
// renewals are single-flight: concurrent callers share one refresh request, so
// a rotated refresh token is never spent twice.
class AuthClient : public QObject
{
    Q_OBJECT
public:
    ~AuthClient() override;

    // Start-up: reads the stored session and installs it at once (announcing
    // InitialSession with it) or announces InitialSession without one; then
    // recovers the session in the background without awaiting it (an expired
    // token is renewed -> TokenRefreshed; an unusable session is signed out
    // locally -> SignedOut and removed; refused by the service -> SignedOut
    // with sessionRefused). Recovery failures are swallowed.
    QCoro::Task<void> initialize();

    QCoro::Task<Result<Session>> signInWithPassword(const QString &email, const QString &password);
    // PKCE sign-up without extra user data.
    QCoro::Task<Result<SignUpResult>> signUp(const QString &email, const QString &password);
    // PKCE password-reset e-mail; no redirect address (the service's own applies).
    QCoro::Task<Result<void>> resetPasswordForEmail(const QString &email);
    // Changes the signed-in user's password; fails with an auth error when
    // nobody is signed in. Announces UserUpdated.
    QCoro::Task<Result<User>> updatePassword(const QString &newPassword);
    enum class SignOutScope { Global, Local, Others };
    // Revokes the session on the service (scope Global by default), then drops
    // it locally and announces SignedOut. An expired or already revoked session
    // on the service does not prevent the local sign-out; any other failure is
    // returned and the session is kept.
    QCoro::Task<Result<void>> signOut(SignOutScope scope = SignOutScope::Global);
    // Drops the session here without asking the service (for when it cannot be
    // reached; the session then stays valid there until it expires) and
    // announces SignedOut.
    QCoro::Task<void> forgetSession();
    // Renews the current session now (single-flight).
    QCoro::Task<Result<Session>> refreshSession();
    // Completes a PKCE flow (confirmation or recovery link) with its code.
    QCoro::Task<Result<Session>> exchangeCodeForSession(const QString &authCode);

    std::optional<Session> currentSession() const;
    std::optional<User> currentUser() const;

    // The bearer token for a database or storage request: the session's
    // access token (renewed first when expired) or the public key.
    QCoro::Task<QString> bearerToken();

    // Called when the database refused `rejectedToken` as a JWT (signed with
    // another key, revoked, expired early). Renews the session once; a session
    // the server no longer knows is signed out. True when a request may be
    // retried with a new bearerToken().
    QCoro::Task<bool> renewRejectedToken(QString rejectedToken);

    // Calls callback with the latest event right away (when there was one),
    // then with every later event. Disconnect the returned connection, or let
    // context be destroyed, to stop.
    QMetaObject::Connection subscribe(const QObject *context, std::function<void(const AuthEvent &)> callback);
    std::optional<AuthEvent> latestEvent() const;

    QString storageKey() const;

Q_SIGNALS:
    void authStateChanged(const supabase::AuthEvent &event);

private:
    friend class Client;
    AuthClient(const Client *client, std::shared_ptr<SessionStorage> storage, QObject *parent);
    void announce(AuthEventKind kind, bool sessionRefused = false);
    QCoro::Task<void> installSession(Session session, AuthEventKind kind);
    QCoro::Task<void> dropSession(bool sessionRefused = false);
    QCoro::Task<void> recoverInBackground();
    void autoRefreshTick();
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace supabase

Q_DECLARE_METATYPE(supabase::AuthEvent)
