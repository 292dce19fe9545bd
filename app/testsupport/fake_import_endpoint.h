#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

namespace testsupport {

// A stand-in for the contact-import endpoint on loopback, for answers the local
// backend never gives (a missing message, a bad ID, an HTML page, an error
// status). Each request gets the next scripted answer; with the script used up,
// the last answer again. It records the requests it received.
class FakeImportEndpoint : public QObject
{
public:
    FakeImportEndpoint();
    // "http://127.0.0.1:<port>/contacts.php"
    QString url() const;
    void answer(const QByteArray &status, const QByteArray &contentType, const QByteArray &body);
    void answerJson(const QByteArray &json) { answer("200 OK", "application/json", json); }
    QList<QByteArray> requests;

private:
    QTcpServer m_server;
    QList<QByteArray> m_script;
    QByteArray m_last;
};

}  // namespace testsupport
