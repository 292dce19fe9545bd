/*
 * Maps the table "user" to rows with two Required text getters, id and connectionUrlPrefix; each
 * returns the text or, when the value is absent or not text, an empty string with the failure
 * recorded. The column list also yields the columnSpecs() that validate() checks.
 */
#pragma once

#include "backend/supabase/supabase_data_row.h"
#include "backend/supabase/supabase_table.h"

// The backend table "user": One row per account (filtered on "id" and "email").

#define VORLUNE_USER_COLUMNS(COLUMN, CHECK) \
    COLUMN(id, "id", Text, Required)                                     \
    COLUMN(connectionUrlPrefix, "connection_url_prefix", Text, Required) \
    /* end */

class UserTable;

class UserRow final : public SupabaseDataRow
{
public:
    using SupabaseDataRow::SupabaseDataRow;
    UserTable table() const;
    QString tableName() const override;
    VORLUNE_ROW_COLUMNS(VORLUNE_USER_COLUMNS)
};

class UserTable final : public SupabaseTable<UserRow>
{
public:
    QString tableName() const override { return QStringLiteral("user"); }
    QStringList stableOrder() const override { return {QStringLiteral("id")}; }
};

inline UserTable UserRow::table() const { return {}; }
inline QString UserRow::tableName() const { return table().tableName(); }
