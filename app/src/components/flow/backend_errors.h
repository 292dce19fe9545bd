#pragma once

// No failure of the backend is silent, and none is shown in the backend's words:
// it is English, technical and may carry another account's text. A flow keeps a
// failed answer's error in its end; the screen's tell function hands it to
// showBackendError (or showBackendFailure), which shows the error snack bar with
// our own text (English or Polish). Where the user is told, and the coroutine
// rules, are in tessaro/widgets/async_action.h. In a flow (the request built in
// a plain function, kept in a named local):
//
//   auto reading = queryBook(id);               // returns BookTable().queryRows(...)
//   const auto rows = co_await std::move(reading);
//   if (page.gone()) co_return Load{LoadEnd::Gone};
//   if (!rows) co_return Load{LoadEnd::Failed, rows.error()};
//
//   auto renaming = renameBook(id, name);       // returns BookTable().update(...)
//   const auto changed = co_await std::move(renaming);
//   // no "gone" after a write: its end is told also when the page has gone
//   if (!changed) co_return Save{SaveEnd::Failed, changed.error()};
//   if (changed->isEmpty()) co_return Save{SaveEnd::NotChanged};
//
// and in the tell function: `showBackendError(*save.error, BackendOperation::Write)`,
// `showBackendFailure(BackendFailure::NothingChanged, BackendOperation::Write)`.
// The checks at the end of this file (readSucceeded and the like) show the snack
// bar themselves: they are for tell functions and for code that is no flow.

#include <supabase/result.h>

#include <QList>
#include <QString>

// What the user is told a failure was.
enum class BackendFailure {
    NoConnection,    // no answer at all
    OutcomeUnknown,  // the request went out but its answer was lost: a write may have been stored
    Duplicate,       // 23505: a row with the same unique value exists (a duplicate name)
    StillReferenced, // 23503: a move to a row that is gone, or a removal of a row still in use
    MissingRight,    // 42501 and other refusals of row-level security: not this account's to change
    TooLong,         // 23514 of a "..._length" limit: a text longer than a column takes
    NothingChanged,  // an update or delete matched no row: gone, or not this account's to change
    Refused,         // any other refusal
};

// What the failed call did; it picks the wording.
enum class BackendOperation { Read, Write, Remove };

BackendFailure classifyBackendError(const supabase::Error &error);
// Our own text for the failure, in the current language.
QString backendFailureText(BackendFailure failure, BackendOperation operation);
// A screen's own lead ("The tag was not removed"), then what the failure was in
// our words; a plain refusal adds nothing. The backend's own text goes to the
// log only.
QString failureWithLead(const QString &lead, const supabase::Error &error, BackendOperation operation);
// Shows the error snack bar for the failure.
void showBackendFailure(BackendFailure failure, BackendOperation operation);
void showBackendError(const supabase::Error &error, BackendOperation operation);

// true when the call succeeded; otherwise shows the error snack bar, false.
template <typename T>
bool readSucceeded(const supabase::Result<T> &result)
{
    if (result)
        return true;
    showBackendError(result.error(), BackendOperation::Read);
    return false;
}

template <typename T>
bool writeSucceeded(const supabase::Result<T> &result, BackendOperation operation = BackendOperation::Write)
{
    if (result)
        return true;
    showBackendError(result.error(), operation);
    return false;
}

// For updates and deletes, which answer with the rows they changed: a failure or
// an empty answer (nothing changed) shows the error snack bar and is false.
template <typename Row>
bool changedRows(const supabase::Result<QList<Row>> &result,
                 BackendOperation operation = BackendOperation::Write)
{
    if (!writeSucceeded(result, operation))
        return false;
    if (!result->isEmpty())
        return true;
    showBackendFailure(BackendFailure::NothingChanged, operation);
    return false;
}
