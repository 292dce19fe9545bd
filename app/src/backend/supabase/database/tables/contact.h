/*
 * Declares the typed row and table for the contact table in the shared column-list pattern. Each
 * contact has a required cid, alias and book, and an optional group. id goes through CHECK rather
 * than COLUMN, so unlike the other columns it gets no member name in this list. Reads are ordered
 * by id.
 */
#pragma once

#include "backend/supabase/supabase_data_row.h"
#include "backend/supabase/supabase_table.h"

// The backend table "contact": One row per contact, in a book and optionally in a group of that book
// ("id" is read with getField<qint64>).

#define VORLUNE_CONTACT_COLUMNS(COLUMN, CHECK) \
    CHECK("id", Int, Required)                         \
    COLUMN(cid, "cid", Int, Required)                  \
    COLUMN(alias, "alias", Text, Required)             \
    COLUMN(bookId, "book_id", Int, Required)           \
    COLUMN(groupId, "group_id", Int, Nullable)         \
    COLUMN(description, "description", Text, Nullable) \
    COLUMN(email, "email", Text, Nullable)             \
    COLUMN(phone, "phone", Text, Nullable)             \
    COLUMN(person, "person", Text, Nullable)           \
    COLUMN(company, "company", Text, Nullable)         \
    COLUMN(active, "active", Bool, Required)           \
    COLUMN(favourite, "favourite", Bool, Required)     \
    COLUMN(hidden, "hidden", Bool, Required)           \
    COLUMN(avatarUrl, "avatar_url", Text, Nullable)    \
    /* end */

class ContactTable;

class ContactRow final : public SupabaseDataRow
{
public:
    using SupabaseDataRow::SupabaseDataRow;
    ContactTable table() const;
    QString tableName() const override;
    VORLUNE_ROW_COLUMNS(VORLUNE_CONTACT_COLUMNS)
};

class ContactTable final : public SupabaseTable<ContactRow>
{
public:
    QString tableName() const override { return QStringLiteral("contact"); }
    QStringList stableOrder() const override { return {QStringLiteral("id")}; }
};

inline ContactTable ContactRow::table() const { return {}; }
inline QString ContactRow::tableName() const { return table().tableName(); }
