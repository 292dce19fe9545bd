/*
 * Declares the typed row and table for book_list_view in the same pattern as the book table. Every
 * column here is nullable, so each value may come back empty. has_contacts and has_groups are the
 * derived flags, with no column of that name in book. Reads are ordered by id.
 */
#pragma once

#include "backend/supabase/supabase_data_row.h"
#include "backend/supabase/supabase_table.h"

// The backend view "book_list_view": Books with two derived flags (filtered on "user_id", "shared", "share_user_domain").

#define VORLUNE_BOOK_LIST_VIEW_COLUMNS(COLUMN, CHECK) \
    COLUMN(id, "id", Int, Nullable)                     \
    COLUMN(name, "name", Text, Nullable)                \
    COLUMN(password, "password", Text, Nullable)        \
    COLUMN(defaultField, "default", Bool, Nullable)     \
    COLUMN(hasContacts, "has_contacts", Bool, Nullable) \
    COLUMN(hasGroups, "has_groups", Bool, Nullable)     \
    /* end */

class BookListViewTable;

class BookListViewRow final : public SupabaseDataRow
{
public:
    using SupabaseDataRow::SupabaseDataRow;
    BookListViewTable table() const;
    QString tableName() const override;
    VORLUNE_ROW_COLUMNS(VORLUNE_BOOK_LIST_VIEW_COLUMNS)
};

class BookListViewTable final : public SupabaseTable<BookListViewRow>
{
public:
    QString tableName() const override { return QStringLiteral("book_list_view"); }
    QStringList stableOrder() const override { return {QStringLiteral("id")}; }
};

inline BookListViewTable BookListViewRow::table() const { return {}; }
inline QString BookListViewRow::tableName() const { return table().tableName(); }
