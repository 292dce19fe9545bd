/*
 * Fetches the key values at which a long ordered read is split, by calling a named database
 * function through Client::rpc. It checks that the answer is an array whose every element is a
 * text or a number before converting it. inReadOrder then turns the ascending list around for a
 * descending read.
 */
#include "key_cuts.h"

#include "supabase/client.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace supabase::key_cuts {

namespace {

Error badAnswer(const QString &function)
{
    return Error::decode(QStringLiteral("the cuts of %1 are not a list of keys").arg(function));
}

}  // namespace

QCoro::Task<Result<QList<Value>>> fetch(const Client *client, QString function, QString column, int parts, int least)
{
    QJsonObject args;
    args.insert(QStringLiteral("p_column"), column);
    args.insert(QStringLiteral("p_parts"), parts);
    args.insert(QStringLiteral("p_least"), least);
    auto answer = co_await client->rpc(function, args);
    if (!answer)
        co_return answer.error();
    if (!answer->isArray())
        co_return badAnswer(function);
    QList<Value> cuts;
    const QJsonArray array = answer->toArray();
    cuts.reserve(array.size());
    for (const QJsonValue &item : array) {
        // A key holds a text or a number; null never bounds a part.
        if (!item.isString() && !item.isDouble())
            co_return badAnswer(function);
        cuts.append(Value::fromJson(item));
    }
    co_return cuts;
}

QList<Value> inReadOrder(QList<Value> ascending, bool readAscending)
{
    // Example: cuts [10, 20, 30] read descending become [30, 20, 10].
    if (!readAscending)
        std::reverse(ascending.begin(), ascending.end());
    return ascending;
}

}  // namespace supabase::key_cuts
