/*
 * Gives the table "session" a row class and a table name but no column list, so SessionRow
 * declares no getters and inherits the empty columnSpecs(), which leaves validate() nothing to
 * check; any field is read through getField by column name.
 */
#pragma once

#include "backend/supabase/supabase_data_row.h"
#include "backend/supabase/supabase_table.h"

// The backend table "session": One row per connection started; only inserted ("contact_id", "user_id").

class SessionTable;

class SessionRow final : public SupabaseDataRow
{
public:
    using SupabaseDataRow::SupabaseDataRow;
    SessionTable table() const;
    QString tableName() const override;
};

class SessionTable final : public SupabaseTable<SessionRow>
{
public:
    QString tableName() const override { return QStringLiteral("session"); }
    QStringList stableOrder() const override { return {QStringLiteral("id")}; }
};

inline SessionTable SessionRow::table() const { return {}; }
inline QString SessionRow::tableName() const { return table().tableName(); }
