/*
 * Builds the contact-import address, sends the file as a multipart POST with a bearer token and
 * Accept-Language through ApiManager, reads fields from the decoded answer, and turns each item's
 * "cid" text into a 64-bit connection ID.
 */
#include "backend/api_requests/api_calls.h"

#include "backend/build_settings.h"

#include <QJsonObject>
#include <QUrl>

QString ImportContactsApiCallCall::endpointFor(const QString &importHost)
{
    QString base = importHost.trimmed();
    const QUrl url(base.startsWith(QStringLiteral("http")) ? base : QStringLiteral("https://") + base);
    if (url.path().isEmpty() || url.path() == u"/") {
        while (base.endsWith(u'/'))
            base.chop(1);
        return base + QStringLiteral("/contacts.php");
    }
    return base;
}

QCoro::Task<ApiCallResponse> ImportContactsApiCallCall::call(TzUploadedFile uploadedFile, QString language)
{
    const auto &settings = BuildSettings::get();
    co_return co_await call(std::move(uploadedFile), endpointFor(settings.importUrl), settings.importToken,
                            std::move(language));
}

QCoro::Task<ApiCallResponse> ImportContactsApiCallCall::call(TzUploadedFile uploadedFile, QString endpointUrl,
                                                             QString token, QString language)
{
    ApiHeaders headers{{QStringLiteral("Content-Type"), QStringLiteral("multipart/form-data")},
                       {QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token}};
    // Appended even when empty, so the header is always present.
    headers.append({QStringLiteral("Accept-Language"), language});
    ApiParameters params{{QStringLiteral("uploaded_file"), QVariant::fromValue(uploadedFile)}};
    co_return co_await ApiManager::instance().makeApiCall(QStringLiteral("importContactsApiCall"), ApiCallType::POST,
                                                          std::move(endpointUrl), std::move(headers),
                                                          std::move(params), BodyType::MULTIPART);
}

std::optional<QString> ImportContactsApiCallCall::type(const QJsonValue &body)
{
    return castToType<QString>(getJsonField(body, QStringLiteral("$.type")));
}

std::optional<QString> ImportContactsApiCallCall::message(const QJsonValue &body)
{
    return castToType<QString>(getJsonField(body, QStringLiteral("$.message")));
}

std::optional<QString> ImportContactsApiCallCall::filename(const QJsonValue &body)
{
    return castToType<QString>(getJsonField(body, QStringLiteral("$.filename")));
}

std::optional<QJsonArray> ImportContactsApiCallCall::data(const QJsonValue &body)
{
    const auto v = getJsonField(body, QStringLiteral("$.data"), true);
    // A missing or null "data" gives no value; a present non-array value gives an empty array, as
    // QJsonValue::toArray returns one.
    if (!v || v->isNull())
        return std::nullopt;
    return v->toArray();
}

std::optional<qint64> parseConnectionId(const QString &text)
{
    // Nineteen is the digit count of the largest qint64, 9223372036854775807, so longer text can
    // never fit. The ASCII check rejects signs, blanks and other digit forms before toLongLong
    // sees the text.
    if (text.isEmpty() || text.size() > 19)
        return std::nullopt;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    bool ok = false;
    // "9223372036854775808" has nineteen digits but overflows here.
    const qint64 n = text.toLongLong(&ok, 10);  // false on overflow
    if (!ok)
        return std::nullopt;
    return n;
}

std::optional<qint64> getContactCID(const QJsonArray &list, qsizetype index)
{
    // An index outside the list throws instead of returning no value.
    if (index < 0 || index >= list.size())
        throw TzTypeError("import item index out of range");
    const QJsonValue item = list.at(index);
    // A null item counts as having no connection ID.
    if (item.isNull() || item.isUndefined())
        return std::nullopt;
    const auto cid = castToType<QString>(getJsonField(item, QStringLiteral("$.cid")));
    if (!cid)
        return std::nullopt;
    const auto n = parseConnectionId(*cid);
    // Text such as "abc" or "-5" is an error in the answer rather than an absent ID.
    if (!n)
        throw TzTypeError("cid is not a whole number: " + cid->toStdString());
    return n;
}
