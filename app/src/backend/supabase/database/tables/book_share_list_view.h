/*
 * Declares the typed row and table for book_share_list_view, which puts each share beside its
 * book's id, name and password and the account's id and email. userId is text, the same form
 * accountIdByEmail returns. Every column is nullable here.
 */
#pragma once

#include "backend/supabase/supabase_data_row.h"
#include "backend/supabase/supabase_table.h"

// The backend view "book_share_list_view": The shares of books, with the book's and the account's details.

#define VORLUNE_BOOK_SHARE_LIST_VIEW_COLUMNS(COLUMN, CHECK) \
    COLUMN(bookId, "book_id", Int, Nullable)                \
    COLUMN(bookName, "book_name", Text, Nullable)           \
    COLUMN(userId, "user_id", Text, Nullable)               \
    COLUMN(email, "email", Text, Nullable)                  \
    COLUMN(password, "password", Text, Nullable)            \
    COLUMN(contactAdd, "contact_add", Bool, Nullable)       \
    COLUMN(contactEdit, "contact_edit", Bool, Nullable)     \
    COLUMN(contactRemove, "contact_remove", Bool, Nullable) \
    /* end */

class BookShareListViewTable;

class BookShareListViewRow final : public SupabaseDataRow
{
public:
    using SupabaseDataRow::SupabaseDataRow;
    BookShareListViewTable table() const;
    QString tableName() const override;
    VORLUNE_ROW_COLUMNS(VORLUNE_BOOK_SHARE_LIST_VIEW_COLUMNS)
};

class BookShareListViewTable final : public SupabaseTable<BookShareListViewRow>
{
public:
    QString tableName() const override { return QStringLiteral("book_share_list_view"); }
    // A share is one book with one account, so book_id and user_id together give the shares of a
    // single book a fixed order.
    QStringList stableOrder() const override { return {QStringLiteral("book_id"), QStringLiteral("user_id")}; }
};

inline BookShareListViewTable BookShareListViewRow::table() const { return {}; }
inline QString BookShareListViewRow::tableName() const { return table().tableName(); }
