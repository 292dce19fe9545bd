/*
 * Serves scripted HTTP answers on a loopback port: each connection buffers its bytes until the
 * headers and the declared body have arrived, records the whole request, replies with the next
 * queued answer or repeats the last one, then closes.
 */
#include "fake_import_endpoint.h"

#include <QTcpSocket>

namespace testsupport {

FakeImportEndpoint::FakeImportEndpoint()
{
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            auto *received = new QByteArray;
            // The buffer lives on the heap and goes with its socket, which deleteLater removes
            // once the peer has disconnected.
            connect(socket, &QObject::destroyed, this, [received] { delete received; });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
                *received += socket->readAll();
                const auto headerEnd = received->indexOf("\r\n\r\n");
                if (headerEnd < 0)
                    return;
                const QByteArray head = received->left(headerEnd).toLower();
                const auto at = head.indexOf("content-length:");
                const auto lineEnd = head.indexOf("\r\n", at);
                // Content-Length is read from the lower-cased headers, skipping the 15 characters
                // of its name; with no such header the body counts as empty.
                const int length =
                    at < 0 ? 0 : head.mid(at + 15, (lineEnd < 0 ? head.size() : lineEnd) - at - 15).trimmed().toInt();
                // For example, with "Content-Length: 10" the handler returns and waits until ten
                // bytes follow the blank line.
                if (received->size() - headerEnd - 4 < length)
                    return;
                requests.append(*received);
                if (!m_script.isEmpty())
                    m_last = m_script.takeFirst();
                socket->write(m_last);
                socket->disconnectFromHost();
            });
        }
    });
}

QString FakeImportEndpoint::url() const
{
    return QStringLiteral("http://127.0.0.1:%1/contacts.php").arg(m_server.serverPort());
}

void FakeImportEndpoint::answer(const QByteArray &status, const QByteArray &contentType, const QByteArray &body)
{
    m_script.append("HTTP/1.1 " + status + "\r\nContent-Type: " + contentType +
                    "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" +
                    body);
}

}  // namespace testsupport
