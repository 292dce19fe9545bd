/*
 * Implements the authentication client: sign-in, sign-up and password recovery post JSON to the
 * service's token, signup and recover endpoints, and every session that comes back goes through
 * installSession, which writes it to the session store before announcing the event. dropSession is
 * its counterpart, clearing the session and the stored PKCE verifier before announcing SignedOut.
 * Refreshes run through refreshSession, where a flag and a signal object let concurrent callers
 * wait for the single request in flight and share its stored result. bearerToken and
 * renewRejectedToken build on that refresh, and a timer calls autoRefreshTick to renew ahead of
 * expiry.
 */
#include "supabase/auth_client.h"

#include "http.h"
#include "supabase/client.h"
#include "supabase/session_storage.h"

#include <QCoroSignal>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace supabase {

Q_LOGGING_CATEGORY(lcAuth, "supabase.auth")

namespace {

// Lets the callers that arrive while a refresh is running wait for it.
class RefreshGate : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    // Emitted once per completed refresh; the waiting callers resume and read
    // Private::lastRefresh.
    void finished();
};

// A request token that expires within five seconds is renewed first, so it does not lapse while
// the request is on its way.
constexpr qint64 kRequestExpiryMarginSecs = 5;

// A PKCE verifier: 48 random bytes from the system generator, in base64url without padding, give
// 64 characters, none of them '/'.
QByteArray randomVerifier()
{
    QByteArray bytes(48, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The S256 challenge: the SHA-256 of the verifier text (32 bytes) in base64url without padding, 43
// characters.
QString challengeFor(const QByteArray &verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The Auth error returned when an operation needs a session, or a refresh token, that is not
// there.
Error sessionMissing()
{
    Error e;
    e.kind = ErrorKind::Auth;
    e.code = QStringLiteral("session_missing");
    e.message = QStringLiteral("Auth session missing!");
    return e;
}

Error noSessionInAnswer()
{
    return Error::decode(QStringLiteral("The authentication service's answer holds no session"));
}

// Refresh failures that say nothing about the session: try again later.
bool isRetryable(const Error &e)
{
    // Status 0 means no HTTP answer and 5xx a server fault; neither says the session is bad. A 400
    // or 401, for example, is not retryable and ends the session in refreshSession.
    return e.status == 0 || (e.status >= 500 && e.status <= 599);
}

}  // namespace

QString authEventKindName(AuthEventKind kind)
{
    // Names in upper snake case; a value outside the enum gives an empty string.
    switch (kind) {
    case AuthEventKind::InitialSession: return QStringLiteral("INITIAL_SESSION");
    case AuthEventKind::SignedIn: return QStringLiteral("SIGNED_IN");
    case AuthEventKind::SignedOut: return QStringLiteral("SIGNED_OUT");
    case AuthEventKind::TokenRefreshed: return QStringLiteral("TOKEN_REFRESHED");
    case AuthEventKind::UserUpdated: return QStringLiteral("USER_UPDATED");
    case AuthEventKind::PasswordRecovery: return QStringLiteral("PASSWORD_RECOVERY");
    }
    return {};
}

// State behind AuthClient's pointer; the timer and the gate live here, so they are destroyed with
// the client.
struct AuthClient::Private
{
    const Client *client;
    std::shared_ptr<SessionStorage> storage;
    QString key;
    std::optional<Session> session;
    // Replayed by subscribe to each new listener.
    std::optional<AuthEvent> latest;
    QTimer timer;
    RefreshGate gate;
    // True while a refresh request is out; later callers wait on gate instead of sending another.
    bool refreshing = false;
    // The outcome of the last finished refresh, handed to the callers that waited for it.
    std::optional<Result<Session>> lastRefresh;

    // The PKCE verifier is stored beside the session under this key; dropSession removes both.
    QString verifierKey() const { return key + QStringLiteral("-code-verifier"); }

    // Sends to /auth/v1 + path with the query; an empty bearer falls back to the public key and an
    // empty verb means POST.
    QCoro::Task<http::Response> post(const QString &path, const QByteArray &query, const QJsonObject &body,
                                     const QString &bearer, const QByteArray &verb = {}) const
    {
        QNetworkRequest req = client->makeRequest(client->serviceUrl(QStringLiteral("/auth/v1") + path, query),
                                                  bearer.isEmpty() ? client->publicKey() : bearer);
        req.setRawHeader("Content-Type", "application/json;charset=UTF-8");
        req.setRawHeader("X-Supabase-Api-Version", "2024-01-01");
        return http::send(client->network(), req, verb.isEmpty() ? QByteArrayLiteral("POST") : verb,
                          QJsonDocument(body).toJson(QJsonDocument::Compact));
    }
};

AuthClient::AuthClient(const Client *client, std::shared_ptr<SessionStorage> storage, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    // Registers AuthEvent as a metatype so queued connections can carry it; the timer runs only
    // with automatic refresh enabled, every autoRefreshTickMs (30 000 ms by default).
    qRegisterMetaType<supabase::AuthEvent>();
    d->client = client;
    d->storage = std::move(storage);
    d->key = Client::sessionStorageKey(client->baseUrl());
    if (client->options().autoRefreshToken) {
        d->timer.setInterval(client->options().autoRefreshTickMs);
        connect(&d->timer, &QTimer::timeout, this, [this] { autoRefreshTick(); });
        d->timer.start();
    }
}

AuthClient::~AuthClient() = default;

QString AuthClient::storageKey() const { return d->key; }
std::optional<Session> AuthClient::currentSession() const { return d->session; }

std::optional<User> AuthClient::currentUser() const
{
    if (!d->session)
        return std::nullopt;
    return d->session->user;
}

std::optional<AuthEvent> AuthClient::latestEvent() const { return d->latest; }

QMetaObject::Connection AuthClient::subscribe(const QObject *context,
                                              std::function<void(const AuthEvent &)> callback)
{
    // The latest event is delivered synchronously before the connection exists, so a new listener
    // does not get it twice; the context's destruction ends later delivery.
    if (d->latest)
        callback(*d->latest);
    return connect(this, &AuthClient::authStateChanged, context, std::move(callback));
}

void AuthClient::announce(AuthEventKind kind, bool sessionRefused)
{
    // The event carries a copy of the current session, or none after a drop.
    d->latest = AuthEvent{kind, d->session, sessionRefused};
    qCDebug(lcAuth) << "auth event" << authEventKindName(kind);
    // Emitted from a local copy, so a listener that triggers another announce while handling this
    // one does not have its argument replaced.
    const AuthEvent event = *d->latest;
    Q_EMIT authStateChanged(event);
}

QCoro::Task<void> AuthClient::installSession(Session session, AuthEventKind kind)
{
    // The session is set before the store write is awaited, so callers see it at once; the event
    // comes only after the write finished.
    d->session = std::move(session);
    const QString serialized = QString::fromUtf8(d->session->serialize());
    // The client may be destroyed while the store writes; self tells whether announcing is still
    // possible.
    QPointer<AuthClient> self(this);
    co_await d->storage->setItem(d->key, serialized);
    if (self)
        announce(kind);
}

QCoro::Task<void> AuthClient::dropSession(bool sessionRefused)
{
    d->session.reset();
    QPointer<AuthClient> self(this);
    // storage and key are copied first because d is gone if the client is destroyed during the
    // awaits.
    auto storage = d->storage;
    const QString key = d->key;
    co_await storage->removeItem(key);
    co_await storage->removeItem(key + QStringLiteral("-code-verifier"));
    if (self)
        announce(AuthEventKind::SignedOut, sessionRefused);
}

QCoro::Task<void> AuthClient::forgetSession()
{
    co_await dropSession();
}

QCoro::Task<void> AuthClient::initialize()
{
    QPointer<AuthClient> self(this);
    auto storage = d->storage;
    // The store may answer late (a credential store); self is checked after each await.
    const std::optional<QString> stored = co_await storage->getItem(d->key);
    if (!self)
        co_return;
    std::optional<Session> session;
    if (stored)
        session = Session::fromStoredJson(stored->toUtf8());
    if (stored && !session) {
        // Unreadable: discarded silently, start signed out.
        co_await storage->removeItem(d->key);
        if (!self)
            co_return;
    }
    // A readable session is installed even when expired or incomplete; recoverInBackground decides
    // what becomes of it.
    d->session = session;
    announce(AuthEventKind::InitialSession);
    // Not awaited, and started from the event loop: a listener that subscribes
    // right after initialize() returns sees the initial event before any
    // outcome of the recovery, even one that needs no request.
    QTimer::singleShot(0, this, [this] { recoverInBackground(); });
}

QCoro::Task<void> AuthClient::recoverInBackground()
{
    if (!d->session)
        co_return;
    // A session without refresh token or expiry cannot be renewed and is signed out locally,
    // without sessionRefused.
    if (!d->session->isComplete()) {
        co_await dropSession();
        co_return;
    }
    // Renewed when it expires within autoRefreshThresholdSecs: with the default 90, a token
    // expiring in 60 s is refreshed now.
    if (d->session->isExpired(d->client->options().autoRefreshThresholdSecs)) {
        // Failures are swallowed: a refused refresh signs out inside, a
        // network failure leaves the session for the refresh timer.
        auto r = co_await refreshSession();
        if (!r.ok())
            qCInfo(lcAuth) << "stored session not renewed:" << r.error().toString();
    }
}

void AuthClient::autoRefreshTick()
{
    // Skipped without a session, while a refresh is already out, or for a session that a refresh
    // could not renew.
    if (!d->session || d->refreshing || !d->session->isComplete())
        return;
    if (d->session->isExpired(d->client->options().autoRefreshThresholdSecs))
        refreshSession();  // fire and forget; the outcome is announced
}

QCoro::Task<Result<Session>> AuthClient::refreshSession()
{
    QPointer<AuthClient> self(this);
    // Single flight: a second caller sends nothing and returns what the running refresh leaves in
    // lastRefresh.
    if (d->refreshing) {
        RefreshGate *gate = &d->gate;
        co_await qCoro(gate, &RefreshGate::finished);
        if (!self)
            co_return Error::network(QStringLiteral("Client destroyed"));
        co_return *d->lastRefresh;
    }
    if (!d->session || d->session->refreshToken.isEmpty())
        co_return sessionMissing();

    d->refreshing = true;
    // The token sent is kept to tell afterwards whether the session was replaced or dropped while
    // the request was out.
    const QString usedToken = d->session->refreshToken;
    const QJsonObject body = QJsonObject{{QStringLiteral("refresh_token"), usedToken}};
    const auto r = co_await d->post(QStringLiteral("/token"), QByteArrayLiteral("grant_type=refresh_token"), body, {});
    if (!self)
        co_return Error::network(QStringLiteral("Client destroyed"));

    Result<Session> result = sessionMissing();
    // sameSession is false when a sign-out or a new sign-in happened during the request; the
    // answer must then not overwrite that session.
    const bool sameSession = d->session && d->session->refreshToken == usedToken;
    if (r.isSuccess()) {
        auto s = Session::fromTokenResponse(QJsonDocument::fromJson(r.body).object());
        if (!s)
            result = noSessionInAnswer();
        else if (sameSession) {
            result = *s;
            co_await installSession(*s, AuthEventKind::TokenRefreshed);
        } else {
            // The answer belongs to a session no longer in use; the caller gets whatever session
            // is current instead.
            result = d->session ? Result<Session>(*d->session) : Result<Session>(sessionMissing());
        }
    } else {
        const Error e = http::authError(r);
        result = e;
        // A definite refusal of the session in use ends it with sessionRefused; a network or 5xx
        // failure keeps it for a later try.
        if (!isRetryable(e) && sameSession)
            co_await dropSession(true);
    }
    if (!self)
        co_return result;
    // The result is stored before the flag is cleared and the gate fires, so every waiter reads
    // this refresh's outcome.
    d->lastRefresh = result;
    d->refreshing = false;
    Q_EMIT d->gate.finished();
    co_return result;
}

QCoro::Task<QString> AuthClient::bearerToken()
{
    if (!d->session)
        co_return d->client->publicKey();
    // A token expiring within 5 s is renewed first, unless there is no refresh token to renew it
    // with.
    if (d->session->isExpired(kRequestExpiryMarginSecs) && !d->session->refreshToken.isEmpty()) {
        QPointer<AuthClient> self(this);
        auto r = co_await refreshSession();
        if (!self)
            co_return QString();
        if (r.ok())
            co_return r->accessToken;
    }
    // A failed refresh falls back to the current access token, possibly expired, or to the public
    // key when the refresh signed the session out.
    co_return d->session ? d->session->accessToken : d->client->publicKey();
}

QCoro::Task<bool> AuthClient::renewRejectedToken(QString rejectedToken)
{
    // Without a session there is nothing to renew, so a retry would not help.
    if (!d->session)
        co_return false;
    if (d->session->accessToken != rejectedToken)
        co_return true;  // renewed meanwhile by another request
    QPointer<AuthClient> self(this);
    auto r = co_await refreshSession();
    if (!self)
        co_return false;
    // Retry only when the refresh worked and produced a token other than the refused one.
    co_return r.ok() && r->accessToken != rejectedToken;
}

QCoro::Task<Result<Session>> AuthClient::signInWithPassword(const QString &email, const QString &password)
{
    const QJsonObject body = QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}, {QStringLiteral("gotrue_meta_security"), QJsonObject{}}};
    const auto r = co_await d->post(QStringLiteral("/token"), QByteArrayLiteral("grant_type=password"), body, {});
    if (!r.isSuccess())
        co_return http::authError(r);
    auto s = Session::fromTokenResponse(QJsonDocument::fromJson(r.body).object());
    if (!s)
        co_return noSessionInAnswer();
    // The session is stored and SignedIn announced before the caller gets it back.
    co_await installSession(*s, AuthEventKind::SignedIn);
    co_return *s;
}

QCoro::Task<Result<SignUpResult>> AuthClient::signUp(const QString &email, const QString &password)
{
    const QByteArray verifier = randomVerifier();
    auto storage = d->storage;
    // The verifier is stored before the request, so a confirmation link opened later can be
    // exchanged by exchangeCodeForSession.
    co_await storage->setItem(d->verifierKey(), QString::fromLatin1(verifier));
    const QJsonObject body = QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}, {QStringLiteral("data"), QJsonObject{}}, {QStringLiteral("code_challenge"), challengeFor(verifier)}, {QStringLiteral("code_challenge_method"), QStringLiteral("s256")}};
    const auto r = co_await d->post(QStringLiteral("/signup"), {}, body, {});
    if (!r.isSuccess())
        co_return http::authError(r);
    const QJsonObject o = QJsonDocument::fromJson(r.body).object();
    SignUpResult result;
    // Without pending e-mail confirmation the answer is a token response and yields a session;
    // otherwise the session stays absent and the verifier stays stored for the link.
    result.session = Session::fromTokenResponse(o);
    // The user sits under "user" in a token response and is the whole answer otherwise.
    result.user = User(o.contains(QLatin1String("user")) ? o.value(QLatin1String("user")).toObject() : o);
    if (result.session) {
        // Signed in at once, so the verifier is no longer needed.
        co_await storage->removeItem(d->verifierKey());
        co_await installSession(*result.session, AuthEventKind::SignedIn);
    }
    co_return result;
}

QCoro::Task<Result<void>> AuthClient::resetPasswordForEmail(const QString &email)
{
    const QByteArray verifier = randomVerifier();
    auto storage = d->storage;
    // The suffix tells exchangeCodeForSession that this flow is a recovery.
    co_await storage->setItem(d->verifierKey(), QString::fromLatin1(verifier) + QStringLiteral("/recovery"));
    const QJsonObject body = QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("code_challenge"), challengeFor(verifier)}, {QStringLiteral("code_challenge_method"), QStringLiteral("s256")}};
    const auto r = co_await d->post(QStringLiteral("/recover"), {}, body, {});
    if (!r.isSuccess())
        co_return http::authError(r);
    co_return Result<void>();
}

QCoro::Task<Result<Session>> AuthClient::exchangeCodeForSession(const QString &authCode)
{
    auto storage = d->storage;
    const QString verifierKey = d->verifierKey();
    const auto stored = co_await storage->getItem(verifierKey);
    // No stored verifier, for example one already spent by an earlier exchange, fails before any
    // request.
    if (!stored || stored->isEmpty()) {
        Error e;
        e.kind = ErrorKind::Auth;
        e.code = QStringLiteral("pkce_verifier_missing");
        e.message = QStringLiteral("PKCE code verifier not found in storage.");
        co_return e;
    }
    // Stored as "verifier" or "verifier/recovery"; base64url never holds '/', so the first section
    // is the whole verifier.
    const QString verifier = stored->section(u'/', 0, 0);
    const bool recovery = stored->section(u'/', 1) == QLatin1String("recovery");
    const QJsonObject body = QJsonObject{{QStringLiteral("auth_code"), authCode}, {QStringLiteral("code_verifier"), verifier}};
    const auto r = co_await d->post(QStringLiteral("/token"), QByteArrayLiteral("grant_type=pkce"), body, {});
    // Removed whatever the answer, so a second exchange of the same code fails with
    // pkce_verifier_missing instead of sending again.
    co_await storage->removeItem(verifierKey);
    if (!r.isSuccess())
        co_return http::authError(r);
    auto s = Session::fromTokenResponse(QJsonDocument::fromJson(r.body).object());
    if (!s)
        co_return noSessionInAnswer();
    co_await installSession(*s, recovery ? AuthEventKind::PasswordRecovery : AuthEventKind::SignedIn);
    co_return *s;
}

QCoro::Task<Result<User>> AuthClient::updatePassword(const QString &newPassword)
{
    if (!d->session)
        co_return sessionMissing();
    // bearerToken may refresh and, on a refusal, drop the session, hence the second check.
    const QString token = co_await bearerToken();
    if (!d->session)
        co_return sessionMissing();
    const QJsonObject body = QJsonObject{{QStringLiteral("password"), newPassword}};
    const auto r = co_await d->post(QStringLiteral("/user"), {}, body, token, QByteArrayLiteral("PUT"));
    if (!r.isSuccess())
        co_return http::authError(r);
    const User user(QJsonDocument::fromJson(r.body).object());
    // An answer without a user id is treated as malformed.
    if (user.id().isEmpty())
        co_return Error::decode(QStringLiteral("The authentication service's answer holds no user"));
    // The session may have changed during the request; the new user goes into whatever session is
    // current.
    if (d->session) {
        Session s = *d->session;
        s.user = user;
        co_await installSession(s, AuthEventKind::UserUpdated);
    }
    co_return user;
}

QCoro::Task<Result<void>> AuthClient::signOut(SignOutScope scope)
{
    if (d->session) {
        // Getting a fresh token may sign the session out; then no request is sent and the local
        // sign-out below still runs.
        const QString token = co_await bearerToken();
        const QByteArray scopeText = scope == SignOutScope::Global  ? "global"
                                     : scope == SignOutScope::Local ? "local"
                                                                    : "others";
        if (d->session) {
            const auto r = co_await d->post(QStringLiteral("/logout"), QByteArray("scope=" + scopeText), {}, token);
            // A session that the service no longer knows is as good as signed out.
            if (!r.isSuccess() && r.status != 401 && r.status != 403 && r.status != 404)
                co_return http::authError(r);
        }
    }
    // Others revokes only the other sessions, so the local one is kept; Global and Local drop it
    // and announce SignedOut even when nobody was signed in.
    if (scope != SignOutScope::Others)
        co_await dropSession();
    co_return Result<void>();
}

}  // namespace supabase

#include "auth_client.moc"
