#pragma once

// Accounts and rows on the local backend for the contact list's tests, made
// through the same REST interface the application uses. Header only; included by
// *_test.cpp files alone.

#include "auth/supabase_auth/supabase_auth_manager.h"
#include "auth/supabase_auth/supabase_user.h"
#include "backend/supabase/database/database.h"
#include "backend_env.h"
#include "signed_in_user.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <functional>

namespace cl_test {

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

// A domain no other test uses: a book shared with it reaches this test's accounts only.
inline QString uniqueDomain()
{
    return QStringLiteral("cl") + randomToken() + QStringLiteral(".example.test");
}

inline Account signUp(const QString &domain)
{
    Account a{QStringLiteral("t-") + randomToken() + u'@' + domain, QStringLiteral("Pw-") + randomToken(), {}};
    const auto r = QCoro::waitFor(authManager().createAccountWithEmail(a.email, a.password));
    if (!r || r->outcome != CreateAccountOutcome::SignedIn)
        qFatal("could not create a test account");
    a.uid = currentUserUid();
    return a;
}

inline void signIn(const Account &a)
{
    const auto r = QCoro::waitFor(authManager().signInWithEmail(a.email, a.password));
    if (!r || currentUserUid() != a.uid)
        qFatal("could not sign the test account in");
}

template <typename T>
T must(supabase::Result<T> r, const char *what)
{
    if (!r)
        qFatal("%s: %s", what, qPrintable(r.error().toString()));
    return std::move(r).value();
}

inline qint64 insertBook(const QString &name, bool isDefault = false)
{
    return must(QCoro::waitFor(BookTable().insert(QJsonObject{
                    {QStringLiteral("name"), name}, {QStringLiteral("default"), isDefault},
                    {QStringLiteral("user_id"), currentUserUid()}})),
                "book")
        .id();
}

inline qint64 insertContact(qint64 book, qint64 cid, const QString &alias, bool favourite = false,
                            bool hidden = false)
{
    const auto row = must(QCoro::waitFor(ContactTable().insert(QJsonObject{
                              {QStringLiteral("book_id"), book}, {QStringLiteral("cid"), cid},
                              {QStringLiteral("alias"), alias}, {QStringLiteral("favourite"), favourite},
                              {QStringLiteral("hidden"), hidden}})),
                          "contact");
    return row.getField<qint64>(QStringLiteral("id")).value_or(0);
}

inline qint64 insertTag(const QString &name)
{
    return must(QCoro::waitFor(TagTable().insert(
                    QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("user_id"), currentUserUid()}})),
                "tag")
        .id();
}

inline void tagContact(qint64 tag, qint64 contact)
{
    must(QCoro::waitFor(TagContactTable().insert(
             QJsonObject{{QStringLiteral("tag_id"), tag}, {QStringLiteral("contact_id"), contact}})),
         "tag link");
}

// Runs SQL as the database superuser (settings rows no client may write).
inline bool runSql(const QString &sql)
{
    const QString url = BackendEnv::fromEnvironment().databaseUrl;
    if (url.isEmpty())
        return false;
    QProcess p;
    p.start(QStringLiteral("psql"), {url, QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                                      QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-c"), sql});
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

}  // namespace cl_test
