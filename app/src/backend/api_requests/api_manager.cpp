/*
 * Sends web calls as multipart POST requests and turns each reply into an ApiCallResponse.
 * makeApiCall prepares the address: it adds a scheme when one is missing and rejects an address
 * without a host. It also refuses any Authorization header that mayCarryCredentials does not
 * allow, adds a default Content-Type through createBody, and hands over to multipartRequest.
 * multipartRequest builds the form from the parameters and posts it through the one
 * QNetworkAccessManager of the single instance. It then waits with a timeout and decodes the reply
 * with fromHttpResponse. The timeout and answer limit set on the instance apply to every request
 * started afterwards.
 */
#include "backend/api_requests/api_manager.h"

#include "supabase/answer_cap.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace {
// Compares the exact stored type, so only a QVariant that actually stores a TzUploadedFile counts
// as a file.
bool isFile(const QVariant &value) { return value.metaType() == QMetaType::fromType<TzUploadedFile>(); }

// A parameter holds files when its value is a file, a list of files, or a list whose
// first item is a file.
bool holdsFiles(const QVariant &value)
{
    if (isFile(value) || value.metaType() == QMetaType::fromType<QList<TzUploadedFile>>())
        return true;
    // Only the first item is checked: for a list such as [file, "x"] the whole parameter counts as
    // files, so its non-file items are sent neither as file parts nor as text.
    if (value.metaType() == QMetaType::fromType<QVariantList>()) {
        const auto list = value.toList();
        return !list.isEmpty() && isFile(list.first());
    }
    return false;
}

// Returns the files of one parameter in list order; a value that holds none gives an empty list,
// so a text parameter adds no file part.
QList<TzUploadedFile> filesOf(const QVariant &value)
{
    if (isFile(value))
        return {value.value<TzUploadedFile>()};
    if (value.metaType() == QMetaType::fromType<QList<TzUploadedFile>>())
        return value.value<QList<TzUploadedFile>>();
    QList<TzUploadedFile> out;
    // The QVariantList branch keeps only the items that are files.
    if (holdsFiles(value))
        for (const auto &item : value.toList())
            if (isFile(item))
                out.append(item.value<TzUploadedFile>());
    return out;
}

QString mimeTypeFor(const QString &fileName)
{
    // Matches by extension only, so the bytes are never inspected: "a.csv" is typed from ".csv"
    // alone.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    const QString name = type.isValid() ? type.name() : QString();
    // An invalid type gives an empty name with no slash and falls back to
    // application/octet-stream; only a name with exactly one slash is kept.
    return name.count(u'/') == 1 ? name : QStringLiteral("application/octet-stream");
}

QHttpPart filePart(const QString &field, const TzUploadedFile &file)
{
    // A file without a name is sent with filename="" and, having no extension, gets the
    // octet-stream type.
    const QString name = file.name.value_or(QString());
    QHttpPart part;
    QString fileName = name;
    // A double quote would end the quoted filename early, so each one becomes an underscore:
    // a"b.png is sent as a_b.png.
    fileName.replace(u'"', u'_');
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"").arg(field, fileName));
    part.setHeader(QNetworkRequest::ContentTypeHeader, mimeTypeFor(name));
    // A file without bytes is still sent, as a part with an empty body.
    part.setBody(file.bytes.value_or(QByteArray()));
    return part;
}

QHttpPart textPart(const QString &field, const QString &value)
{
    QHttpPart part;
    // A text part carries no Content-Type header, only its field name.
    part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"%1\"").arg(field));
    part.setBody(value.toUtf8());
    return part;
}

// Both checks ignore letter case, so "CONTENT-type" and "authorization" match.
bool isContentType(const QString &header) { return header.toLower() == u"content-type"; }
bool isAuthorization(const QString &header) { return header.toLower() == u"authorization"; }
} // namespace

ApiCallResponse ApiCallResponse::fromHttpResponse(int statusCode, const QByteArray &body)
{
    ApiCallResponse r;
    r.statusCode = statusCode;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // A document that parses is always an object or an array, and that value becomes the body.
    if (error.error == QJsonParseError::NoError) {
        if (doc.isObject())
            r.jsonBody = QJsonValue(doc.object());
        else if (doc.isArray())
            r.jsonBody = QJsonValue(doc.array());
    } else {
        // A bare scalar ("text", 3, true) is JSON too, but QJsonDocument only reads
        // it inside an array.
        const QJsonDocument wrapped = QJsonDocument::fromJson('[' + body + ']', &error);
        // Requiring exactly one element rejects a body such as 1,2, which only parses once
        // wrapped, and then as two items.
        if (error.error == QJsonParseError::NoError && wrapped.array().size() == 1)
            r.jsonBody = wrapped.array().first();
    }
    // When neither read works, jsonBody stays empty but the status is kept, so an HTML page sent
    // with 200 still counts as succeeded.
    return r;
}

ApiCallResponse ApiCallResponse::fromHttpResponse(QNetworkReply *reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status attribute means no HTTP answer arrived, which gives the default status -1.
    if (!status.isValid())
        return {};
    return fromHttpResponse(status.toInt(), reply->readAll());
}

ApiManager::ApiManager() : m_network(std::make_unique<QNetworkAccessManager>()) {}

ApiManager &ApiManager::instance()
{
    // A function-local static, built on the first call and shared by every caller after it.
    static ApiManager manager;
    return manager;
}

// Read when each request is built, so it changes only calls started afterwards.
void ApiManager::setTransferTimeout(int milliseconds) { m_transferTimeoutMs = milliseconds; }

void ApiManager::setMaxAnswerBytes(qint64 bytes) { m_maxAnswerBytes = bytes; }

ApiHeaders ApiManager::createBody(ApiHeaders headers)
{
    // A content-type header already present, in any letter case, leaves the list unchanged;
    // otherwise the default goes at the end.
    for (const auto &[name, value] : headers)
        if (isContentType(name))
            return headers;
    headers.append({QStringLiteral("Content-Type"), QStringLiteral("multipart/form-data")});
    return headers;
}

QList<std::pair<QString, QString>> ApiManager::toStringMap(const ApiParameters &params)
{
    QList<std::pair<QString, QString>> out;
    for (const auto &[name, value] : params)
        out.append({name, value.toString()});
    return out;
}

bool ApiManager::mayCarryCredentials(const QUrl &url)
{
    if (url.scheme().toLower() == u"https")
        return true;
    const QString host = url.host().toLower();
    if (host == u"localhost")
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QCoro::Task<ApiCallResponse> ApiManager::makeApiCall(QString callName, ApiCallType, QString apiUrl,
                                                     ApiHeaders headers, ApiParameters params, BodyType)
{
    if (!apiUrl.startsWith(QStringLiteral("http")))
        apiUrl = QStringLiteral("https://") + apiUrl;
    const QUrl url(apiUrl);
    // Fails with status -1 before any request is made.
    if (!url.isValid() || url.host().isEmpty()) {
        qWarning("%s: not a valid address", qPrintable(callName));
        co_return ApiCallResponse{};
    }
    // Every header is checked, so one Authorization header of any letter case on a plain-http
    // remote address stops the call.
    for (const auto &[name, value] : headers) {
        if (isAuthorization(name) && !mayCarryCredentials(url)) {
            // The endpoint's token must not travel in clear over the network.
            qWarning("%s: refusing to send credentials over plain http", qPrintable(callName));
            co_return ApiCallResponse{};
        }
    }
    co_return co_await multipartRequest(url, createBody(std::move(headers)), std::move(params));
}

QCoro::Task<ApiCallResponse> ApiManager::multipartRequest(QUrl url, ApiHeaders headers, ApiParameters params)
{
    // Created on the heap; the reply takes ownership once it exists.
    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    // All file parts go first and all text parts after them, each group in parameter order.
    for (const auto &[name, value] : params)
        for (const auto &file : filesOf(value))
            multipart->append(filePart(name, file));
    for (const auto &[name, value] : params)
        if (!holdsFiles(value))
            multipart->append(textPart(name, value.toString()));

    QNetworkRequest request(url);
    // Credentials go with the request; a redirect elsewhere must not take them along.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(m_transferTimeoutMs);
    for (const auto &[name, value] : headers) {
        // QHttpMultiPart sets Content-Type itself, with the boundary of the encoding.
        if (!isContentType(name))
            request.setRawHeader(name.toUtf8(), value.toUtf8());
    }
    QNetworkReply *reply = m_network->post(request, multipart);
    // Parenting keeps the form alive while it is sent and deletes it together with the reply.
    multipart->setParent(reply);
    // An answer larger than any the endpoint gives is cut off, not kept in memory.
    const auto tooLarge = supabase::capAnswer(reply, m_maxAnswerBytes);
    // Waits the transfer timeout plus 5 seconds, so with the default of 60,000 ms the wait ends
    // after 65 s at most.
    co_await qCoro(reply).waitForFinished(std::chrono::milliseconds(m_transferTimeoutMs + 5000));
    if (*tooLarge)
        qWarning("the answer of %s is larger than %lld bytes", qPrintable(url.host()), m_maxAnswerBytes);
    // An unfinished reply or an answer over the limit gives status -1.
    ApiCallResponse response =
        reply->isFinished() && !*tooLarge ? ApiCallResponse::fromHttpResponse(reply) : ApiCallResponse{};
    // Stops a reply that is still running; a finished one is not affected.
    reply->abort();
    reply->deleteLater();
    co_return response;
}
