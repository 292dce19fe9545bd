#pragma once

#include "backend/supabase/supabase_data_row.h"
#include "backend/supabase/supabase_table.h"

// The backend table "tag_contact": Which tags a contact carries; inserted and removed by "contact_id", never read.

class TagContactTable;

class TagContactRow final : public SupabaseDataRow
{
public:
    using SupabaseDataRow::SupabaseDataRow;
    TagContactTable table() const;
    QString tableName() const override;
};

class TagContactTable final : public SupabaseTable<TagContactRow>
{
public:
    QString tableName() const override { return QStringLiteral("tag_contact"); }
    QStringList stableOrder() const override { return {QStringLiteral("tag_id"), QStringLiteral("contact_id")}; }
};

inline TagContactTable TagContactRow::table() const { return {}; }
inline QString TagContactRow::tableName() const { return table().tableName(); }
