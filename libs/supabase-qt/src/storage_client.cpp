/*
 * Sends file bytes to the storage service and builds public addresses for stored objects. upload
 * settles the content type: the caller's, else one guessed from the path's extension, else
 * application/octet-stream. It then awaits a bearer token from the auth client, POSTs the bytes to
 * /storage/v1/object/<bucket>/<path> and reads the JSON answer into an UploadedObject. publicUrl
 * sends nothing; it joins the base URL, the public object prefix and the encoded bucket/path.
 */
#include "supabase/storage_client.h"

#include "http.h"
#include "supabase/client.h"

#include <QJsonObject>
#include <QMimeDatabase>
#include <QUrl>

namespace supabase {

namespace {

// Like encodeURI: keeps the URI's reserved characters, so "/" separates folders.
QString encodeObjectPath(const QString &path)
{
    // Characters in the second argument stay as they are. Everything else outside unreserved ASCII
    // is encoded as UTF-8 bytes, so "a b/ż.png" becomes "a%20b/%C5%BC.png".
    return QString::fromLatin1(QUrl::toPercentEncoding(path, ";,/?:@&=+$-_.!~*'()#"));
}

}  // namespace

QCoro::Task<Result<UploadedObject>> StorageClient::upload(const QString &bucket, const QString &path,
                                                          const QByteArray &bytes, const QString &contentType,
                                                          bool upsert) const
{
    const Client *client = m_client;
    QString type = contentType;
    if (type.isEmpty()) {
        // MatchExtension reads only the name, not the bytes: "x.png" gives image/png, and an
        // unknown extension gives the default type, which the next line turns into octet-stream.
        const QMimeType mime = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
        type = mime.isDefault() ? QStringLiteral("application/octet-stream") : mime.name();
    }
    const QString bearer = co_await client->auth()->bearerToken();
    // QUrl encodes what a path cannot hold and keeps "/" as the folder separator.
    QUrl url = client->serviceUrl({});
    // DecodedMode takes bucket and path as plain text and lets QUrl encode what a path cannot
    // hold.
    url.setPath(url.path() + QStringLiteral("/storage/v1/object/") + bucket + u'/' + path, QUrl::DecodedMode);
    QNetworkRequest req = client->makeRequest(url, bearer);
    req.setRawHeader("Content-Type", type.toUtf8());
    req.setRawHeader("x-upsert", upsert ? "true" : "false");
    req.setRawHeader("cache-control", "max-age=3600");
    const auto r = co_await http::send(client->network(), req, QByteArrayLiteral("POST"), bytes);
    if (!r.isSuccess())
        co_return http::storageError(r);
    // A success status whose body is not JSON still fails the upload with the parse error.
    auto doc = http::parseJson(r.body);
    if (!doc)
        co_return doc.error();
    const QJsonObject o = doc->object();
    UploadedObject up;
    up.id = o.value(QLatin1String("Id")).toString();
    // toString's argument is the fallback when the answer has no Key string.
    up.fullPath = o.value(QLatin1String("Key")).toString(bucket + u'/' + path);
    up.path = path;
    co_return up;
}

QString StorageClient::publicUrl(const QString &bucket, const QString &path) const
{
    return m_client->baseUrl().toString() + QStringLiteral("/storage/v1/object/public/") +
           encodeObjectPath(bucket + u'/' + path);
}

}  // namespace supabase
