#pragma once

// A database transaction that a test keeps open as the superuser, through psql,
// so that a write of the application collides with a row that exists but is not
// committed yet: the application's own read does not see the row, its write
// waits for the transaction, and the commit then makes the backend refuse the
// write. Header only; included by *_test.cpp files alone.

#include "backend_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>

#include <functional>

class HeldTransaction
{
public:
    HeldTransaction() = default;
    HeldTransaction(const HeldTransaction &) = delete;
    HeldTransaction &operator=(const HeldTransaction &) = delete;
    ~HeldTransaction()
    {
        if (m_psql.state() != QProcess::NotRunning) {
            m_psql.write("rollback;\n\\q\n");
            m_psql.closeWriteChannel();
            if (!m_psql.waitForFinished(10000))
                m_psql.kill();
        }
    }

    // Opens the transaction and runs sql in it; false when psql is missing or sql failed.
    bool begin(const QString &sql)
    {
        const QString url = BackendEnv::fromEnvironment().databaseUrl;
        if (url.isEmpty())
            return false;
        m_psql.start(QStringLiteral("psql"), {url, QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"),
                                              QStringLiteral("-t"), QStringLiteral("-v"),
                                              QStringLiteral("ON_ERROR_STOP=1")});
        if (!m_psql.waitForStarted(10000))
            return false;
        m_psql.write("begin;\n");
        m_psql.write(sql.toUtf8() + ";\n");
        m_psql.write("select 'pid:' || pg_backend_pid();\n");
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.contains('\n') || !out.contains("pid:")) {
            if (t.elapsed() > 30000 || m_psql.state() == QProcess::NotRunning)
                return false;
            m_psql.waitForReadyRead(100);
            out += m_psql.readAllStandardOutput();
        }
        const qsizetype at = out.indexOf("pid:") + 4;
        m_pid = out.mid(at, out.indexOf('\n', at) - at).trimmed().toLongLong();
        return m_pid > 0;
    }

    // Spins the event loop until another session waits for this transaction.
    bool waitUntilBlocking(int timeoutMs = 20000) const
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (blockedSessions() > 0)
                return true;
        }
        return false;
    }

    bool commit()
    {
        m_psql.write("commit;\n\\q\n");
        m_psql.closeWriteChannel();
        return m_psql.waitForFinished(30000) && m_psql.exitCode() == 0;
    }

private:
    int blockedSessions() const
    {
        QProcess probe;
        probe.start(QStringLiteral("psql"),
                    {BackendEnv::fromEnvironment().databaseUrl, QStringLiteral("-X"), QStringLiteral("-q"),
                     QStringLiteral("-A"), QStringLiteral("-t"), QStringLiteral("-c"),
                     QStringLiteral("select count(*) from pg_stat_activity where %1 = any(pg_blocking_pids(pid))")
                         .arg(m_pid)});
        if (!probe.waitForFinished(10000))
            return 0;
        return probe.readAllStandardOutput().trimmed().toInt();
    }

    QProcess m_psql;
    qint64 m_pid = 0;
};
