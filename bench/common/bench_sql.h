#pragma once
// The benchmarks' way into the local database: one statement through psql, as
// the database URL's user, its output trimmed.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace benchsupport {

// Stops the benchmark when the statement fails, unless mustWork is false.
inline QString sql(const QString &databaseUrl, const QString &statement, bool mustWork = true)
{
    QProcess p;
    p.start(QStringLiteral("psql"), {databaseUrl, QStringLiteral("-X"), QStringLiteral("-v"),
                                     QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-qtA"), QStringLiteral("-c"),
                                     statement});
    p.waitForFinished(300'000);
    if (p.exitCode() != 0 && mustWork)
        qFatal("psql failed: %s", p.readAllStandardError().constData());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

}  // namespace benchsupport
