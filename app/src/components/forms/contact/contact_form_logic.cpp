/*
 * Holds the contact form's checks, conversions and backend calls as free functions over plain
 * values. Field texts go through parseCid, checkCid and checkName. A filled ContactDraft becomes
 * column JSON via toJson, and for an edit changedColumns compares that JSON with the loaded
 * draft's. Tag names map to ids through tagIdsByName and tagIdsFor, and tagChanges turns loaded
 * and chosen ids into links to add and remove. The read functions filter tables by the signed-in
 * user, and the two write functions hand the draft or the changes to the sqlfunctions calls.
 */
#include "components/forms/contact/contact_form_logic.h"

#include "auth/supabase_auth/supabase_user.h"
#include "backend/supabase/database/tables/contact_list_view.h"
#include "backend/supabase/database/functions/sql_functions.h"
#include "components/flow/backend_errors.h"
#include "components/flow/text_limits.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/ui_host/dialog_service.h"
#include "tessaro/upload/upload_data.h"

#include <QJsonArray>
#include <QMimeDatabase>

#include <algorithm>
#include <limits>

namespace contactform {

// Builds the number digit by digit in an unsigned 64-bit value, so the overflow test cannot itself
// overflow. A leading zero keeps the value at 0, so any count of zeros in front passes.
std::optional<qint64> parseCid(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    constexpr quint64 kMax = quint64(std::numeric_limits<qint64>::max());
    quint64 value = 0;
    for (const QChar c : text) {
        // Only ASCII digits: QString::toLongLong would also take signs and spaces.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const quint64 digit = quint64(c.unicode() - u'0');
        // Refuses the digit when value * 10 + digit would pass kMax. For 9223372036854775808 the
        // value is 922337203685477580 before the last digit 8, and (kMax - 8) / 10 is
        // 922337203685477579, so it is refused. With a last digit of 7 the bound is
        // 922337203685477580, which passes, and the result is exactly kMax.
        if (value > (kMax - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    // The cast is exact because the loop never lets the value pass kMax.
    return qint64(value);
}

std::optional<QString> checkCid(const QString &text, const QString &message)
{
    if (parseCid(text))
        return std::nullopt;
    // Reached only when parsing failed, and an all-digit text can then only have failed for its
    // size, so it gets its own refusal. A text like 99999999999999999999x fails on overflow before
    // the loop reaches the x, yet it is not all digits and gets message.
    const bool digitsOnly = !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c >= u'0' && c <= u'9';
    });
    return digitsOnly ? cidTooLargeText() : message;
}

QString cidTooLargeText()
{
    return tzVariableText(QStringLiteral("The ID is too large"), QStringLiteral("ID jest za duży"));
}

std::optional<QString> checkRequired(const QString &text, const QString &message)
{
    if (text.isEmpty())
        return message;
    return std::nullopt;
}

std::optional<QString> checkName(const QString &text, const QString &message)
{
    // Emptiness is checked first, so an empty name gets the caller's message rather than the
    // length refusal.
    if (auto missing = checkRequired(text, message))
        return missing;
    if (!withinTextLimit(text))
        return nameTooLongText();
    return std::nullopt;
}

QString nameTooLongText()
{
    return tzVariableText(QStringLiteral("The name is too long: at most 20,000 characters"),
                          QStringLiteral("Nazwa jest za długa: najwyżej 20 000 znaków"));
}

QJsonObject ContactDraft::toJson() const
{
    // One generic lambda serves both optionals: a filled one gives its value and an empty one
    // gives JSON null. The key is therefore present either way, and the object always has its 13
    // keys.
    auto orNull = [](const auto &v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); };
    return QJsonObject{
        {QStringLiteral("book_id"), bookId},
        {QStringLiteral("group_id"), orNull(groupId)},
        {QStringLiteral("cid"), cid},
        {QStringLiteral("alias"), alias},
        {QStringLiteral("description"), description},
        {QStringLiteral("company"), company},
        {QStringLiteral("person"), person},
        {QStringLiteral("phone"), phone},
        {QStringLiteral("email"), email},
        {QStringLiteral("favourite"), favourite},
        {QStringLiteral("hidden"), hidden},
        {QStringLiteral("active"), active},
        {QStringLiteral("avatar_url"), orNull(avatarUrl)},
    };
}

QJsonObject changedColumns(const ContactDraft &loaded, const ContactDraft &now)
{
    const QJsonObject before = loaded.toJson();
    const QJsonObject after = now.toJson();
    QJsonObject changed;
    // Walks the keys of after. Both objects come from toJson and share the same keys. A key is
    // kept when its JSON value differs, including null against a value.
    for (auto it = after.constBegin(); it != after.constEnd(); ++it)
        if (before.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    const QString book = QStringLiteral("book_id");
    const QString group = QStringLiteral("group_id");
    // Book and group travel together. If only the group moved from 3 to 4 within book 7, the
    // result still carries book_id 7 next to group_id 4. A book change carries the current group,
    // even a null one.
    if (changed.contains(book) || changed.contains(group)) {
        changed.insert(book, after.value(book));
        changed.insert(group, after.value(group));
    }
    return changed;
}

QHash<QString, qint64> tagIdsByName(const QList<TagRow> &tags)
{
    QHash<QString, qint64> out;
    // QHash::insert replaces the old entry, so when two rows share a name the later row's id wins.
    for (const TagRow &t : tags)
        out.insert(t.name(), t.id());
    return out;
}

QHash<QString, qint64> tagIdsByName(const QList<TagContactListViewRow> &links)
{
    QHash<QString, qint64> out;
    for (const TagContactListViewRow &l : links) {
        const auto name = l.name();
        const auto id = l.getField<qint64>(QStringLiteral("tag_id"));
        // A link that lacks either field is skipped rather than mapped to a default.
        if (name && id)
            out.insert(*name, *id);
    }
    return out;
}

TagIds tagIdsFor(const QStringList &chosenNames, const QHash<QString, qint64> &known)
{
    TagIds out;
    for (const QString &name : chosenNames) {
        const auto it = known.constFind(name);
        // Unknown names are kept in chosen order and are not deduplicated. A known name chosen
        // twice adds its id only once.
        if (it == known.constEnd())
            out.unknown.append(name);
        else if (!out.ids.contains(*it))
            out.ids.append(*it);
    }
    return out;
}

TagChanges tagChanges(const QList<qint64> &loaded, const QList<qint64> &chosen)
{
    TagChanges out;
    // Example: loaded {1, 2} and chosen {2, 3} give added {3} and removed {1}. An id repeated in
    // either list is reported once.
    for (qint64 id : chosen)
        if (!loaded.contains(id) && !out.added.contains(id))
            out.added.append(id);
    for (qint64 id : loaded)
        if (!chosen.contains(id) && !out.removed.contains(id))
            out.removed.append(id);
    return out;
}

// The picker leaves a larger picture unread; the check here covers the rest.
static_assert(kAvatarMaxBytes == kMaxPictureBytes);

PictureCheck checkPicture(const SelectedFile &file)
{
    static const QStringList pictures{QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
                                      QStringLiteral("image/gif")};
    // The name's type is checked first, so a file of another type is WrongType even when the
    // picker left it unread.
    const QString byName = mimeTypeForPath(file.storagePath);
    if (!pictures.contains(byName))
        return PictureCheck::WrongType;
    // Left unread for its size: only its name can tell its type.
    if (file.failure == PickFailure::TooLarge)
        return PictureCheck::TooLarge;
    // The content decides, not the name: a renamed text file is no picture.
    const QString byContent = QMimeDatabase().mimeTypeForData(file.bytes).name();
    // The two types must be the same string: a JPEG named .png is WrongType, although both are
    // accepted picture types.
    if (byContent != byName)
        return PictureCheck::WrongType;
    // Size comes last, so only a file whose content confirmed its type can be reported TooLarge
    // here.
    if (file.bytes.size() > kAvatarMaxBytes)
        return PictureCheck::TooLarge;
    return PictureCheck::Accepted;
}

QString pictureTooLargeText()
{
    // Integer division: 10485760 / 1048576 gives 10. A limit that is not a whole number of MiB
    // would show rounded down.
    const QString megabytes = QString::number(kAvatarMaxBytes / (1024 * 1024));
    return tzVariableText(QStringLiteral("The picture is too large (at most %1 MB)"),
                          QStringLiteral("Obraz jest za duży (najwyżej %1 MB)"))
        .arg(megabytes);
}

bool isLoadableAvatarUrl(const std::optional<QString> &url)
{
    if (!url || url->isEmpty())
        return false;
    const QUrl parsed(*url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && !parsed.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

QString noOwnBookText()
{
    return tzVariableText(QStringLiteral("You have no address book yet. Add a book first."),
                          QStringLiteral("Nie masz jeszcze książki adresowej. Najpierw dodaj książkę."));
}

bool isMissingTag(const supabase::Error &error)
{
    // All three must hold: a database error, the code compared here, and details naming the quoted
    // table tag. An error of the same code from another table is therefore not taken for a missing
    // tag.
    return error.kind == supabase::ErrorKind::Database && error.code == QStringLiteral("23503")
           && error.details.contains(QStringLiteral("\"tag\""));
}

QString missingTagText()
{
    return tzVariableText(QStringLiteral("A chosen tag no longer exists. Nothing was saved."),
                          QStringLiteral("Wybrany tag już nie istnieje. Nic nie zostało zapisane."));
}

QCoro::Task<bool> confirmDuplicateCid(QString title)
{
    // The buttons read "Nie" and "Tak" in every language.
    return askQuestion(std::move(title),
                       tzVariableText(QStringLiteral("Your contact with this ID already exists. Would you like to "
                                                     "add it again anyway?"),
                                      QStringLiteral("Istnieje już Twój kontakt z takim numerem ID. Czy mimo to "
                                                     "chcesz go dodać ponownie?")),
                       QStringLiteral("Nie"), QStringLiteral("Tak"));
}

namespace {
QueryFn byColumn(const char *column, QJsonValue value)
{
    // The lambda keeps the raw column pointer, not a copy, so the pointer must outlive the query.
    // Every caller here passes a string literal.
    return [column, value](PostgrestQuery q) { return eqOrNull(q, QString::fromLatin1(column), value); };
}
}  // namespace

QCoro::Task<supabase::Result<QList<BookRow>>> queryOwnBooks()
{
    // Filters on the uid that currentUserUid gives at the moment of the call.
    return BookTable().queryRows(byColumn("user_id", currentUserUid()));
}

QCoro::Task<supabase::Result<QList<GroupRow>>> queryGroupsOf(qint64 bookId)
{
    return GroupTable().queryRows(byColumn("book_id", bookId));
}

QCoro::Task<supabase::Result<QList<TagRow>>> queryOwnTags()
{
    return TagTable().queryRows(byColumn("user_id", currentUserUid()));
}

QCoro::Task<GroupsRead> readGroupsOf(PageGuard form, qint64 bookId)
{
    auto reading = queryGroupsOf(bookId);
    // The guard is checked after the await and before the result is used. A form closed during the
    // read therefore yields Gone even when the read failed, and no error is shown for it.
    const auto rows = co_await std::move(reading);
    if (form.gone())
        co_return GroupsRead{GroupsReadEnd::Gone, {}, std::nullopt};
    if (!rows)
        co_return GroupsRead{GroupsReadEnd::Failed, {}, rows.error()};
    co_return GroupsRead{GroupsReadEnd::Loaded, *rows, std::nullopt};
}

void tellGroupsRead(const GroupsRead &read)
{
    // Also checks error, since Failed is the struct's default end and a default GroupsRead carries
    // no error.
    if (read.end == GroupsReadEnd::Failed && read.error)
        showBackendError(*read.error, BackendOperation::Read);
}

QCoro::Task<supabase::Result<QList<ContactListViewRow>>> queryDuplicateCid(qint64 cid,
                                                                           std::optional<qint64> exceptContactId)
{
    const QString uid = currentUserUid();
    // One row is enough: only whether there is one matters.
    const QueryFn filters = [cid, uid, exceptContactId](PostgrestQuery q) {
        eqOrNull(q, QStringLiteral("cid"), QJsonValue(cid));
        eqOrNull(q, QStringLiteral("user_id"), QJsonValue(uid));
        neqOrNull(q, QStringLiteral("id"), exceptContactId);
        return q;
    };
    return ContactListViewTable().queryRows(filters, 1);
}

QCoro::Task<supabase::Result<qint64>> insertContactWithTags(ContactDraft draft, QList<qint64> tagIds)
{
    // The draft goes as its full toJson object, so a new contact is written with every column,
    // nulls included.
    return sqlfunctions::insertContactWithTags(draft.toJson(), std::move(tagIds));
}

QCoro::Task<supabase::Result<bool>> updateContactChanges(qint64 contactId, QJsonObject fields, TagChanges tags)
{
    // Moves the added and removed lists out of tags. Since tags is taken by value, the caller's
    // copy is untouched.
    return sqlfunctions::updateContactChanges(contactId, std::move(fields), std::move(tags.added),
                                              std::move(tags.removed));
}

}  // namespace contactform
