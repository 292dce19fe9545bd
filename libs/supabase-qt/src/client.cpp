/*
 * Holds a project's base address, public key and network manager, builds service addresses and
 * request headers from them, and calls database functions. The constructor normalizes the base
 * path and creates the auth client, handing it the configured session storage or an in-memory one.
 * rpc takes a bearer token from the auth client and posts the arguments through sendRpc. On a
 * rejected token it asks the auth client to renew it once and repeats the call, then maps the
 * answer to a database error or a parsed JSON value.
 */
#include "supabase/client.h"

#include "http.h"
#include "supabase/session_storage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>

namespace supabase {

Client::Client(const QUrl &baseUrl, const QString &publicKey, QNetworkAccessManager *network,
               ClientOptions options, QObject *parent)
    : QObject(parent),
      m_baseUrl(baseUrl),
      m_publicKey(publicKey),
      m_network(network),
      m_options(std::move(options)),
      m_auth(nullptr),
      m_storage(this)
{
    // A trailing slash would double the separator of every service path.
    QString path = m_baseUrl.path();
    // Example: a path "/api//" chops to "/api", and "/" chops to empty, so serviceUrl appends
    // "/rest/v1/..." with a single slash.
    while (path.endsWith(u'/'))
        path.chop(1);
    m_baseUrl.setPath(path);
    auto storage = m_options.sessionStorage ? m_options.sessionStorage
                                            : std::make_shared<MemorySessionStorage>();
    // Parented to this client, so Qt deletes the auth client along with it.
    m_auth = new AuthClient(this, std::move(storage), this);
}

Client::~Client() = default;

QString Client::sessionStorageKey(const QUrl &baseUrl)
{
    // Example: host "abc.example.co" gives "sb-abc-auth-token"; a host without a dot is used
    // whole.
    const QString firstLabel = baseUrl.host().section(u'.', 0, 0);
    return QStringLiteral("sb-") + firstLabel + QStringLiteral("-auth-token");
}

QUrl Client::serviceUrl(const QString &path, const QByteArray &encodedQuery) const
{
    QUrl url = m_baseUrl;
    url.setPath(m_baseUrl.path() + path);
    if (!encodedQuery.isEmpty())
        url.setQuery(QString::fromLatin1(encodedQuery), QUrl::StrictMode);
    return url;
}

QNetworkRequest Client::makeRequest(const QUrl &url, const QString &bearer) const
{
    QNetworkRequest req(url);
    req.setRawHeader("apikey", m_publicKey.toUtf8());
    req.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    req.setRawHeader("X-Client-Info", "supabase-qt/1.0");
    return req;
}

QCoro::Task<http::Response> Client::sendRpc(const QString &function, const QJsonObject &args,
                                            const QString &bearer) const
{
    QNetworkRequest req = makeRequest(serviceUrl(QStringLiteral("/rest/v1/rpc/") + function), bearer);
    req.setRawHeader("Content-Profile", m_options.schema.toUtf8());
    req.setRawHeader("Content-Type", "application/json");
    req.setRawHeader("Accept", "application/json");
    co_return co_await http::send(m_network, req, QByteArrayLiteral("POST"),
                                  QJsonDocument(args).toJson(QJsonDocument::Compact));
}

QCoro::Task<Result<QJsonValue>> Client::rpc(const QString &function, const QJsonObject &args) const
{
    QString bearer = co_await m_auth->bearerToken();
    http::Response r = co_await sendRpc(function, args, bearer);
    // As for queries: a refused token is renewed once and the call repeated.
    bool retry = false;
    // The public key is no session token, so its rejection is final; renewal is asked for only
    // when a user's token was refused.
    if (r.isRejectedJwt() && bearer != m_publicKey)
        retry = co_await m_auth->renewRejectedToken(bearer);
    if (retry) {
        bearer = co_await m_auth->bearerToken();
        r = co_await sendRpc(function, args, bearer);
    }
    if (!r.isSuccess())
        co_return http::databaseError(r);
    if (r.body.trimmed().isEmpty())
        co_return QJsonValue(QJsonValue::Null);
    // Wrapped so that a scalar answer parses like any other.
    auto doc = http::parseJson("[" + r.body + "]");
    if (!doc)
        co_return doc.error();
    // Example: a body 42 is parsed as [42], and first() yields 42.
    co_return doc->array().first();
}

}  // namespace supabase
