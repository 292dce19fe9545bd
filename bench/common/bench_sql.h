#pragma once
// The benchmarks' way into the local database: one statement through psql, as
// the database URL's user, its output trimmed.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace benchsupport {

// Stops the benchmark when the statement fails, unless mustWork is false, and
// when it has not finished after timeoutMs (-1: waits as long as it takes).
inline QString sql(const QString &databaseUrl, const QString &statement, bool mustWork = true, int timeoutMs = 300'000)
{
    QProcess p;
    p.start(QStringLiteral("psql"), {databaseUrl, QStringLiteral("-X"), QStringLiteral("-v"),
                                     QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-qtA"), QStringLiteral("-c"),
                                     statement});
    const bool finished = p.waitForFinished(timeoutMs) || p.state() == QProcess::NotRunning;
    if (!finished && mustWork)
        qFatal("psql did not finish within %d s", timeoutMs / 1000);
    if (mustWork && (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0))
        qFatal("psql failed: %s", p.readAllStandardError().constData());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

}  // namespace benchsupport
