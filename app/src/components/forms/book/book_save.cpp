/*
 * Saving and name lookups for books. toJson turns only the set fields into columns, saveBook hands
 * them to the backend's save_book and sorts a refusal into NameTaken, NotFound or Failed with the
 * error kept, and booksNamed lists the owner's books carrying a given name, optionally leaving one
 * out.
 */
#include "components/forms/book/book_save.h"

#include "backend/supabase/database/functions/sql_functions.h"
#include "tessaro/localization/tz_localizations.h"


namespace book_save {
namespace {

QCoro::Task<supabase::Result<QList<BookRow>>> queryBooks(QueryFn filters) { return BookTable().queryRows(filters); }

}  // namespace

QString passwordMarker() { return QString(8, QChar(0x2022)); }

QString passwordMarkerRefusedText()
{
    return tzVariableText(QStringLiteral("This password cannot be used, choose another one"),
                          QStringLiteral("Tego hasła nie można użyć, wybierz inne"));
}

QJsonObject BookFields::toJson() const
{
    QJsonObject o;
    // An unset optional adds no key, so the backend keeps that column; a set empty string, as for
    // password, is still written.
    const auto put = [&o](const char *column, const auto &value) {
        if (value)
            o.insert(QLatin1String(column), *value);
    };
    put("name", name);
    put("description", description);
    put("shared", shared);
    put("default", isDefault);
    put("active", active);
    put("password", password);
    put("share_user_domain", shareUserDomain);
    put("share_contact_add", shareContactAdd);
    put("share_contact_edit", shareContactEdit);
    put("share_contact_remove", shareContactRemove);
    return o;
}

bool isNameTaken(const supabase::Error &error)
{
    // Only a Database error with the unique-violation code 23505 can be a name clash.
    if (error.kind != supabase::ErrorKind::Database || error.code != QStringLiteral("23505"))
        return false;
    // The only other unique rule a save meets is the one default book per owner,
    // which save_book itself keeps.
    return !error.message.contains(QStringLiteral("book_one_default_per_user"))
           && !error.details.contains(QStringLiteral("book_one_default_per_user"));
}

QCoro::Task<SaveResult> saveBook(std::optional<qint64> bookId, BookFields fields)
{
    auto saving = sqlfunctions::saveBook(bookId, fields.toJson());
    const auto answer = co_await std::move(saving);
    SaveResult result;
    // result.outcome starts as Failed, so the last branch only has to keep the error.
    if (!answer) {
        const supabase::Error &error = answer.error();
        // Name clash is checked first; a Database error with code P0002 becomes NotFound; anything
        // else stays Failed.
        if (isNameTaken(error))
            result.outcome = SaveOutcome::NameTaken;
        else if (error.kind == supabase::ErrorKind::Database && error.code == QStringLiteral("P0002"))
            result.outcome = SaveOutcome::NotFound;
        else
            result.error = error;
        co_return result;
    }
    result.outcome = SaveOutcome::Saved;
    result.bookId = *answer;
    co_return result;
}

QCoro::Task<supabase::Result<QList<BookRow>>> booksNamed(QString userId, QString name, std::optional<qint64> exceptId)
{
    return queryBooks([userId, name, exceptId](PostgrestQuery q) {
        eqOrNull(q, QStringLiteral("user_id"), QJsonValue(userId));
        eqOrNull(q, QStringLiteral("name"), QJsonValue(name));
        // Leaving out exceptId lets an edit that keeps its own name not find itself.
        if (exceptId)
            neqOrNull(q, QStringLiteral("id"), QJsonValue(*exceptId));
        return q;
    });
}

}  // namespace book_save
