/*
 * Maps the view "session_list_view" to rows with two optional getters generated from the column
 * list, which also supplies the columnSpecs() that validate() checks. added is parsed from ISO
 * 8601 text and returned in local time, and text that does not parse gives nullopt rather than an
 * error.
 */
#pragma once

#include "backend/supabase/supabase_data_row.h"
#include "backend/supabase/supabase_table.h"

// The backend view "session_list_view": The connection history (filtered on "user_id").

#define VORLUNE_SESSION_LIST_VIEW_COLUMNS(COLUMN, CHECK) \
    COLUMN(alias, "alias", Text, Nullable)     \
    COLUMN(added, "added", DateTime, Nullable) \
    /* end */

class SessionListViewTable;

class SessionListViewRow final : public SupabaseDataRow
{
public:
    using SupabaseDataRow::SupabaseDataRow;
    SessionListViewTable table() const;
    QString tableName() const override;
    VORLUNE_ROW_COLUMNS(VORLUNE_SESSION_LIST_VIEW_COLUMNS)
};

class SessionListViewTable final : public SupabaseTable<SessionListViewRow>
{
public:
    QString tableName() const override { return QStringLiteral("session_list_view"); }
    QStringList stableOrder() const override { return {QStringLiteral("id")}; }
};

inline SessionListViewTable SessionListViewRow::table() const { return {}; }
inline QString SessionListViewRow::tableName() const { return table().tableName(); }
