#pragma once

// Helpers for the client library's tests: the local backend's addresses, a
// network access manager that records what is sent, and a way to run SQL.

#include <supabase/client.h>

#include <QCoroTask>
#include <functional>
#include <QList>
#include <QNetworkAccessManager>
#include <QString>

namespace testsupport {

struct Backend
{
    QString url;          // SUPABASE_URL
    QString anonKey;      // SUPABASE_ANON_KEY
    QString confirmUrl;   // SUPABASE_CONFIRM_URL
    QString databaseUrl;  // DATABASE_URL
    static Backend fromEnvironment();
    bool ok() const { return !url.isEmpty() && !anonKey.isEmpty(); }
};

#define REQUIRE_BACKEND(b)                                                                   \
    const testsupport::Backend b = testsupport::Backend::fromEnvironment();                  \
    if (!b.ok())                                                                             \
        QSKIP("SUPABASE_URL/SUPABASE_ANON_KEY not set: run through scripts/test.sh");

struct SentRequest
{
    QByteArray verb;
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray header(const QByteArray &name) const;
};

// Records every request it sends.
class RecordingNetwork : public QNetworkAccessManager
{
public:
    QList<SentRequest> sent;
    // Sends reads without their "Prefer" header: the server then answers
    // without a total, as one that ignores the count request would.
    bool dropCountRequests = false;
    // Called with each request before it goes out (a test changes rows there).
    std::function<void(const SentRequest &)> beforeSend;
    int countPath(const QString &pathEnd, const QByteArray &queryPart = {}) const;
    // Requests made and not yet finished, and the most of them at one time.
    int underWay = 0;
    int mostUnderWay = 0;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override;
};

QString randomEmail();
QString randomSuffix();

// Runs SQL as the database superuser (DATABASE_URL) through psql; returns its
// output (tuples only, unaligned) or fails the test.
QString runSql(const QString &databaseUrl, const QString &sql, bool *ok = nullptr);

// Awaits a task on a nested event loop.
template <typename T>
T await(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}
inline void await(QCoro::Task<void> &&task) { QCoro::waitFor(std::move(task)); }

// Spins the event loop for ms milliseconds.
void spin(int ms);

}  // namespace testsupport
