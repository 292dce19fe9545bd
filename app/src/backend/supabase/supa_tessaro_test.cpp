// The session a run installs at start-up: one stored by another backend at the
// same address (a local backend started over) is forgotten.

#include "backend/supabase/supa_tessaro.h"

#include <supabase/session_storage.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {
// Nothing listens there: a session that is not expired needs no request.
const QUrl kBackend(QStringLiteral("http://127.0.0.1:9"));

QString storedSession()
{
    const QJsonObject session{{QStringLiteral("access_token"), QStringLiteral("access")},
                              {QStringLiteral("refresh_token"), QStringLiteral("refresh")},
                              {QStringLiteral("token_type"), QStringLiteral("bearer")},
                              {QStringLiteral("expires_in"), 3600},
                              {QStringLiteral("expires_at"), QDateTime::currentSecsSinceEpoch() + 3600},
                              {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), QStringLiteral("u-1")}}}};
    return QString::fromUtf8(QJsonDocument(session).toJson(QJsonDocument::Compact));
}

bool startWith(const std::shared_ptr<supabase::MemorySessionStorage> &storage, const QString &publicKey)
{
    SupaTessaro::resetForTesting();
    SupaTessaro::Config config;
    config.baseUrl = kBackend;
    config.publicKey = publicKey;
    config.sessionStorage = storage;
    config.options.autoRefreshToken = false;
    QCoro::waitFor(SupaTessaro::initialize(config));
    return SupaTessaro::client().auth()->currentSession().has_value();
}
}  // namespace

class SupaTessaroTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { SupaTessaro::resetForTesting(); }

    void sessionOfAnotherBackendIsForgotten()
    {
        auto storage = std::make_shared<supabase::MemorySessionStorage>();
        const QString key = supabase::Client::sessionStorageKey(kBackend);
        // Stored by an older version, which kept no issuer: kept.
        storage->setValue(key, storedSession());
        QVERIFY(startWith(storage, QStringLiteral("key-of-the-first-backend")));
        // The same backend again: kept.
        QVERIFY(startWith(storage, QStringLiteral("key-of-the-first-backend")));
        QVERIFY(storage->contains(key));
        // Started over: the new backend has a new key; the old session goes.
        QVERIFY(!startWith(storage, QStringLiteral("key-of-the-new-backend")));
        QVERIFY(!storage->value(key));
        // A session of the new backend stays for the next start.
        storage->setValue(key, storedSession());
        QVERIFY(startWith(storage, QStringLiteral("key-of-the-new-backend")));
        // The key never goes into the store, only a digest of it.
        const QString issuer = storage->value(key + QStringLiteral("-issuer")).value_or(QString());
        QCOMPARE(issuer.size(), 32);
        QVERIFY(!issuer.contains(QStringLiteral("backend")));
    }
};

QTEST_MAIN(SupaTessaroTest)
#include "supa_tessaro_test.moc"
