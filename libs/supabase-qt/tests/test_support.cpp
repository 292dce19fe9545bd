/*
 * Shared helpers for the client's tests. The backend's addresses come from the environment.
 * RecordingNetwork writes down each request's verb, URL and headers, then hands the request to the
 * base manager to send. A test can act in beforeSend, strip the Prefer header from GET requests,
 * and count afterwards the requests that ended in a path and the most that were under way at once.
 * runSql runs psql and returns its trimmed output, and spin and the awaits run nested event loops.
 */
#include "test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkReply>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>

namespace testsupport {

Backend Backend::fromEnvironment()
{
    const auto env = QProcessEnvironment::systemEnvironment();
    Backend b;
    // Unset variables give empty strings, and ok() then makes REQUIRE_BACKEND skip the test.
    b.url = env.value(QStringLiteral("SUPABASE_URL"));
    b.anonKey = env.value(QStringLiteral("SUPABASE_ANON_KEY"));
    b.confirmUrl = env.value(QStringLiteral("SUPABASE_CONFIRM_URL"));
    b.databaseUrl = env.value(QStringLiteral("DATABASE_URL"));
    return b;
}

QByteArray SentRequest::header(const QByteArray &name) const
{
    // Names are compared case-insensitively and the first match wins. A header that is missing
    // gives an empty array.
    for (const auto &[k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

int RecordingNetwork::countPath(const QString &pathEnd, const QByteArray &queryPart) const
{
    int n = 0;
    for (const SentRequest &r : sent)
        if (r.url.path().endsWith(pathEnd) && r.url.query(QUrl::FullyEncoded).toUtf8().contains(queryPart))
            ++n;
    return n;
}

QNetworkReply *RecordingNetwork::createRequest(Operation op, const QNetworkRequest &request, QIODevice *data)
{
    SentRequest r;
    r.verb = request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
    if (r.verb.isEmpty())
        r.verb = op == GetOperation ? "GET" : op == PostOperation ? "POST" : op == PutOperation ? "PUT" : "OTHER";
    r.url = request.url();
    for (const QByteArray &name : request.rawHeaderList())
        r.headers.append({name, request.rawHeader(name)});
    sent.append(r);
    if (beforeSend)
        beforeSend(r);
    QNetworkRequest sending = request;
    // Only the copy that goes out loses Prefer. The copy in sent keeps the headers the client set.
    if (dropCountRequests && r.verb == "GET")
        sending.setRawHeader("Prefer", {});
    QNetworkReply *reply = QNetworkAccessManager::createRequest(op, sending, data);
    // underWay drops as each reply finishes and mostUnderWay keeps the peak. For example, three
    // requests started before any of them finishes give 3.
    mostUnderWay = std::max(mostUnderWay, ++underWay);
    connect(reply, &QNetworkReply::finished, this, [this] { --underWay; });
    return reply;
}

QString randomSuffix()
{
    // A random 64-bit number written in base 36: up to 13 digits and lower-case letters.
    return QString::number(QRandomGenerator::global()->generate64(), 36);
}

QString randomEmail()
{
    return QStringLiteral("t-") + randomSuffix() + QStringLiteral("@example.test");
}

QString runSql(const QString &databaseUrl, const QString &sql, bool *ok)
{
    QProcess p;
    p.start(QStringLiteral("psql"), {databaseUrl, QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                     QStringLiteral("-qtA"), QStringLiteral("-c"), sql});
    // The wait lasts at most 120 seconds. ON_ERROR_STOP makes a failing statement end psql with a
    // non-zero code, and -qtA leaves only the rows, unaligned.
    p.waitForFinished(120'000);
    const bool good = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok)
        *ok = good;
    if (!good)
        qWarning().noquote() << "psql failed:" << p.readAllStandardError();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

void spin(int ms)
{
    QEventLoop loop;
    // The timer quits this local loop after ms milliseconds. Events that arrive in the meantime,
    // replies included, are still handled.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace testsupport
