#pragma once

#include <QtGlobal>

#include <memory>

class QNetworkReply;

namespace supabase {

// Cuts off an answer larger than `limit` bytes instead of keeping it in memory:
// announced too large by its Content-Length, or grown too large while it comes.
// The reply is aborted then; the returned flag tells the caller why it ended.
std::shared_ptr<const bool> capAnswer(QNetworkReply *reply, qint64 limit);

} // namespace supabase
