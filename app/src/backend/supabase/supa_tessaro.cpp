#include "backend/supabase/supa_tessaro.h"

#include "backend/build_settings.h"

#include <supabase/keychain_session_storage.h>
#include <supabase/session_storage.h>

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QStandardPaths>

namespace {
SupaTessaro *g_instance = nullptr;

// Which backend a stored session came from: a digest of the public key, which a
// new backend at the same address (a local one started over, a project whose
// keys were renewed) does not share. The key itself is public; only a digest
// is kept, beside the session.
QString issuerOf(const QString &publicKey)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(publicKey.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}

// A session of another backend is forgotten before it is installed: its tokens
// mean nothing to this one, and it would look signed in while every call fails.
// A session stored before the issuer was recorded is kept.
QCoro::Task<void> forgetSessionOfAnotherBackend(std::shared_ptr<supabase::SessionStorage> storage, QUrl baseUrl,
                                                QString publicKey)
{
    const QString sessionKey = supabase::Client::sessionStorageKey(baseUrl);
    const QString issuerKey = sessionKey + QStringLiteral("-issuer");
    const QString issuer = issuerOf(publicKey);
    auto reading = storage->getItem(issuerKey);
    const std::optional<QString> stored = co_await std::move(reading);
    if (stored && *stored == issuer)
        co_return;
    if (stored) {
        auto removing = storage->removeItem(sessionKey);
        co_await std::move(removing);
    }
    auto writing = storage->setItem(issuerKey, issuer);
    co_await std::move(writing);
}
}  // namespace

SupaTessaro &SupaTessaro::instance()
{
    if (!g_instance)
        g_instance = new SupaTessaro();
    return *g_instance;
}

bool SupaTessaro::isInitialized()
{
    return g_instance && g_instance->m_client;
}

supabase::Client &SupaTessaro::clientRef()
{
    Q_ASSERT_X(m_client, "SupaTessaro", "initialize() must run before the backend is used");
    return *m_client;
}

QCoro::Task<void> SupaTessaro::initialize(Config config)
{
    SupaTessaro &self = instance();
    QNetworkAccessManager *network = config.network;
    if (!network) {
        self.m_ownNetwork = std::make_unique<QNetworkAccessManager>();
        network = self.m_ownNetwork.get();
    }
    if (!config.sessionStorage) {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        config.sessionStorage = std::make_shared<supabase::KeychainSessionStorage>(QStringLiteral("Vorlune"), dir);
    }
    config.options.sessionStorage = config.sessionStorage;
    auto checking = forgetSessionOfAnotherBackend(config.sessionStorage, config.baseUrl, config.publicKey);
    co_await std::move(checking);
    self.m_client = std::make_unique<supabase::Client>(config.baseUrl, config.publicKey, network,
                                                       std::move(config.options));
    co_await self.m_client->auth()->initialize();
}

QCoro::Task<void> SupaTessaro::initializeFromBuildSettings()
{
    const BuildSettings &s = BuildSettings::get();
    Config config;
    config.baseUrl = QUrl(s.supabaseUrl);
    config.publicKey = s.supabaseAnonKey;
    co_await initialize(std::move(config));
}

void SupaTessaro::resetForTesting()
{
    if (!g_instance)
        return;
    g_instance->m_client.reset();
    g_instance->m_ownNetwork.reset();
}
