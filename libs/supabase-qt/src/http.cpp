#include "http.h"

#include "supabase/answer_cap.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QCoroNetworkReply>

#include <memory>

namespace supabase::http {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool mayCarryCredentials(const QUrl &url)
{
    return url.scheme() == QLatin1String("https")
           || (url.scheme() == QLatin1String("http") && isLoopbackHost(url.host()));
}

namespace {

Response refused(const QString &why)
{
    Response r;
    r.networkError = QNetworkReply::ProtocolInvalidOperationError;
    r.networkErrorText = why;
    return r;
}

// Failures of the connection rather than HTTP statuses (which Qt also reports as
// errors): a time-out, a lost connection, an answer that ended before its
// Content-Length or its last chunk. Whatever status came before is no answer.
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return (code > 0 && code < 200) || error == QNetworkReply::ProtocolFailure;
}

// Qt takes a chunked answer whose connection closed before the last chunk as
// complete. The services answer JSON: a chunked JSON body that does not parse
// was cut off. (A bare number cut short still parses; no service answers a
// chunked one.)
bool endedEarly(QNetworkReply *reply, const QByteArray &body)
{
    if (body.isEmpty() || !reply->rawHeader("Transfer-Encoding").toLower().contains("chunked"))
        return false;
    if (!reply->header(QNetworkRequest::ContentTypeHeader).toString().contains(QLatin1String("json")))
        return false;
    // Wrapped, so that a bare value (an rpc's number or text) parses too.
    QJsonParseError err{};
    QJsonDocument::fromJson(QByteArrayLiteral("[") + body + QByteArrayLiteral("]"), &err);
    return err.error != QJsonParseError::NoError;
}

}  // namespace

QCoro::Task<Response> send(QNetworkAccessManager *network, QNetworkRequest request, QByteArray verb,
                           QByteArray body)
{
    // The key and the session's token only travel encrypted, or to this machine.
    if ((request.hasRawHeader("Authorization") || request.hasRawHeader("apikey"))
        && !mayCarryCredentials(request.url()))
        co_return refused(QStringLiteral("Refusing to send credentials over plain http to %1")
                              .arg(request.url().host()));
    if (request.transferTimeout() == 0)
        request.setTransferTimeout(network->transferTimeout() > 0 ? network->transferTimeout() : 30'000);
    // A redirect to another origin would take the token, the key and the body
    // (a password, say) along: such a reply ends with an error instead.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // Not owned by a smart pointer: the network access manager deletes its
    // replies when it goes away first.
    QNetworkReply *reply = network->sendCustomRequest(request, verb, body);
    // An answer larger than any the services give is cut off, not kept in memory.
    const auto tooLarge = capAnswer(reply, kMaxAnswerBytes);
    // Whether the request left this machine: a write that then loses its answer
    // may have been carried out.
    auto sent = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [sent] { *sent = true; });
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [sent](qint64 bytesSent, qint64) {
        if (bytesSent > 0)
            *sent = true;
    });
    co_await reply;
    reply->disconnect();
    Response r;
    if (*tooLarge) {
        r = refused(QStringLiteral("The answer is larger than %1 MiB").arg(kMaxAnswerBytes >> 20));
        reply->deleteLater();
        co_return r;
    }
    r.networkError = reply->error();
    r.networkErrorText = reply->errorString();
    // A connection that closed or garbled its answer was open when the request was
    // written to it, whether or not the sending was reported.
    r.requestSent = *sent || r.networkError == QNetworkReply::RemoteHostClosedError
                    || r.networkError == QNetworkReply::ProtocolFailure;
    if (isTransportFailure(r.networkError)) {
        reply->deleteLater();
        co_return r;
    }
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.body = reply->readAll();
    r.contentRange = reply->rawHeader("Content-Range");
    if (endedEarly(reply, r.body)) {
        Response cut = refused(QStringLiteral("The answer ended before its last chunk"));
        cut.networkError = QNetworkReply::RemoteHostClosedError;
        cut.requestSent = true;
        r = cut;
    }
    reply->deleteLater();
    co_return r;
}

namespace {

Error networkFailure(const Response &r)
{
    Error e = Error::network(r.networkErrorText.isEmpty() ? QStringLiteral("No answer from the server")
                                                          : r.networkErrorText);
    e.requestSent = r.requestSent;
    return e;
}

QJsonObject bodyObject(const Response &r)
{
    return QJsonDocument::fromJson(r.body).object();
}

QString textOf(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toInteger());
    return {};
}

QString firstText(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    for (const char *k : keys) {
        const QString t = textOf(o.value(QLatin1String(k)));
        if (!t.isEmpty())
            return t;
    }
    return {};
}

}  // namespace

Error authError(const Response &r)
{
    if (!r.hasHttpAnswer())
        return networkFailure(r);
    const QJsonObject o = bodyObject(r);
    Error e;
    e.kind = ErrorKind::Auth;
    e.status = r.status;
    // Versioned bodies carry {code, message}; legacy ones {code:<int>, error_code, msg};
    // OAuth-style ones {error, error_description}.
    const QJsonValue code = o.value(QLatin1String("code"));
    e.code = code.isString() ? code.toString() : firstText(o, {"error_code", "error"});
    e.message = firstText(o, {"message", "msg", "error_description", "error"});
    if (e.message.isEmpty())
        e.message = QStringLiteral("Authentication request failed (HTTP %1)").arg(r.status);
    const QJsonObject weak = o.value(QLatin1String("weak_password")).toObject();
    if (!weak.isEmpty())
        e.details = QString::fromUtf8(QJsonDocument(weak).toJson(QJsonDocument::Compact));
    return e;
}

Error databaseError(const Response &r)
{
    if (!r.hasHttpAnswer())
        return networkFailure(r);
    const QJsonObject o = bodyObject(r);
    Error e;
    e.kind = ErrorKind::Database;
    e.status = r.status;
    e.code = textOf(o.value(QLatin1String("code")));
    e.message = textOf(o.value(QLatin1String("message")));
    e.details = textOf(o.value(QLatin1String("details")));
    e.hint = textOf(o.value(QLatin1String("hint")));
    if (e.message.isEmpty())
        e.message = QStringLiteral("Database request failed (HTTP %1)").arg(r.status);
    return e;
}

Error storageError(const Response &r)
{
    if (!r.hasHttpAnswer())
        return networkFailure(r);
    const QJsonObject o = bodyObject(r);
    Error e;
    e.kind = ErrorKind::Storage;
    e.status = r.status;
    // The store answers 400 for most refusals and puts the real status in "statusCode".
    e.code = textOf(o.value(QLatin1String("statusCode")));
    e.details = textOf(o.value(QLatin1String("error")));
    e.message = textOf(o.value(QLatin1String("message")));
    if (e.message.isEmpty())
        e.message = QStringLiteral("Storage request failed (HTTP %1)").arg(r.status);
    return e;
}

Result<QJsonDocument> parseJson(const QByteArray &body)
{
    QJsonParseError err{};
    QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError)
        return Error::decode(QStringLiteral("Invalid JSON in answer: %1").arg(err.errorString()));
    return doc;
}

}  // namespace supabase::http
