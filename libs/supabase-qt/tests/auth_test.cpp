// The auth client against the local backend: sign-up/in/out, the event stream,
// start-up with a stored session, token renewal.

#include "test_support.h"

#include <supabase/session_storage.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QTest>

using namespace testsupport;
using supabase::AuthEvent;
using supabase::AuthEventKind;
using supabase::Client;
using supabase::MemorySessionStorage;
using supabase::Session;

namespace {

// One client per test, wired to a recording network and an in-memory session store. Every auth
// event the client emits is appended to events, in order.
struct Harness
{
    // Declared before client, so the network and the store the client was handed are destroyed
    // after it.
    std::unique_ptr<RecordingNetwork> network = std::make_unique<RecordingNetwork>();
    std::shared_ptr<MemorySessionStorage> storage = std::make_shared<MemorySessionStorage>();
    std::unique_ptr<Client> client;
    QList<AuthEvent> events;
    QObject context;

    // A non-empty url replaces the backend's address, for example a backend that requires email
    // confirmation.
    Harness(const Backend &b, supabase::ClientOptions options = {}, const QString &url = {})
    {
        // The store goes into the options before the client is built, so tests can seed and
        // inspect exactly what the client persists.
        options.sessionStorage = storage;
        client = std::make_unique<Client>(QUrl(url.isEmpty() ? b.url : url), b.anonKey, network.get(), options);
        // Subscribing in the constructor catches every event from the first call on, including
        // InitialSession from initialize.
        client->auth()->subscribe(&context, [this](const AuthEvent &e) { events.append(e); });
    }
    // The key under which this client's session is stored; the code-verifier entries are this key
    // plus a suffix.
    QString key() const { return client->auth()->storageKey(); }
    // Event kinds in arrival order, for comparing whole sequences with one QCOMPARE.
    QList<AuthEventKind> kinds() const
    {
        QList<AuthEventKind> k;
        for (const auto &e : events)
            k.append(e.kind);
        return k;
    }
};

// Options with automatic renewal off, so no timer-driven refresh adds events a test does not
// expect.
supabase::ClientOptions quiet()
{
    supabase::ClientOptions o;
    o.autoRefreshToken = false;
    return o;
}

const QString kPassword = QStringLiteral("Secret-pass-1");

// A fresh account, signed in; returns its session.
Session newAccount(const Backend &b, QString *email = nullptr)
{
    // A throwaway client of its own makes the account, so the caller's storage and event list stay
    // untouched. qFatal ends the run, because later steps all depend on a signed-in account.
    Harness h(b, quiet());
    const QString e = randomEmail();
    if (email)
        *email = e;
    auto r = await(h.client->auth()->signUp(e, kPassword));
    if (!r.ok() || !r->session)
        qFatal("sign-up failed: %s", r.ok() ? "no session" : qPrintable(r.error().toString()));
    return *r->session;
}

// expiresAt is in epoch seconds: now - 10 makes an access token that expired ten seconds ago.
// Clearing the refresh token makes a session that cannot be renewed.
QString storedWith(Session s, qint64 expiresAt, bool withRefreshToken)
{
    s.expiresAt = expiresAt;
    if (!withRefreshToken)
        s.refreshToken.clear();
    return QString::fromUtf8(s.serialize());
}

// Runs the event loop until at least count events have arrived; returns false when timeoutMs
// passes first.
bool waitForKinds(Harness &h, int count, int timeoutMs = 10'000)
{
    return QTest::qWaitFor([&] { return h.events.size() >= count; }, timeoutMs);
}

}  // namespace

// Auth behaviour against a live backend. Each slot builds its own Harness, so no session state
// passes between tests.
class AuthTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signUpSignInAndEvents()
    {
        REQUIRE_BACKEND(b);
        Harness h(b, quiet());
        const QString email = randomEmail();
        auto up = await(h.client->auth()->signUp(email, kPassword));
        QVERIFY2(up.ok(), qPrintable(up.ok() ? QString() : up.error().toString()));
        QVERIFY(up->session.has_value());
        // Auth requests carry the public key in both headers.
        QCOMPARE(h.network->sent.first().header("apikey"), b.anonKey.toUtf8());
        QCOMPARE(h.network->sent.first().header("Authorization"), "Bearer " + b.anonKey.toUtf8());
        QVERIFY(up->user.lastSignInAt().has_value());
        QCOMPARE(up->user.email(), email);
        // Exactly one event: a sign-up that returns a session counts as a sign-in.
        QCOMPARE(h.kinds(), QList<AuthEventKind>{AuthEventKind::SignedIn});
        QCOMPARE(h.events.last().session->user.email(), email);
        // The session is stored under the host's key as the session JSON.
        const auto stored = h.storage->value(h.key());
        QVERIFY(stored.has_value());
        // Decoding the stored text and matching the access token shows the stored value is this
        // session, not just some entry.
        QCOMPARE(Session::fromStoredJson(stored->toUtf8())->accessToken, up->session->accessToken);

        auto in = await(h.client->auth()->signInWithPassword(email, kPassword));
        QVERIFY(in.ok());
        QCOMPARE(in->user.email(), email);
        QCOMPARE(h.kinds().last(), AuthEventKind::SignedIn);
        // A password sign-in to the same account reports the same user id as the sign-up.
        QCOMPARE(h.client->auth()->currentUser()->id(), up->user.id());

        // A new listener first receives the latest event.
        QList<AuthEvent> late;
        QObject ctx;
        // The latest event is delivered during subscribe itself, so late already holds it on the
        // next line.
        h.client->auth()->subscribe(&ctx, [&](const AuthEvent &e) { late.append(e); });
        QCOMPARE(late.size(), 1);
        QCOMPARE(late.first().kind, AuthEventKind::SignedIn);
        QCOMPARE(late.first().session->accessToken, in->accessToken);

        // Signed in, database requests carry the user's token and the public key.
        h.network->sent.clear();
        (void)await(h.client->from(QStringLiteral("settings")).select().limit(1).execute());
        QCOMPARE(h.network->sent.first().header("Authorization"), "Bearer " + in->accessToken.toUtf8());
        QCOMPARE(h.network->sent.first().header("apikey"), b.anonKey.toUtf8());
    }

    void refusedCallsCarryTheServiceMessage_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password") << QStringLiteral("signin") << QStringLiteral("Invalid login credentials");
        QTest::newRow("already registered") << QStringLiteral("signup") << QStringLiteral("User already registered");
        QTest::newRow("weak password") << QStringLiteral("weak") << QStringLiteral("Password should be at least 6 characters");
    }
    void refusedCallsCarryTheServiceMessage()
    {
        REQUIRE_BACKEND(b);
        QFETCH(QString, call);
        QFETCH(QString, message);
        QString email;
        // Made by another client, so h starts signed out and any event it receives could only come
        // from the refused call.
        newAccount(b, &email);
        Harness h(b, quiet());
        supabase::Error error;
        if (call == QLatin1String("signin")) {
            auto r = await(h.client->auth()->signInWithPassword(email, QStringLiteral("wrong-password")));
            QVERIFY(!r.ok());
            error = r.error();
        } else {
            auto r = await(h.client->auth()->signUp(call == QLatin1String("weak") ? randomEmail() : email,
                                                    call == QLatin1String("weak") ? QStringLiteral("abc") : kPassword));
            QVERIFY(!r.ok());
            error = r.error();
        }
        QVERIFY(error.isAuthError());
        QVERIFY2(error.message.contains(message), qPrintable(error.message));
        QVERIFY(error.status >= 400);
        // A refused call changes no session, so no listener is told anything.
        QVERIFY(h.events.isEmpty());
    }

    void startUp_data()
    {
        QTest::addColumn<QString>("stored");  // none, garbage, valid, expired, expired-no-refresh
        QTest::addColumn<bool>("initialHasSession");
        QTest::addColumn<QList<AuthEventKind>>("later");
        QTest::addColumn<bool>("keptStored");
        QTest::addColumn<bool>("refused");  // the sign-out, if any, tells that the service refused the session
        QTest::newRow("nothing stored") << QStringLiteral("none") << false << QList<AuthEventKind>{} << false << false;
        QTest::newRow("unreadable") << QStringLiteral("garbage") << false << QList<AuthEventKind>{} << false << false;
        QTest::newRow("valid") << QStringLiteral("valid") << true << QList<AuthEventKind>{} << true << false;
        QTest::newRow("expired access token")
            << QStringLiteral("expired") << true << QList<AuthEventKind>{AuthEventKind::TokenRefreshed} << true
            << false;
        // Unusable here: dropped without asking the service, which refused nothing.
        QTest::newRow("expired, no refresh token")
            << QStringLiteral("expired-no-refresh") << true << QList<AuthEventKind>{AuthEventKind::SignedOut} << false
            << false;
        // revoked: another client spends the stored refresh token and its successor first, so this
        // client's renewal is refused and sessionRefused is set.
        QTest::newRow("revoked refresh token")
            << QStringLiteral("revoked") << true << QList<AuthEventKind>{AuthEventKind::SignedOut} << false << true;
    }
    void startUp()
    {
        REQUIRE_BACKEND(b);
        QFETCH(QString, stored);
        QFETCH(bool, initialHasSession);
        QFETCH(QList<AuthEventKind>, later);
        QFETCH(bool, keptStored);
        QFETCH(bool, refused);

        Harness h(b, quiet());
        // Epoch seconds, matching Session::expiresAt.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        if (stored == QLatin1String("garbage"))
            h.storage->setValue(h.key(), QStringLiteral("{not json"));
        else if (stored != QLatin1String("none")) {
            Session s = newAccount(b);
            if (stored == QLatin1String("revoked")) {
                // Spend the refresh token elsewhere first (it rotates), and its
                // successor too: the token spent last may come once more within
                // the reuse interval, an older one is refused.
                Harness other(b, quiet());
                // Expired ten seconds ago, so other's initialize renews at once and spends s's
                // refresh token. Waiting for two events means InitialSession plus the renewal;
                // refreshSession then spends the successor too.
                other.storage->setValue(other.key(), storedWith(s, now - 10, true));
                await(other.client->auth()->initialize());
                QVERIFY(waitForKinds(other, 2));
                QVERIFY(await(other.client->auth()->refreshSession()).ok());
            }
            // Every kind except valid is stored expired; only expired-no-refresh also loses its
            // refresh token.
            const bool expired = stored != QLatin1String("valid");
            h.storage->setValue(h.key(), storedWith(s, expired ? now - 10 : s.expiresAt,
                                                     stored != QLatin1String("expired-no-refresh")));
        }
        // Snapshot taken before start-up, so a renewal can be seen as a change of the stored text.
        const QString before = h.storage->value(h.key()).value_or(QString());

        await(h.client->auth()->initialize());
        // The initial event is there when initialize returns, alone; recovery runs on.
        QCOMPARE(h.events.size(), 1);
        QCOMPARE(h.events.first().kind, AuthEventKind::InitialSession);
        QCOMPARE(h.events.first().session.has_value(), initialHasSession);
        // The initial event plus the recovery events this row expects, for example 1 + 1 = 2 for a
        // renewal.
        QVERIFY(waitForKinds(h, 1 + later.size()));
        QTest::qWait(300);  // nothing further may follow
        QCOMPARE(h.kinds().mid(1), later);
        // With no later events, last() is the InitialSession event itself; every such row expects
        // false.
        QCOMPARE(h.events.last().sessionRefused, refused);

        QCOMPARE(h.storage->contains(h.key()), keptStored);
        // Only a renewal has to rewrite the store, with a different session that is no longer
        // expired.
        if (later == QList<AuthEventKind>{AuthEventKind::TokenRefreshed}) {
            const auto after = h.storage->value(h.key());
            QVERIFY(after.has_value());
            QVERIFY(*after != before);
            QVERIFY(!h.client->auth()->currentSession()->isExpired());
        }
    }

    void requestRenewsExpiredTokenFirst()
    {
        REQUIRE_BACKEND(b);
        auto options = quiet();
        options.autoRefreshThresholdSecs = 0;  // start-up recovery leaves it alone
        Harness h(b, options);
        Session s = newAccount(b);
        // Still valid for 3 s at start-up, too close to expiry for a request.
        h.storage->setValue(h.key(), storedWith(s, QDateTime::currentSecsSinceEpoch() + 3, true));
        await(h.client->auth()->initialize());
        // Gives start-up recovery time to act. With a threshold of 0 it must not, and the next
        // line checks that.
        QTest::qWait(200);
        QCOMPARE(h.kinds(), QList<AuthEventKind>{AuthEventKind::InitialSession});

        h.network->sent.clear();
        (void)await(h.client->from(QStringLiteral("settings")).select().limit(1).execute());
        // Two requests in order: the token renewal first, then the query that waited for it.
        QCOMPARE(h.network->sent.size(), 2);
        QVERIFY(h.network->sent[0].url.path().endsWith(QStringLiteral("/auth/v1/token")));
        QVERIFY(h.network->sent[1].url.path().endsWith(QStringLiteral("/rest/v1/settings")));
        // Renewed (the refresh token rotates), and the request carries the new token.
        QVERIFY(h.client->auth()->currentSession()->refreshToken != s.refreshToken);
        const QString fresh = h.client->auth()->currentSession()->accessToken;
        QCOMPARE(h.network->sent[1].header("Authorization"), "Bearer " + fresh.toUtf8());
        QCOMPARE(h.kinds().last(), AuthEventKind::TokenRefreshed);
    }

    // A stored session whose access token the server refuses (signed with a
    // key it no longer has): the request renews the session once and goes
    // through, or, when the refresh token is unknown too, ends signed out.
    void refusedTokenIsRenewedOnce_data()
    {
        QTest::addColumn<bool>("refreshTokenKnown");
        QTest::newRow("refresh token still known") << true;
        QTest::newRow("refresh token unknown") << false;
    }
    void refusedTokenIsRenewedOnce()
    {
        REQUIRE_BACKEND(b);
        QFETCH(bool, refreshTokenKnown);
        Harness h(b, quiet());
        Session s = newAccount(b);
        // Keeps the first two dot-separated parts and replaces the third. Locally the token still
        // reads as unexpired, but the server refuses it.
        s.accessToken = s.accessToken.section(u'.', 0, 1) + QStringLiteral(".c2lnbmVkLWVsc2V3aGVyZQ");
        if (!refreshTokenKnown)
            s.refreshToken = QStringLiteral("unknown-refresh-token");
        h.storage->setValue(h.key(), QString::fromUtf8(s.serialize()));
        await(h.client->auth()->initialize());
        // Lets start-up recovery settle; the token is not expired, so it leaves the session alone.
        QTest::qWait(100);

        auto r = await(h.client->from(QStringLiteral("user")).select().execute());
        if (refreshTokenKnown) {
            QVERIFY2(r.ok(), qPrintable(r.ok() ? QString() : r.error().toString()));
            // One row only: the user table shows the account's own row once the renewed token is
            // used.
            QCOMPARE(r->size(), 1);  // the account's own row, read with the renewed token
            QCOMPARE(h.kinds().last(), AuthEventKind::TokenRefreshed);
        } else {
            QVERIFY(!r.ok());
            // The renewal is refused too, so the 401 reaches the caller and the session is dropped
            // from the store.
            QCOMPARE(r.error().status, 401);
            QCOMPARE(h.kinds().last(), AuthEventKind::SignedOut);
            QVERIFY(!h.storage->contains(h.key()));
        }
    }

    void refreshIsSingleFlight()
    {
        REQUIRE_BACKEND(b);
        Harness h(b, quiet());
        const QString email = randomEmail();
        QVERIFY(await(h.client->auth()->signUp(email, kPassword)).ok());
        h.network->sent.clear();
        // Three callers at once: one refresh request, one rotated token for all.
        auto t1 = h.client->auth()->refreshSession();
        auto t2 = h.client->auth()->refreshSession();
        auto t3 = h.client->auth()->bearerToken();  // not expired: no refresh of its own
        auto r1 = await(std::move(t1));
        auto r2 = await(std::move(t2));
        const QString bearer = await(std::move(t3));
        QVERIFY2(r1.ok(), qPrintable(r1.ok() ? QString() : r1.error().toString()));
        QVERIFY(r2.ok());
        QCOMPARE(r1->accessToken, r2->accessToken);
        QCOMPARE(r1->refreshToken, r2->refreshToken);
        QVERIFY(!bearer.isEmpty());
        // One refresh_token request to the token endpoint: all three concurrent callers joined the
        // same renewal.
        QCOMPARE(h.network->countPath(QStringLiteral("/auth/v1/token"), "refresh_token"), 1);
        // One event for the shared renewal, not one per caller.
        QCOMPARE(h.kinds().count(AuthEventKind::TokenRefreshed), 1);
        // The rotated token works for the next refresh.
        auto again = await(h.client->auth()->refreshSession());
        QVERIFY(again.ok());
        // The refresh token rotated again, so the shared result left the client with a usable
        // token.
        QVERIFY(again->refreshToken != r1->refreshToken);
    }

    void tokenExpiringMidRunIsRenewedByTheTimer()
    {
        REQUIRE_BACKEND(b);
        Harness h(b, quiet());
        QVERIFY(await(h.client->auth()->signUp(randomEmail(), kPassword)).ok());
        const Session first = *h.client->auth()->currentSession();
        // The token's remaining life falls below the threshold a few seconds from now.
        const qint64 remaining = first.expiresAt - QDateTime::currentSecsSinceEpoch();
        supabase::ClientOptions o2;
        o2.autoRefreshTickMs = 100;
        // The token enters the threshold about three seconds from now. For example, 3600 s left
        // gives a threshold of 3597, which is first crossed after about 3 s; a 100 ms tick then
        // notices it.
        o2.autoRefreshThresholdSecs = int(remaining - 3);
        Harness h2(b, o2);
        h2.storage->setValue(h2.key(), QString::fromUtf8(first.serialize()));
        await(h2.client->auth()->initialize());
        QTest::qWait(300);
        // No renewal yet: at start-up the token was still outside the threshold.
        QCOMPARE(h2.kinds(), QList<AuthEventKind>{AuthEventKind::InitialSession});
        // Six seconds covers the three-second margin plus the ticks.
        QVERIFY(QTest::qWaitFor([&] { return h2.kinds().contains(AuthEventKind::TokenRefreshed); }, 6000));
        QVERIFY(h2.client->auth()->currentSession()->refreshToken != first.refreshToken);
    }

    void updatePasswordAndSignOut()
    {
        REQUIRE_BACKEND(b);
        Harness h(b, quiet());
        // Before any sign-in there is no session, so the update is refused as an auth error.
        auto signedOut = await(h.client->auth()->updatePassword(QStringLiteral("whatever-1")));
        QVERIFY(!signedOut.ok());
        QVERIFY(signedOut.error().isAuthError());

        const QString email = randomEmail();
        QVERIFY(await(h.client->auth()->signUp(email, kPassword)).ok());
        const QString newPassword = QStringLiteral("Another-pass-2");
        auto updated = await(h.client->auth()->updatePassword(newPassword));
        QVERIFY2(updated.ok(), qPrintable(updated.ok() ? QString() : updated.error().toString()));
        QCOMPARE(updated->email(), email);
        QCOMPARE(h.kinds().last(), AuthEventKind::UserUpdated);
        // Kept so its refresh token can be tried once the session has been signed out.
        const Session beforeSignOut = *h.client->auth()->currentSession();

        auto out = await(h.client->auth()->signOut());
        QVERIFY(out.ok());
        QCOMPARE(h.kinds().last(), AuthEventKind::SignedOut);
        QVERIFY(!h.events.last().sessionRefused);  // asked for here
        QVERIFY(!h.events.last().session);
        QVERIFY(!h.client->auth()->currentSession());
        QVERIFY(!h.storage->contains(h.key()));
        // Signed out everywhere: the old refresh token is dead.
        Harness other(b, quiet());
        // expiresAt 1 (epoch seconds) is long past, so initialize must renew with the old refresh
        // token.
        other.storage->setValue(other.key(), storedWith(beforeSignOut, 1, true));
        await(other.client->auth()->initialize());
        QVERIFY(waitForKinds(other, 2));
        QCOMPARE(other.kinds().last(), AuthEventKind::SignedOut);
        // This sign-out comes from the service refusing the token, unlike the asked-for one above.
        QVERIFY(other.events.last().sessionRefused);

        Harness again(b, quiet());
        QVERIFY(await(again.client->auth()->signInWithPassword(email, newPassword)).ok());
        // The new password signs in and the old one no longer does.
        QVERIFY(!await(again.client->auth()->signInWithPassword(email, kPassword)).ok());
    }

    void signUpAwaitingConfirmationHasNoSession()
    {
        REQUIRE_BACKEND(b);
        if (b.confirmUrl.isEmpty())
            QSKIP("SUPABASE_CONFIRM_URL not set");
        // A backend that requires confirmation: sign-up returns a user but no session.
        Harness h(b, quiet(), b.confirmUrl);
        auto r = await(h.client->auth()->signUp(randomEmail(), kPassword));
        QVERIFY2(r.ok(), qPrintable(r.ok() ? QString() : r.error().toString()));
        QVERIFY(!r->session);
        QVERIFY(!r->user.id().isEmpty());
        QVERIFY(!r->user.lastSignInAt());
        // No session, so no SignedIn event.
        QVERIFY(h.events.isEmpty());
        // The PKCE verifier waits for the confirmation link.
        QVERIFY(h.storage->contains(h.key() + QStringLiteral("-code-verifier")));
    }

    void resetPasswordRequest()
    {
        REQUIRE_BACKEND(b);
        QString email;
        newAccount(b, &email);
        Harness h(b, quiet());
        // A registered address and an unknown one must both succeed.
        for (const QString &address : {email, randomEmail()}) {
            auto r = await(h.client->auth()->resetPasswordForEmail(address));
            QVERIFY2(r.ok(), qPrintable(r.ok() ? QString() : r.error().toString()));
        }
        const auto verifier = h.storage->value(h.key() + QStringLiteral("-code-verifier"));
        // The stored verifier ends in /recovery.
        QVERIFY(verifier && verifier->endsWith(QStringLiteral("/recovery")));
        const auto &sent = h.network->sent.last();
        QVERIFY(!sent.url.hasQuery());  // no redirect address
    }
};

// Runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(AuthTest)
#include "auth_test.moc"
