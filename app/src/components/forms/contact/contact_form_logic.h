#pragma once

#include "backend/supabase/database/tables/book.h"
#include "backend/supabase/database/tables/contact_list_view.h"
#include "backend/supabase/database/tables/group.h"
#include "backend/supabase/database/tables/tag.h"
#include "backend/supabase/database/tables/tag_contact_list_view.h"
#include "tessaro/widgets/async_action.h"

#include <supabase/result.h>

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

struct SelectedFile;

// The rules and backend calls of the contact form that the add-contact and the
// edit-contact screens share. Free functions over plain values, so each rule is
// checked on its own, without a screen.
namespace contactform {

// ---- The ID field ------------------------------------------------------------------

// The connection ID typed into the field: ASCII digits only, a whole 64-bit number.
// None for an empty text, any other character, or a number too long for 64 bits.
std::optional<qint64> parseCid(const QString &text);

// The field's check: `message` for an empty text or one that is no number, and a
// refusal of its own for digits too many for 64 bits (a 20-digit ID would otherwise
// be stored as 0); none when valid.
std::optional<QString> checkCid(const QString &text, const QString &message);
// The refusal of an ID of digits only whose number exceeds 9223372036854775807.
QString cidTooLargeText();
// The Name field's check: its message for an empty text only (spaces pass).
std::optional<QString> checkRequired(const QString &text, const QString &message);
// The Name field's whole check: checkRequired, then the backend's length limit
// (kTextLimit characters), which has a refusal of its own.
std::optional<QString> checkName(const QString &text, const QString &message);
QString nameTooLongText();

// ---- What Save writes --------------------------------------------------------------

// The 13 columns the form writes into "contact".
struct ContactDraft
{
    qint64 bookId = 0;
    std::optional<qint64> groupId;
    qint64 cid = 0;
    QString alias;
    QString description;
    QString company;
    QString person;
    QString phone;
    QString email;
    bool favourite = false;
    bool hidden = false;
    bool active = true;
    std::optional<QString> avatarUrl;

    // Column name -> value; none is sent as null. Texts as typed, untrimmed.
    QJsonObject toJson() const;
};

// The columns of `now` that differ from `loaded` (what the screen read), as
// toJson writes them: an edit saves only these, so a column changed elsewhere
// since the read keeps that change. A contact's group belongs to its book, so a
// change of either names both.
QJsonObject changedColumns(const ContactDraft &loaded, const ContactDraft &now);

// What Save takes from the form, gathered by the screen when Save runs: the
// save flows read no field themselves.
struct ContactSaveValues
{
    QString idText;                         // the ID field as typed: what the duplicate query looks for
    bool formValid = false;                 // the form's check passed (the screen shows its messages)
    bool bookChosen = false;
    std::optional<QStringList> chosenTags;  // none: the Tags tab never showed its chips
    QHash<QString, qint64> knownTags;       // the names of the tags the screen read -> their ids
    ContactDraft draft;
};

// Where a save stopped on a failure, for the screen to tell.
enum class ContactSaveFailure { None, Read, UnknownTag, Write };

// Names of the user's tags -> their ids, from the rows the screen loaded.
QHash<QString, qint64> tagIdsByName(const QList<TagRow> &tags);
// The same from a contact's tag links (each row's "tag_id" and "name").
QHash<QString, qint64> tagIdsByName(const QList<TagContactListViewRow> &links);

// The ids of the chosen tag names, in the order chosen. A name that none of the
// loaded rows bears is left out and reported in `unknown`.
struct TagIds
{
    QList<qint64> ids;
    QStringList unknown;
};
TagIds tagIdsFor(const QStringList &chosenNames, const QHash<QString, qint64> &known);

// The caller's links an edit adds and removes: the chosen tags against those the
// screen read on the contact. Links not named (another computer's meanwhile too)
// stay as they are.
struct TagChanges
{
    QList<qint64> added;
    QList<qint64> removed;
    bool isEmpty() const { return added.isEmpty() && removed.isEmpty(); }
};
TagChanges tagChanges(const QList<qint64> &loaded, const QList<qint64> &chosen);

// ---- The picture -------------------------------------------------------------------

// The largest picture the "avatar" bucket takes (its file_size_limit, 10 MiB).
constexpr qint64 kAvatarMaxBytes = 10 * 1024 * 1024;

enum class PictureCheck { Accepted, WrongType, TooLarge };
// A picture may be uploaded when its extension names a type the bucket takes
// (PNG, JPEG, GIF), its content is of that same type, and it is not larger than
// the bucket's limit. A picture the picker left unread for its size is too large
// when its name is of such a type.
PictureCheck checkPicture(const SelectedFile &file);
// The refusal of a picture larger than kAvatarMaxBytes, naming the limit.
QString pictureTooLargeText();

// Whether a stored picture address may be loaded: http or https only (an editor
// of a shared contact can store any text there).
bool isLoadableAvatarUrl(const std::optional<QString> &url);

// ---- Texts ------------------------------------------------------------------------

// What the book choice says when the user has no book to save into.
QString noOwnBookText();
// A Save refused because a chosen tag is gone: the write's error, or none.
bool isMissingTag(const supabase::Error &error);
QString missingTagText();

// The question when another contact of the user has the ID: true only for "Tak".
QCoro::Task<bool> confirmDuplicateCid(QString title);

// ---- Backend -----------------------------------------------------------------------

// The signed-in user's own books, groups of one book, own tags: the backend's order.
QCoro::Task<supabase::Result<QList<BookRow>>> queryOwnBooks();
QCoro::Task<supabase::Result<QList<GroupRow>>> queryGroupsOf(qint64 bookId);
QCoro::Task<supabase::Result<QList<TagRow>>> queryOwnTags();

// The groups of a newly chosen book, read for the form's group choice.
enum class GroupsReadEnd {
    Loaded,  // rows holds the book's groups
    Failed,  // the read failed (error): no group to choose; tellGroupsRead says so
    Gone,    // the form went meanwhile
};
struct GroupsRead
{
    GroupsReadEnd end = GroupsReadEnd::Failed;
    QList<GroupRow> rows;
    std::optional<supabase::Error> error;  // for Failed
};
QCoro::Task<GroupsRead> readGroupsOf(PageGuard form, qint64 bookId);
// The error snack bar of a failed read (nothing for other ends).
void tellGroupsRead(const GroupsRead &read);

// Another contact the user sees with this connection ID ("contact_list_view"
// filtered on "cid" and the user, the contact being edited left out): at most one
// row, since only whether there is one matters.
QCoro::Task<supabase::Result<QList<ContactListViewRow>>> queryDuplicateCid(qint64 cid,
                                                                           std::optional<qint64> exceptContactId = {});

// The new contact and its tag links, one transaction; the new contact's id.
QCoro::Task<supabase::Result<qint64>> insertContactWithTags(ContactDraft draft, QList<qint64> tagIds);

// The changes of an edited contact, one transaction: the columns named in
// fields (changedColumns) and the links in tags. false when no row was changed
// (the contact is gone, hidden, or not the user's to edit): then nothing was
// written.
QCoro::Task<supabase::Result<bool>> updateContactChanges(qint64 contactId, QJsonObject fields, TagChanges tags);

}  // namespace contactform
