/*
 * Maps the view "group_list_view" to typed rows; the column list expands inside GroupListViewRow
 * into getters and the columnSpecs() that validate() checks. Every column is Nullable, so each
 * getter returns an optional, and a missing value gives nullopt rather than a recorded error.
 */
#pragma once

#include "backend/supabase/supabase_data_row.h"
#include "backend/supabase/supabase_table.h"

// The backend view "group_list_view": Groups with a derived flag.

#define VORLUNE_GROUP_LIST_VIEW_COLUMNS(COLUMN, CHECK) \
    COLUMN(id, "id", Int, Nullable)                     \
    COLUMN(name, "name", Text, Nullable)                \
    COLUMN(bookId, "book_id", Int, Nullable)            \
    COLUMN(hasContacts, "has_contacts", Bool, Nullable) \
    /* end */

class GroupListViewTable;

class GroupListViewRow final : public SupabaseDataRow
{
public:
    using SupabaseDataRow::SupabaseDataRow;
    GroupListViewTable table() const;
    QString tableName() const override;
    VORLUNE_ROW_COLUMNS(VORLUNE_GROUP_LIST_VIEW_COLUMNS)
};

class GroupListViewTable final : public SupabaseTable<GroupListViewRow>
{
public:
    QString tableName() const override { return QStringLiteral("group_list_view"); }
    // Orders by "id", which in this view may be null.
    QStringList stableOrder() const override { return {QStringLiteral("id")}; }
};

inline GroupListViewTable GroupListViewRow::table() const { return {}; }
inline QString GroupListViewRow::tableName() const { return table().tableName(); }
