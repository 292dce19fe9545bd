/*
 * Drives VorluneUserStream by hand with made-up auth events and a ManualClock. Each delivered user
 * is logged as "uid@time", so the order and timing of deliveries can be compared as a list. Going
 * by the expected times, the stream's hold timer fires only when the test advances the clock.
 */
#include "auth/supabase_auth/supabase_user.h"
#include "auth/supabase_auth/user_stream.h"

#include "manual_clock.h"

#include <QJsonObject>
#include <QTest>

namespace {
// Without a uid the event carries no session and is delivered as no user; with one, the session
// holds an id and a derived e-mail.
supabase::AuthEvent authEvent(supabase::AuthEventKind kind, const QString &uid = {})
{
    supabase::AuthEvent e;
    e.kind = kind;
    if (!uid.isEmpty()) {
        supabase::Session s;
        s.accessToken = QStringLiteral("token-") + uid;
        QJsonObject json;
        json.insert(QStringLiteral("id"), uid);
        json.insert(QStringLiteral("email"), QString(uid + QStringLiteral("@example.test")));
        s.user = supabase::User(json);
        e.session = s;
    }
    return e;
}
} // namespace

class UserStreamTest : public QObject
{
    Q_OBJECT

    QStringList delivered;  // uid or "-" for no user, with the clock's time
    // Points at the current case's clock, so it must be set before listen's handler runs.
    ManualClock *clock = nullptr;

    void listen(VorluneUserStream &stream)
    {
        connect(&stream, &VorluneUserStream::user, this, [this](BaseAuthUserPtr u) {
            // "-" marks a delivered value without a user record.
            delivered << QStringLiteral("%1@%2").arg(u->uid().value_or(QStringLiteral("-"))).arg(clock->now());
        });
    }

private Q_SLOTS:
    // Clearing the current user makes each new stream prepend an empty state, except in the case
    // that sets a user itself.
    void init()
    {
        setCurrentUser(nullptr);
        delivered.clear();
    }

    void nobodySignedIn()
    {
        QCOMPARE(currentUserUid(), QString());
        QCOMPARE(currentUserEmail(), QString());
        QVERIFY(!loggedIn());
    }

    // start(nullptr) only prepends the empty state without subscribing, so the event is fed
    // directly: "-@0" then "u1@0".
    void startWithStoredSession()
    {
        ManualClock c;
        clock = &c;
        VorluneUserStream stream;
        listen(stream);
        stream.start(nullptr);
        stream.handleEvent(authEvent(supabase::AuthEventKind::InitialSession, QStringLiteral("u1")));
        QCOMPARE(delivered, (QStringList{QStringLiteral("-@0"), QStringLiteral("u1@0")}));
        QCOMPARE(currentUserUid(), QStringLiteral("u1"));
        QCOMPARE(currentUserEmail(), QStringLiteral("u1@example.test"));
        QVERIFY(loggedIn());
    }

    // The refresh held at 0 ms is dropped by the sign-out at 500 ms, so the only value is "-@500",
    // even after the clock moves past the hold.
    void refreshThenSignOut()
    {
        ManualClock c;
        clock = &c;
        VorluneUserStream stream;
        listen(stream);
        stream.handleEvent(authEvent(supabase::AuthEventKind::TokenRefreshed, QStringLiteral("u1")));
        c.advance(500);
        stream.handleEvent(authEvent(supabase::AuthEventKind::SignedOut));
        c.advance(2000);
        QCOMPARE(delivered, QStringList{QStringLiteral("-@500")});
        QVERIFY(!loggedIn());
    }

    // The second refresh at 500 ms restarts the hold, so nothing arrives at 1499 ms and u2 arrives
    // at exactly 1500 ms; u1 never does.
    void twoRefreshesHalfASecondApart()
    {
        ManualClock c;
        clock = &c;
        VorluneUserStream stream;
        listen(stream);
        stream.handleEvent(authEvent(supabase::AuthEventKind::TokenRefreshed, QStringLiteral("u1")));
        c.advance(500);
        stream.handleEvent(authEvent(supabase::AuthEventKind::TokenRefreshed, QStringLiteral("u2")));
        c.advance(999);
        QVERIFY(delivered.isEmpty());
        c.advance(1);
        QCOMPARE(delivered, QStringList{QStringLiteral("u2@1500")});
    }

    void otherEventsPassAtOnce()
    {
        ManualClock c;
        clock = &c;
        VorluneUserStream stream;
        listen(stream);
        stream.handleEvent(authEvent(supabase::AuthEventKind::SignedIn, QStringLiteral("u1")));
        stream.handleEvent(authEvent(supabase::AuthEventKind::UserUpdated, QStringLiteral("u1")));
        QCOMPARE(delivered, (QStringList{QStringLiteral("u1@0"), QStringLiteral("u1@0")}));
    }

    // A user set before construction turns off the empty state, so start delivers nothing.
    void noEmptyStateWhenSignedInAlready()
    {
        ManualClock c;
        clock = &c;
        QJsonObject json;
        json.insert(QStringLiteral("id"), QStringLiteral("x"));
        setCurrentUser(std::make_shared<VorluneSupabaseUser>(supabase::User(json)));
        VorluneUserStream stream;
        listen(stream);
        stream.start(nullptr);
        QVERIFY(delivered.isEmpty());
    }
};

QTEST_GUILESS_MAIN(UserStreamTest)
#include "user_stream_test.moc"
