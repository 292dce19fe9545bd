#include "second_gateway.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>

namespace {
// The ports scripts/lib.sh probes for the test backend: below the range the
// kernel hands to outgoing connections, so none is taken by one of them.
constexpr int kFirstPort = 20000;
constexpr int kPorts = 12000;
// A free port can still be bound by another suite before the gateway binds it:
// the gateway then exits, and the next free port is tried, this many times.
constexpr int kLaunches = 20;

QString gatewayBinary()
{
#ifdef VORLUNE_GATEWAY_BINARY
    return QStringLiteral(VORLUNE_GATEWAY_BINARY);
#else
    return {};
#endif
}

// The configuration of the gateway scripts/test.sh started (beside the outbox).
QByteArray backendConfig()
{
    const QString outbox = qEnvironmentVariable("OUTBOX_DIR");
    if (outbox.isEmpty())
        return {};
    QFile file(QFileInfo(outbox).absolutePath() + QStringLiteral("/config"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool portIsFree(int port)
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, quint16(port));
}

bool answers(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(200);
}
} // namespace

SecondGateway::SecondGateway() = default;

SecondGateway::~SecondGateway() { stop(); }

bool SecondGateway::isRunning() const { return m_process && m_process->state() == QProcess::Running; }

QString SecondGateway::url() const { return QStringLiteral("http://127.0.0.1:") + QString::number(m_port); }

bool SecondGateway::start()
{
    if (isRunning())
        return true;
    if (gatewayBinary().isEmpty() || backendConfig().isEmpty() || !m_dir.isValid())
        return false;
    if (m_port)
        return launch(m_port);  // the same address comes back
    // Tests started together begin at different places of the range.
    const int offset = int(QRandomGenerator::global()->bounded(kPorts));
    int launches = 0;
    for (int i = 0; i < kPorts && launches < kLaunches; ++i) {
        const int port = kFirstPort + (offset + i) % kPorts;
        if (!portIsFree(port))
            continue;
        ++launches;
        if (launch(port)) {
            m_port = port;
            return true;
        }
    }
    return false;
}

bool SecondGateway::launch(int port)
{
    QString text = QString::fromUtf8(backendConfig());
    text.replace(QRegularExpression(QStringLiteral("(?m)^port=[0-9]+$")), QStringLiteral("port=") + QString::number(port));
    const QByteArray config = text.toUtf8();
    const QString path = m_dir.filePath(QStringLiteral("config"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(config) != config.size())
        return false;
    file.close();
    m_process = std::make_unique<QProcess>();
    // Its request log would drown the test's own output.
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(QProcess::nullDevice());
    m_process->start(gatewayBinary(), {QStringLiteral("--config"), path});
    if (!m_process->waitForStarted(10000))
        return false;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000) {
        if (answers(port))
            return true;
        // Returns at once when the gateway died (the port was taken after all).
        if (m_process->waitForFinished(50))
            return false;
    }
    stop();
    return false;
}

void SecondGateway::pause()
{
    if (isRunning() && !m_paused && ::kill(pid_t(m_process->processId()), SIGSTOP) == 0)
        m_paused = true;
}

void SecondGateway::resume()
{
    if (m_paused && m_process)
        ::kill(pid_t(m_process->processId()), SIGCONT);
    m_paused = false;
}

void SecondGateway::stop()
{
    if (!m_process)
        return;
    resume();
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(10000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}
