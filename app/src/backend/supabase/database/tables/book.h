/*
 * Declares the typed row and table for the book table. The column list gives each column's member
 * name, backend name, type and nullability, and VORLUNE_ROW_COLUMNS inside the row expands it. The
 * "default" column is named defaultField because default is a C++ keyword. The row finds its table
 * name through a default-constructed BookTable, and reads are ordered by id.
 */
#pragma once

#include "backend/supabase/supabase_data_row.h"
#include "backend/supabase/supabase_table.h"

// The backend table "book": One row per book; each user owns books, at most one of them the default book.

#define VORLUNE_BOOK_COLUMNS(COLUMN, CHECK) \
    COLUMN(id, "id", Int, Required)                                    \
    COLUMN(name, "name", Text, Required)                               \
    COLUMN(description, "description", Text, Nullable)                 \
    COLUMN(password, "password", Text, Nullable)                       \
    COLUMN(defaultField, "default", Bool, Required)                    \
    COLUMN(shared, "shared", Bool, Required)                           \
    COLUMN(active, "active", Bool, Required)                           \
    COLUMN(shareUserDomain, "share_user_domain", Text, Nullable)       \
    COLUMN(shareContactAdd, "share_contact_add", Bool, Required)       \
    COLUMN(shareContactEdit, "share_contact_edit", Bool, Required)     \
    COLUMN(shareContactRemove, "share_contact_remove", Bool, Required) \
    /* end */

class BookTable;

class BookRow final : public SupabaseDataRow
{
public:
    using SupabaseDataRow::SupabaseDataRow;
    BookTable table() const;
    QString tableName() const override;
    VORLUNE_ROW_COLUMNS(VORLUNE_BOOK_COLUMNS)
};

class BookTable final : public SupabaseTable<BookRow>
{
public:
    QString tableName() const override { return QStringLiteral("book"); }
    QStringList stableOrder() const override { return {QStringLiteral("id")}; }
};

// BookTable is built fresh on every call; it declares no fields, so each copy answers with the
// same name and order.
inline BookTable BookRow::table() const { return {}; }
inline QString BookRow::tableName() const { return table().tableName(); }
