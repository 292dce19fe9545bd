/*
 * Wraps each backend SQL function in a coroutine that builds the function's named JSON arguments,
 * sends them through the client's rpc, and decodes the answer into the caller's type. The helpers
 * turn id lists into JSON arrays, an absent id into JSON null, and a wrong shape into a decode
 * error that names the function. Each wrapper first hands back any rpc error unchanged, then reads
 * the answer.
 */
#include "backend/supabase/database/functions/sql_functions.h"

#include "backend/supabase/supa_tessaro.h"

#include <supabase/client.h>

#include <QJsonValue>

namespace sqlfunctions {
namespace {

QJsonArray idArray(const QList<qint64> &ids)
{
    QJsonArray list;
    for (qint64 id : ids)
        list.append(id);
    return list;
}

// An empty optional becomes JSON null rather than zero or a missing key; saveBook with no id sends
// "book_id": null, which is how the backend tells an insert from an update.
QJsonValue optionalId(const std::optional<qint64> &id) { return id ? QJsonValue(*id) : QJsonValue(); }

supabase::Error unexpected(const QString &function)
{
    return supabase::Error::decode(function + QStringLiteral(" gave an answer of an unexpected shape"));
}

// The call itself, out of the coroutines: the function's name and its arguments
// are built here, not inside a co_await expression.
QCoro::Task<supabase::Result<QJsonValue>> call(const QString &function, const QJsonObject &args)
{
    // Every wrapper below goes through this one helper, so all of them reach the backend through
    // the same SupaTessaro client.
    return SupaTessaro::client().rpc(function, args);
}

}  // namespace

QCoro::Task<supabase::Result<qint64>> insertContactWithTags(QJsonObject contact, QList<qint64> tagIds)
{
    const QString function = QStringLiteral("insert_contact_with_tags");
    auto calling = call(function, QJsonObject{{QStringLiteral("contact"), contact},
                                              {QStringLiteral("tag_ids"), idArray(tagIds)}});
    // The request task was built before this await, as the helper's comment requires; moving it
    // hands the pending call to co_await.
    const auto answer = co_await std::move(calling);
    if (!answer)
        co_return answer.error();
    if (!answer->isDouble())
        co_return unexpected(function);
    co_return answer->toInteger();
}

QCoro::Task<supabase::Result<bool>> updateContactChanges(qint64 contactId, QJsonObject fields, QList<qint64> tagsAdded,
                                                         QList<qint64> tagsRemoved)
{
    const QString function = QStringLiteral("update_contact_changes");
    auto calling = call(function, QJsonObject{{QStringLiteral("contact_id"), contactId},
                                              {QStringLiteral("fields"), fields},
                                              {QStringLiteral("tags_added"), idArray(tagsAdded)},
                                              {QStringLiteral("tags_removed"), idArray(tagsRemoved)}});
    const auto answer = co_await std::move(calling);
    if (!answer)
        co_return answer.error();
    // A JSON null answer means no contact matched, so the wrapper reports false, not an error.
    if (answer->isNull())
        co_return false;
    // Any other answer must echo the contact's id: contactId 17 with answer 17 gives true, while
    // answer 18 or a string gives the shape error.
    if (!answer->isDouble() || answer->toInteger() != contactId)
        co_return unexpected(function);
    co_return true;
}

QCoro::Task<supabase::Result<qint64>> saveBook(std::optional<qint64> bookId, QJsonObject fields)
{
    const QString function = QStringLiteral("save_book");
    auto calling = call(function, QJsonObject{{QStringLiteral("book_id"), optionalId(bookId)},
                                              {QStringLiteral("fields"), fields}});
    const auto answer = co_await std::move(calling);
    if (!answer)
        co_return answer.error();
    // toInteger(0) turns a non-number answer into 0, so a wrong shape and a non-positive id both
    // land in the error below.
    const qint64 id = answer->toInteger(0);
    if (id <= 0)
        co_return unexpected(function);
    co_return id;
}

QCoro::Task<supabase::Result<qint64>> importContacts(qint64 bookId, std::optional<qint64> groupId, QString avatarUrl,
                                                     QJsonArray contacts)
{
    const QString function = QStringLiteral("import_contacts");
    auto calling = call(function, QJsonObject{{QStringLiteral("p_book_id"), bookId},
                                              {QStringLiteral("p_group_id"), optionalId(groupId)},
                                              {QStringLiteral("p_avatar_url"), avatarUrl},
                                              {QStringLiteral("p_contacts"), contacts}});
    const auto answer = co_await std::move(calling);
    if (!answer)
        co_return answer.error();
    // The count is read as it comes; an answer that is not a number reads as 0.
    co_return answer->toInteger();
}

QCoro::Task<supabase::Result<bool>> verifyBookPassword(qint64 bookId, QString password)
{
    const QString function = QStringLiteral("verify_book_password");
    auto calling = call(function, QJsonObject{{QStringLiteral("book_id"), bookId},
                                              {QStringLiteral("password"), password}});
    const auto answer = co_await std::move(calling);
    if (!answer)
        co_return answer.error();
    // Only a JSON true counts as true; null, a number or a string all read as false.
    co_return answer->toBool(false);
}

QCoro::Task<supabase::Result<bool>> bookUnlocked(qint64 bookId)
{
    const QString function = QStringLiteral("book_unlocked");
    auto calling = call(function, QJsonObject{{QStringLiteral("book_id"), bookId}});
    const auto answer = co_await std::move(calling);
    if (!answer)
        co_return answer.error();
    co_return answer->toBool(false);
}

QCoro::Task<supabase::Result<QString>> accountIdByEmail(QString email)
{
    const QString function = QStringLiteral("account_id_by_email");
    auto calling = call(function, QJsonObject{{QStringLiteral("email"), email}});
    const auto answer = co_await std::move(calling);
    if (!answer)
        co_return answer.error();
    // toString gives an empty string for a null or non-string answer, which matches the header's
    // "" for no account.
    co_return answer->toString();
}

}  // namespace sqlfunctions
