/*
 * Watches a reply's announced Content-Length and its received byte count; the first that exceeds
 * limit sets the shared flag and aborts the reply.
 */
#include "supabase/answer_cap.h"

#include <QNetworkReply>

namespace supabase {

std::shared_ptr<const bool> capAnswer(QNetworkReply *reply, qint64 limit)
{
    auto tooLarge = std::make_shared<bool>(false);
    auto check = [reply, tooLarge, limit](qint64 size) {
        // The flag stops a second abort when both signals report sizes beyond the limit.
        if (size > limit && !*tooLarge) {
            *tooLarge = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, check] {
        bool ok = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok)
            check(announced);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [check](qint64 received, qint64) { check(received); });
    return tooLarge;
}

} // namespace supabase
