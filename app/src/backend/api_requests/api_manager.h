#pragma once

#include "backend/api_requests/uploaded_file.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;

// The answer to one web call.
struct ApiCallResponse
{
    std::optional<QJsonValue> jsonBody;  // no value: body not JSON, or no answer
    int statusCode = -1;                 // -1: the call failed without an answer
    bool succeeded() const { return statusCode >= 200 && statusCode <= 299; }

    // Reads a finished reply: its status, and its body decoded as JSON.
    static ApiCallResponse fromHttpResponse(QNetworkReply *reply);
    static ApiCallResponse fromHttpResponse(int statusCode, const QByteArray &body);
};

enum class ApiCallType { POST };
enum class BodyType { MULTIPART };

// Ordered headers and parameters. A parameter holds files when its value is a
// TzUploadedFile or a list of them; every other value is sent as a text field.
using ApiHeaders = QList<std::pair<QString, QString>>;
using ApiParameters = QList<std::pair<QString, QVariant>>;

// The small web-call layer. Every failure becomes a response with status -1; an
// answer with an error status is returned with that status.
class ApiManager
{
public:
    static ApiManager &instance();

    QCoro::Task<ApiCallResponse> makeApiCall(QString callName, ApiCallType callType, QString apiUrl,
                                             ApiHeaders headers, ApiParameters params, BodyType bodyType);

    // Adds "Content-Type: multipart/form-data" unless a content-type header (any
    // letter case) is present already.
    static ApiHeaders createBody(ApiHeaders headers);
    static QList<std::pair<QString, QString>> toStringMap(const ApiParameters &params);
    // True when a credential may travel to this address: https, or a loopback host
    // (the local backend during development and tests).
    static bool mayCarryCredentials(const QUrl &url);

    // Gives up on a call that has not answered within this time (status -1).
    void setTransferTimeout(int milliseconds);
    // The largest answer read, as for the backend's answers; a longer one is cut
    // off and the call fails (status -1). Tests lower it.
    static constexpr qint64 kMaxAnswerBytes = qint64(64) << 20;
    void setMaxAnswerBytes(qint64 bytes);

private:
    ApiManager();
    QCoro::Task<ApiCallResponse> multipartRequest(QUrl url, ApiHeaders headers, ApiParameters params);

    std::unique_ptr<QNetworkAccessManager> m_network;
    int m_transferTimeoutMs = 60'000;
    qint64 m_maxAnswerBytes = kMaxAnswerBytes;
};
