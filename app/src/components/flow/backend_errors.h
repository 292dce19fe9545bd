#pragma once

// No failure of the backend is silent: a screen hands every answer of a read or a
// write to one of the checks below, which shows the error snack bar with our own
// text (English or Polish) when the answer is a failure, and tells the flow
// whether to go on:
//
//   const auto rows = co_await BookTable().queryRows(byId(id));
//   if (!page) co_return Outcome::Gone;
//   if (!readSucceeded(rows)) co_return Outcome::Failed;
//
//   const auto changed = co_await BookTable().update(data, byId(id));
//   if (!page) co_return Outcome::Gone;
//   if (!changedRows(changed)) co_return Outcome::Refused;   // an error, or no row changed
//
// The backend's own message is never shown: it is English, technical and may
// carry another account's text.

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
