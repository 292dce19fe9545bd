/*
 * Maps the view "tag_contact_list_view" to rows with one optional name getter; its column list
 * also yields the columnSpecs() that validate() checks.
 */
#pragma once

#include "backend/supabase/supabase_data_row.h"
#include "backend/supabase/supabase_table.h"

// The backend view "tag_contact_list_view": The tags of a contact with their names (filtered on "contact_id").

#define VORLUNE_TAG_CONTACT_LIST_VIEW_COLUMNS(COLUMN, CHECK) \
    COLUMN(name, "name", Text, Nullable) \
    /* end */

class TagContactListViewTable;

class TagContactListViewRow final : public SupabaseDataRow
{
public:
    using SupabaseDataRow::SupabaseDataRow;
    TagContactListViewTable table() const;
    QString tableName() const override;
    VORLUNE_ROW_COLUMNS(VORLUNE_TAG_CONTACT_LIST_VIEW_COLUMNS)
};

class TagContactListViewTable final : public SupabaseTable<TagContactListViewRow>
{
public:
    QString tableName() const override { return QStringLiteral("tag_contact_list_view"); }
    // Ordering uses the pair "tag_id", "contact_id", in that order; neither has a getter here, so
    // reading them goes through getField by name.
    QStringList stableOrder() const override { return {QStringLiteral("tag_id"), QStringLiteral("contact_id")}; }
};

inline TagContactListViewTable TagContactListViewRow::table() const { return {}; }
inline QString TagContactListViewRow::tableName() const { return table().tableName(); }
