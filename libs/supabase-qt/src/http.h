#pragma once

// Plumbing shared by the service clients: sending a request and turning the
// services' error bodies into supabase::Error.

#include "supabase/result.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>

class QNetworkAccessManager;

namespace supabase::http {

struct Response
{
    int status = 0;  // 0: no HTTP answer
    QByteArray body;
    QNetworkReply::NetworkError networkError = QNetworkReply::NoError;
    QString networkErrorText;
    QByteArray contentRange;
    // The request went out in full before the call ended: after a failure
    // without a complete answer a write may still have taken effect.
    bool requestSent = false;

    bool hasHttpAnswer() const { return status != 0; }
    bool isSuccess() const { return status >= 200 && status < 300; }
    // The REST interface refused the bearer token itself (PGRST301-303).
    bool isRejectedJwt() const { return status == 401 && body.contains("\"PGRST30"); }
};

// The largest answer read; a longer one ends as a network error.
constexpr qint64 kMaxAnswerBytes = qint64(64) << 20;

// Sends the request. Redirects are followed only within the request's origin;
// credentials (an "Authorization" or "apikey" header) go only to https
// addresses and to loopback ones, other requests end with a network error.
QCoro::Task<Response> send(QNetworkAccessManager *network, QNetworkRequest request, QByteArray verb,
                           QByteArray body = {});

bool isLoopbackHost(const QString &host);
bool mayCarryCredentials(const QUrl &url);

// Error for a failed response (no HTTP answer -> Network, else by service).
Error authError(const Response &response);
Error databaseError(const Response &response);
Error storageError(const Response &response);

// Parses a JSON body; an unparsable body is a Decode error.
Result<QJsonDocument> parseJson(const QByteArray &body);

}  // namespace supabase::http
