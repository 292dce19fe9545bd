/*
 * Maps the table "settings" to rows with a Required integer getter, which falls back to 0 with the
 * failure recorded, and an optional string getter; the same column list supplies the columnSpecs()
 * that validate() checks.
 */
#pragma once

#include "backend/supabase/supabase_data_row.h"
#include "backend/supabase/supabase_table.h"

// The backend table "settings": Named values of the service, found by "name".

#define VORLUNE_SETTINGS_COLUMNS(COLUMN, CHECK) \
    COLUMN(integer, "integer", Int, Required) \
    COLUMN(string, "string", Text, Nullable)  \
    /* end */

class SettingsTable;

class SettingsRow final : public SupabaseDataRow
{
public:
    using SupabaseDataRow::SupabaseDataRow;
    SettingsTable table() const;
    QString tableName() const override;
    VORLUNE_ROW_COLUMNS(VORLUNE_SETTINGS_COLUMNS)
};

class SettingsTable final : public SupabaseTable<SettingsRow>
{
public:
    QString tableName() const override { return QStringLiteral("settings"); }
    // Rows are ordered by "name", the column a setting is found by, although no getter reads it.
    QStringList stableOrder() const override { return {QStringLiteral("name")}; }
};

inline SettingsTable SettingsRow::table() const { return {}; }
inline QString SettingsRow::tableName() const { return table().tableName(); }
