/*
 * Builds a backend client whose network manager sends the requests a test picks to a frozen second
 * gateway, so their answers arrive only after release(). The constructor starts and pauses that
 * gateway, then re-initialises the client with the Network below. Network::createRequest consults
 * the pick predicate for every request, records its path in sent and records each diverted reply
 * in held, which failHeld() and waitForHeldAnswers() then walk. The destructor releases the
 * gateway, waits, clears the predicate and reconnects to the plain gateway before stopping the
 * second one.
 */
#include "held_requests.h"

#include "backend/supabase/supa_tessaro.h"
#include "backend_env.h"
#include "test_support.h"

#include <supabase/session_storage.h>

#include <QNetworkReply>
#include <QNetworkRequest>

#include <qcoro/qcorotask.h>

namespace testsupport {

class HeldRequests::Network : public QNetworkAccessManager
{
public:
    QUrl heldBase;
    Pick pick;
    QStringList sent;
    QList<QPointer<QNetworkReply>> held;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override
    {
        const QUrl url = request.url();
        // The predicate sees the list before this request is appended, so sentBefore never
        // includes it; with no predicate set, nothing is held.
        const bool holdIt = pick && pick(url, sent);
        sent << url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority);
        if (!holdIt)
            return QNetworkAccessManager::createRequest(op, request, data);
        // Only scheme, host and port change, so the path, query and headers reach the second
        // gateway as the client built them.
        QUrl there = url;
        there.setScheme(heldBase.scheme());
        there.setHost(heldBase.host());
        there.setPort(heldBase.port());
        QNetworkRequest moved = request;
        moved.setUrl(there);
        QNetworkReply *reply = QNetworkAccessManager::createRequest(op, moved, data);
        // QPointer turns a reply deleted later into null, which both loops below skip.
        held << reply;
        return reply;
    }
};

HeldRequests::HeldRequests() : m_network(std::make_unique<Network>())
{
    const BackendEnv env = BackendEnv::fromEnvironment();
    // Without a complete environment or a started gateway, m_ready stays false, the client is left
    // untouched and the destructor does nothing.
    if (!env.isComplete() || !m_gateway.start())
        return;
    m_gateway.pause();
    m_network->heldBase = QUrl(m_gateway.url());
    SupaTessaro::resetForTesting();
    SupaTessaro::Config config;
    config.baseUrl = QUrl(env.url);
    config.publicKey = env.anonKey;
    config.sessionStorage = std::make_shared<supabase::MemorySessionStorage>();
    config.network = m_network.get();
    QCoro::waitFor(SupaTessaro::initialize(config));
    m_ready = true;
}

HeldRequests::~HeldRequests()
{
    if (!m_ready)
        return;
    release();
    waitForHeldAnswers();
    m_network->pick = {};
    connectBackend(BackendEnv::fromEnvironment().url);
    m_gateway.stop();
}

void HeldRequests::hold(Pick pick) { m_network->pick = std::move(pick); }

int HeldRequests::heldCount() const { return int(m_network->held.size()); }

void HeldRequests::release() { m_gateway.resume(); }

void HeldRequests::failHeld()
{
    for (const QPointer<QNetworkReply> &reply : std::as_const(m_network->held))
        if (reply && !reply->isFinished())
            reply->abort();
}

bool HeldRequests::waitForHeldAnswers(int timeoutMs) const
{
    return waitUntil(
        [this] {
            for (const QPointer<QNetworkReply> &reply : std::as_const(m_network->held))
                if (reply && !reply->isFinished())
                    return false;
            return true;
        },
        timeoutMs);
}

}  // namespace testsupport
