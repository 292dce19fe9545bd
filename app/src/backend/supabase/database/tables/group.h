/*
 * Maps the backend table "group" to typed rows: the column list expands inside GroupRow into one
 * getter per column plus the columnSpecs() that validate() checks, and GroupTable supplies the
 * table name and the ordering column. The four Required getters return plain values, falling back
 * to 0, empty text or false with the failure recorded; description returns an optional.
 */
#pragma once

#include "backend/supabase/supabase_data_row.h"
#include "backend/supabase/supabase_table.h"

// The backend table "group": Groups within a book.

#define VORLUNE_GROUP_COLUMNS(COLUMN, CHECK) \
    COLUMN(id, "id", Int, Required)                    \
    COLUMN(name, "name", Text, Required)               \
    COLUMN(description, "description", Text, Nullable) \
    COLUMN(bookId, "book_id", Int, Required)           \
    COLUMN(active, "active", Bool, Required)           \
    /* end */

class GroupTable;

class GroupRow final : public SupabaseDataRow
{
public:
    using SupabaseDataRow::SupabaseDataRow;
    GroupTable table() const;
    QString tableName() const override;
    VORLUNE_ROW_COLUMNS(VORLUNE_GROUP_COLUMNS)
};

class GroupTable final : public SupabaseTable<GroupRow>
{
public:
    QString tableName() const override { return QStringLiteral("group"); }
    QStringList stableOrder() const override { return {QStringLiteral("id")}; }
};

inline GroupTable GroupRow::table() const { return {}; }
inline QString GroupRow::tableName() const { return table().tableName(); }
