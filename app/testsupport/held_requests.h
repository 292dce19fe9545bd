#pragma once

// Makes an answer come late on purpose. The backend client talks through a
// network manager that sends the requests a test picks to a second gateway,
// frozen, and every other request to the plain one; a picked request is answered
// only once the test releases the gateway:
//
//   HeldRequests held;                             // before signUp(): the client is new
//   QVERIFY(held.isReady());
//   signUp();
//   held.hold([](const QUrl &url, const QStringList &sentBefore) { ... });
//   ... the screen's other answers come at once ...
//   held.release();
//   QVERIFY(held.waitForHeldAnswers());            // the late answers have arrived
//
// When it goes, the client is connected to the plain gateway again (signed out).

#include "second_gateway.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

namespace testsupport {

class HeldRequests
{
public:
    // Whether to hold a request: its address, and the addresses (path and query)
    // of the requests sent before it, oldest first.
    using Pick = std::function<bool(const QUrl &url, const QStringList &sentBefore)>;

    HeldRequests();
    ~HeldRequests();
    HeldRequests(const HeldRequests &) = delete;
    HeldRequests &operator=(const HeldRequests &) = delete;

    // false when no second gateway could be started (the test should skip).
    bool isReady() const { return m_ready; }
    void hold(Pick pick);
    // How many requests were held so far.
    int heldCount() const;
    // Lets the frozen gateway answer what it holds (and what comes later).
    void release();
    // Ends every request held so far without an answer, as a connection lost
    // does: the client sees each of them fail.
    void failHeld();
    // Spins until every held request has been answered; false on a time-out.
    bool waitForHeldAnswers(int timeoutMs = 20000) const;

private:
    class Network;

    SecondGateway m_gateway;
    std::unique_ptr<Network> m_network;
    bool m_ready = false;
};

}  // namespace testsupport
