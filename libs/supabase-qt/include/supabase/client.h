#pragma once

#include "supabase/auth_client.h"
#include "supabase/query.h"
#include "supabase/result.h"
#include "supabase/storage_client.h"

#include <QJsonValue>
#include <QNetworkRequest>
#include <QObject>
#include <QUrl>

#include <memory>

namespace supabase::http {
struct Response;
}

class QNetworkAccessManager;
class QNetworkReply;

namespace supabase {

class SessionStorage;

struct ClientOptions
{
    QString schema = QStringLiteral("public");
    // Where the session is kept; an in-memory store when not set.
    std::shared_ptr<SessionStorage> sessionStorage;
    bool autoRefreshToken = true;
    int autoRefreshTickMs = 30'000;     // how often the refresh timer looks
    int autoRefreshThresholdSecs = 90;  // refresh when the token expires within this
    // Rows asked for per page of a select without limit. A hosted project answers
    // at most its "Max rows" setting (1000 unless raised); the query then steps
    // by what the first page brought.
    int pageSize = 5000;
    // Longest encoded query string sent in one request; a select with a longer
    // in() list is split (see Query::in). Common servers refuse 8 KiB addresses.
    int maxQueryBytes = 6000;
};

// The one client of a backend project: database, authentication and file
// store, all on the given network access manager (which must outlive it).
class Client : public QObject
{
    Q_OBJECT
public:
    Client(const QUrl &baseUrl, const QString &publicKey, QNetworkAccessManager *network,
           ClientOptions options = {}, QObject *parent = nullptr);
    ~Client() override;

    Query from(const QString &table) const { return Query(this, table); }
    // Calls a database function; the result is whatever JSON it returns.
    QCoro::Task<Result<QJsonValue>> rpc(const QString &function, const QJsonObject &args = {}) const;

    AuthClient *auth() const { return m_auth; }
    const StorageClient &storage() const { return m_storage; }

    QUrl baseUrl() const { return m_baseUrl; }
    QString publicKey() const { return m_publicKey; }
    const ClientOptions &options() const { return m_options; }
    QNetworkAccessManager *network() const { return m_network; }

    // "sb-" + the first dot-separated label of the host + "-auth-token".
    static QString sessionStorageKey(const QUrl &baseUrl);

    // Internal plumbing shared by the service clients.
    QUrl serviceUrl(const QString &path, const QByteArray &encodedQuery = {}) const;
    // A request with apikey and Authorization set (bearer: token or the public key).
    QNetworkRequest makeRequest(const QUrl &url, const QString &bearer) const;

private:
    QCoro::Task<http::Response> sendRpc(const QString &function, const QJsonObject &args,
                                        const QString &bearer) const;

    QUrl m_baseUrl;
    QString m_publicKey;
    QNetworkAccessManager *m_network;
    ClientOptions m_options;
    AuthClient *m_auth;
    StorageClient m_storage;
};

}  // namespace supabase
