#pragma once

#include "backend/supabase/supabase_data_row.h"
#include "backend/supabase/supabase_table.h"

// The backend view "contact_list_view": The contacts as the contact list shows them: one row per contact and tag, so
// a contact can occur in several rows ("hidden" is read with getField<bool>).

#define VORLUNE_CONTACT_LIST_VIEW_COLUMNS(COLUMN, CHECK) \
    COLUMN(id, "id", Int, Nullable)                 \
    COLUMN(cid, "cid", Int, Nullable)               \
    COLUMN(alias, "alias", Text, Nullable)          \
    COLUMN(avatarUrl, "avatar_url", Text, Nullable) \
    COLUMN(bookId, "book_id", Int, Nullable)        \
    COLUMN(groupId, "group_id", Int, Nullable)      \
    COLUMN(tagId, "tag_id", Int, Nullable)          \
    COLUMN(favourite, "favourite", Bool, Nullable)  \
    CHECK("hidden", Bool, Required)                 \
    /* end */

class ContactListViewTable;

class ContactListViewRow final : public SupabaseDataRow
{
public:
    using SupabaseDataRow::SupabaseDataRow;
    ContactListViewTable table() const;
    QString tableName() const override;
    VORLUNE_ROW_COLUMNS(VORLUNE_CONTACT_LIST_VIEW_COLUMNS)
};

class ContactListViewTable final : public SupabaseTable<ContactListViewRow>
{
public:
    QString tableName() const override { return QStringLiteral("contact_list_view"); }
    QStringList stableOrder() const override { return {QStringLiteral("id"), QStringLiteral("tag_id")}; }
    QStringList notNullColumns() const override
    {
        return {QStringLiteral("sort_key"), QStringLiteral("alias"), QStringLiteral("cid"), QStringLiteral("id")};
    }

    // The contact list's query: the viewer's rows by alias (its sort key, the
    // first 64 characters in a reader's order, which the index holds, then the
    // whole alias) or by connection ID, in the given direction; then by
    // contact, so that one contact's rows (one per tag) stay together. The
    // database cuts the long list into the parts that are read at once.
    static QueryFn listQuery(const QString &uid, bool byAlias, bool ascending)
    {
        return [uid, byAlias, ascending](PostgrestQuery q) {
            eqOrNull(q, QStringLiteral("user_id"), QJsonValue(uid));
            q.cutsBy(QStringLiteral("contact_list_cuts"));
            if (byAlias)
                q.order(QStringLiteral("sort_key"), ascending).order(QStringLiteral("alias"), ascending);
            else
                q.order(QStringLiteral("cid"), ascending);
            return q.order(QStringLiteral("id"), true);
        };
    }
};

inline ContactListViewTable ContactListViewRow::table() const { return {}; }
inline QString ContactListViewRow::tableName() const { return table().tableName(); }
