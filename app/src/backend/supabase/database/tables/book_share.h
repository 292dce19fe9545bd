#pragma once

#include "backend/supabase/supabase_data_row.h"
#include "backend/supabase/supabase_table.h"

// The backend table "book_share": One row per book shared with one named account, with that account's rights
// ("book_id" and "user_id" are written and filtered on, not read back).

#define VORLUNE_BOOK_SHARE_COLUMNS(COLUMN, CHECK) \
    COLUMN(contactAdd, "contact_add", Bool, Required)       \
    COLUMN(contactEdit, "contact_edit", Bool, Required)     \
    COLUMN(contactRemove, "contact_remove", Bool, Required) \
    /* end */

class BookShareTable;

class BookShareRow final : public SupabaseDataRow
{
public:
    using SupabaseDataRow::SupabaseDataRow;
    BookShareTable table() const;
    QString tableName() const override;
    VORLUNE_ROW_COLUMNS(VORLUNE_BOOK_SHARE_COLUMNS)
};

class BookShareTable final : public SupabaseTable<BookShareRow>
{
public:
    QString tableName() const override { return QStringLiteral("book_share"); }
    QStringList stableOrder() const override { return {QStringLiteral("book_id"), QStringLiteral("user_id")}; }
};

inline BookShareTable BookShareRow::table() const { return {}; }
inline QString BookShareRow::tableName() const { return table().tableName(); }
