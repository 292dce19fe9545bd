/*
 * Maps the table "tag" to rows whose id and name getters are both Required, so each returns a
 * plain value and falls back to 0 or empty text with the failure recorded in decodeError(). The
 * same list supplies the columnSpecs() for validate().
 */
#pragma once

#include "backend/supabase/supabase_data_row.h"
#include "backend/supabase/supabase_table.h"

// The backend table "tag": The user's tags ("user_id" is written and filtered on, not read).

#define VORLUNE_TAG_COLUMNS(COLUMN, CHECK) \
    COLUMN(id, "id", Int, Required)      \
    COLUMN(name, "name", Text, Required) \
    /* end */

class TagTable;

class TagRow final : public SupabaseDataRow
{
public:
    using SupabaseDataRow::SupabaseDataRow;
    TagTable table() const;
    QString tableName() const override;
    VORLUNE_ROW_COLUMNS(VORLUNE_TAG_COLUMNS)
};

class TagTable final : public SupabaseTable<TagRow>
{
public:
    QString tableName() const override { return QStringLiteral("tag"); }
    QStringList stableOrder() const override { return {QStringLiteral("id")}; }
};

inline TagTable TagRow::table() const { return {}; }
inline QString TagRow::tableName() const { return table().tableName(); }
