#pragma once

#include <supabase/result.h>

#include <qcoro/qcorotask.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The backend's SQL functions, called through rpc: one typed call each, beside
// the typed tables, so that the functions' names and argument names are spelled
// here alone. Each answer is decoded into the value its callers use; an answer of
// the wrong shape is an error, never a guessed value.
namespace sqlfunctions {

// insert_contact_with_tags(contact, tag_ids): the contact row and its tags in one
// transaction; the new contact's id.
QCoro::Task<supabase::Result<qint64>> insertContactWithTags(QJsonObject contact, QList<qint64> tagIds);

// update_contact_changes(contact_id, fields, tags_added, tags_removed): the
// columns named in fields and the caller's links named, in one transaction.
// false when no row matched (then nothing was written).
QCoro::Task<supabase::Result<bool>> updateContactChanges(qint64 contactId, QJsonObject fields, QList<qint64> tagsAdded,
                                                         QList<qint64> tagsRemoved);

// save_book(book_id, fields): inserts (no id) or updates the book; the stored
// book's id. The backend's own refusals (a taken name, a missing book) come back
// as errors for the caller to tell apart.
QCoro::Task<supabase::Result<qint64>> saveBook(std::optional<qint64> bookId, QJsonObject fields);

// import_contacts(p_book_id, p_group_id, p_avatar_url, p_contacts): every row in
// one transaction; how many were stored.
QCoro::Task<supabase::Result<qint64>> importContacts(qint64 bookId, std::optional<qint64> groupId, QString avatarUrl,
                                                     QJsonArray contacts);

// verify_book_password(book_id, password): whether the typed password opens the
// shared book (the check unlocks it for this session).
QCoro::Task<supabase::Result<bool>> verifyBookPassword(qint64 bookId, QString password);

// book_unlocked(book_id): whether this session's unlock of the book still holds.
QCoro::Task<supabase::Result<bool>> bookUnlocked(qint64 bookId);

// account_id_by_email(email): the account's id, or "" when no account has it.
QCoro::Task<supabase::Result<QString>> accountIdByEmail(QString email);

}  // namespace sqlfunctions
