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
};

inline ContactListViewTable ContactListViewRow::table() const { return {}; }
inline QString ContactListViewRow::tableName() const { return table().tableName(); }
