#pragma once

#include "backend/api_requests/api_manager.h"
#include "backend/api_requests/get_json_field.h"

#include <QJsonArray>

// The contact-import endpoint: one multipart POST with the file in "uploaded_file",
// answered with "type", "message", "filename" and "data".
class ImportContactsApiCallCall
{
public:
    // The endpoint on the configured import host (IMPORT_URL + "/contacts.php") with
    // the configured token. The endpoint writes its message in `language` ("pl",
    // "en": the interface's, sent as Accept-Language), since the screen shows it as
    // it comes. Never fails: see ApiCallResponse.
    static QCoro::Task<ApiCallResponse> call(TzUploadedFile uploadedFile, QString language);
    // The same against an explicit endpoint address and token. The language is never
    // left out: the network layer would send the system's locale in its place.
    static QCoro::Task<ApiCallResponse> call(TzUploadedFile uploadedFile, QString endpointUrl, QString token,
                                             QString language);

    // The import address for a configured host: the host's own path when it has one,
    // else "/contacts.php".
    static QString endpointFor(const QString &importHost);

    // Readers of a decoded answer; an absent answer (pass QJsonValue()) or one
    // without the member gives no value. A text member of another type throws.
    static std::optional<QString> type(const QJsonValue &body);
    static std::optional<QString> message(const QJsonValue &body);
    static std::optional<QString> filename(const QJsonValue &body);
    static std::optional<QJsonArray> data(const QJsonValue &body);
};

// A connection ID as the import endpoint sends it: one to nineteen ASCII digits
// 0-9 and nothing else (no sign, no blank) that fit a signed 64-bit number. No
// value for any other text.
std::optional<qint64> parseConnectionId(const QString &text);

// The connection ID of the imported contact at index (which must lie within the
// list): no value for a null item or a null "cid"; a "cid" that is not a text of
// digits only (parseConnectionId) throws TzTypeError.
std::optional<qint64> getContactCID(const QJsonArray &list, qsizetype index);
