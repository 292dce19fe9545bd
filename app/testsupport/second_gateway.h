#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A second gateway of the local backend, over the same database, that a test
// starts and stops to play a server that stops answering and comes back:
//
//   SecondGateway gateway;
//   QVERIFY(gateway.start());
//   testsupport::connectBackend(gateway.url());   // the client now talks to it
//   ... signUp() ...
//   gateway.stop();                               // every call now gets no answer
//   ... the screen's error ...
//   QVERIFY(gateway.start());                     // the same address answers again
//
// It takes a free port of its own, probed in the range scripts/lib.sh probes for
// the test backend (20000-31999) from a random place, so tests running side by
// side never share one; the configuration is that of the backend
// scripts/test.sh started, found beside OUTBOX_DIR.
class SecondGateway
{
public:
    SecondGateway();
    ~SecondGateway();
    SecondGateway(const SecondGateway &) = delete;
    SecondGateway &operator=(const SecondGateway &) = delete;

    // false when the binary or the backend's configuration is missing, or it did
    // not come up (the test should skip or fail).
    bool start();
    void stop();
    // Freezes the running gateway: calls reach it and wait, unanswered, until
    // resume() (stop() resumes it first).
    void pause();
    void resume();
    bool isRunning() const;
    QString url() const;  // "http://127.0.0.1:<port>", fixed once started

private:
    bool launch(int port);

    std::unique_ptr<QProcess> m_process;
    QTemporaryDir m_dir;
    int m_port = 0;
    bool m_paused = false;
};
