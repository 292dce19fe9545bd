#pragma once

// Helpers shared by the side panel's tests: accounts on the local backend and the
// rows they need, made through the same REST interface the application uses.
// Header only; included by *_test.cpp files alone.

#include "auth/supabase_auth/supabase_user.h"
#include "backend/supabase/database/tables/book.h"
#include "backend/supabase/database/tables/book_share.h"
#include "backend/supabase/database/tables/contact.h"
#include "backend/supabase/database/tables/group.h"
#include "backend/supabase/database/tables/tag.h"
#include "backend/supabase/supa_tessaro.h"
#include "backend_env.h"

#include <supabase/auth_client.h>
#include <supabase/session_storage.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace panel_test {

struct Account
{
    QString email;
    QString password;
    QString uid;
};

inline QString randomToken()
{
    return QString::number(QRandomGenerator::global()->generate64(), 36);
}

// A domain no other test uses, so books shared "with the domain" reach only the
// accounts of this test.
inline QString uniqueDomain() { return QStringLiteral("d") + randomToken() + QStringLiteral(".example.test"); }

// Starts the backend client once per test process; false when the local backend's
// environment is missing (the caller skips).
inline bool startBackend()
{
    const BackendEnv env = BackendEnv::fromEnvironment();
    if (!env.isComplete())
        return false;
    if (!SupaTessaro::isInitialized()) {
        SupaTessaro::Config config;
        config.baseUrl = QUrl(env.url);
        config.publicKey = env.anonKey;
        config.sessionStorage = std::make_shared<supabase::MemorySessionStorage>();
        QCoro::waitFor(SupaTessaro::initialize(config));
    }
    return true;
}

inline void becomeCurrent()
{
    setCurrentUser(std::make_shared<VorluneSupabaseUser>(SupaTessaro::client().auth()->currentUser()));
}

// A new account (signed in afterwards) with an address in the given domain.
inline Account signUp(const QString &domain = QStringLiteral("example.test"))
{
    Account a;
    a.email = QStringLiteral("t-") + randomToken() + QStringLiteral("@") + domain;
    a.password = QStringLiteral("pw-") + randomToken() + randomToken();
    auto result = QCoro::waitFor(SupaTessaro::client().auth()->signUp(a.email, a.password));
    if (!result || !result->session)
        qFatal("sign-up failed: %s", result ? "no session" : qPrintable(result.error().toString()));
    a.uid = result->user.id();
    becomeCurrent();
    return a;
}

inline void signIn(const Account &a)
{
    auto result = QCoro::waitFor(SupaTessaro::client().auth()->signInWithPassword(a.email, a.password));
    if (!result)
        qFatal("sign-in failed: %s", qPrintable(result.error().toString()));
    becomeCurrent();
}

template <typename Table>
qint64 insertRow(const QJsonObject &data)
{
    auto row = QCoro::waitFor(Table().insert(data));
    if (!row)
        qFatal("insert into %s failed: %s", qPrintable(Table().tableName()), qPrintable(row.error().toString()));
    return row->data().value(QStringLiteral("id")).toInteger();
}

inline qint64 addBook(const QString &name, QJsonObject extra = {})
{
    extra.insert(QStringLiteral("name"), name);
    return insertRow<BookTable>(extra);
}

inline qint64 addGroup(qint64 bookId, const QString &name)
{
    return insertRow<GroupTable>({{QStringLiteral("book_id"), bookId}, {QStringLiteral("name"), name}});
}

inline qint64 addContact(qint64 bookId, std::optional<qint64> groupId = {}, const QString &alias = QStringLiteral("pc"))
{
    QJsonObject data{{QStringLiteral("book_id"), bookId},
                     {QStringLiteral("cid"), qint64(QRandomGenerator::global()->bounded(100000000))},
                     {QStringLiteral("alias"), alias}};
    if (groupId)
        data.insert(QStringLiteral("group_id"), *groupId);
    return insertRow<ContactTable>(data);
}

inline qint64 addTag(const QString &name) { return insertRow<TagTable>({{QStringLiteral("name"), name}}); }

inline void shareWith(qint64 bookId, const QString &userId)
{
    insertRow<BookShareTable>({{QStringLiteral("book_id"), bookId}, {QStringLiteral("user_id"), userId}});
}

// Runs SQL as the database superuser (for states the application cannot write,
// such as a book password stored as typed by an older version).
inline bool runSuperuserSql(const QString &sql)
{
    const QString url = BackendEnv::fromEnvironment().databaseUrl;
    if (url.isEmpty())
        return false;
    QProcess psql;
    psql.start(QStringLiteral("psql"), {url, QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                        QStringLiteral("-q"), QStringLiteral("-c"), sql});
    if (!psql.waitForFinished(30000) || psql.exitCode() != 0) {
        qWarning("psql failed: %s", psql.readAllStandardError().constData());
        return false;
    }
    return true;
}

// Spins the event loop until pred holds or the time is up.
inline bool waitUntil(const std::function<bool()> &pred, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

}  // namespace panel_test
