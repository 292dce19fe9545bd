/*
 * Carries out the tag screens' read and save against the tag table. saveTag runs a fixed sequence:
 * it skips an edit whose name equals the loaded one, looks for the owner's namesakes, stops if the
 * screen closed meanwhile, then inserts or renames, mapping each backend result onto a TagSaveEnd.
 * The helpers above it only build the filters and the calls, so each co_await in saveTag is on a
 * task created on the line before.
 */
#include "components/forms/tag/tag_screens.h"

#include "tessaro/localization/tz_localizations.h"

#include <QJsonObject>

namespace tag_screens {
namespace {

QString tr2(const char *en, const char *pl) { return tzVariableText(QString::fromUtf8(en), QString::fromUtf8(pl)); }

QueryFn byId(qint64 id)
{
    return [id](PostgrestQuery q) { return eqOrNull(q, QStringLiteral("id"), QJsonValue(id)); };
}

// Plain functions that hand back the backend's task, so that no filter is built
// inside a co_await (tessaro/widgets/async_action.h).
// The owner's tags of exactly that name (the backend's equality: case and blanks
// count), without the tag being renamed; filters in the order owner, name, id.
QCoro::Task<supabase::Result<QList<TagRow>>> queryNamesakes(QString userId, QString name,
                                                            std::optional<qint64> exceptId)
{
    return TagTable().queryRows([userId, name, exceptId](PostgrestQuery q) {
        eqOrNull(q, QStringLiteral("user_id"), QJsonValue(userId));
        eqOrNull(q, QStringLiteral("name"), QJsonValue(name));
        return neqOrNull(q, QStringLiteral("id"), exceptId);
    });
}

QCoro::Task<supabase::Result<TagRow>> insertTag(QJsonObject data) { return TagTable().insert(data); }

QCoro::Task<supabase::Result<QList<TagRow>>> renameTag(QString name, qint64 id)
{
    return TagTable().update(QJsonObject{{QStringLiteral("name"), name}}, byId(id));
}

QJsonObject newTagColumns(const TagDraft &draft)
{
    return QJsonObject{{QStringLiteral("name"), draft.name}, {QStringLiteral("user_id"), draft.userId}};
}

TagSave ended(TagSaveEnd end) { return TagSave{end, std::nullopt, std::nullopt}; }

TagSave refusal(const supabase::Error &error)
{
    // A database error carrying this code ends as NameTaken, the way a name that passed the check
    // but meets the unique key in a second save at the same time reaches the screen; any other
    // error is Failed and keeps the error.
    if (error.kind == supabase::ErrorKind::Database && error.code == QLatin1String("23505"))
        return ended(TagSaveEnd::NameTaken);
    return TagSave{TagSaveEnd::Failed, error, std::nullopt};
}

}  // namespace

QCoro::Task<TagLoad> loadTag(qint64 tagId) { return loadRowById<TagTable>(tagId); }

QCoro::Task<TagSave> saveTag(PageGuard page, TagDraft draft)
{
    const bool editing = draft.kind == TagScreenKind::Edit;
    // An unset storedName never equals the name, so an edit with nothing loaded always writes.
    if (editing && draft.storedName == draft.name)
        co_return ended(TagSaveEnd::Unchanged);
    // An edit leaves its own row out of the namesake query, so writing a tag's current name again
    // does not count as taken.
    const std::optional<qint64> self = editing ? std::optional<qint64>(draft.tagId) : std::nullopt;
    auto namesakesQuery = queryNamesakes(draft.userId, draft.name, self);
    auto namesakes = co_await std::move(namesakesQuery);
    // Closed during the check: nothing is written for a screen that is gone.
    if (page.gone())
        co_return ended(TagSaveEnd::Gone);
    if (!namesakes)
        co_return TagSave{TagSaveEnd::Failed, namesakes.error(), std::nullopt};
    if (!namesakes->isEmpty())
        co_return ended(TagSaveEnd::NameTaken);

    if (!editing) {
        auto insert = insertTag(newTagColumns(draft));
        auto inserted = co_await std::move(insert);
        if (!inserted)
            co_return refusal(inserted.error());
        // The inserted row, as the backend returns it, is handed back to the caller.
        co_return TagSave{TagSaveEnd::Saved, std::nullopt, *inserted};
    }
    auto rename = renameTag(draft.name, draft.tagId);
    auto renamed = co_await std::move(rename);
    if (!renamed)
        co_return refusal(renamed.error());
    // An update that matched no row (id 0, an id that does not exist, or a row the update cannot
    // reach) returns an empty list; that is NotChanged, never Saved.
    if (renamed->isEmpty())
        co_return ended(TagSaveEnd::NotChanged);
    co_return TagSave{TagSaveEnd::Saved, std::nullopt, renamed->first()};
}

QString nameTakenText() { return tr2("Tag with this name already exists", "Tag z taką nazwą już istnieje"); }

QString savedText(TagScreenKind kind)
{
    return kind == TagScreenKind::Add ? tr2("Tag has been added", "Tag został dodany")
                                      : tr2("Tag name changed", "Zmieniono nazwę tagu");
}

}  // namespace tag_screens
