#pragma once

#include "tessaro/widgets/async_action.h"

#include <QJsonArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// How an import run ended.
enum class ImportRunOutcome {
    NoBook,       // no book chosen: nothing happened
    BadItem,      // an item failed its check: a notice named it; nothing was stored
    QueryFailed,  // the duplicate query failed; nothing was stored
    WriteFailed,  // the write was refused or failed; nothing was stored (or maybe all: unknown)
    Imported,     // the chosen contacts were stored (maybe none)
    Left,         // the page was left during the run; nothing further was written
};

struct ImportRunResult
{
    ImportRunOutcome outcome = ImportRunOutcome::NoBook;
    qint64 added = 0;
    QString failureText;  // QueryFailed, WriteFailed: the error snack bar's text
    bool mayBeStored = false;  // WriteFailed: the write's answer was lost, it may have stored everything
};

// What a run works on, taken when it starts: later checks of another file do
// not change it.
struct ImportRunRequest
{
    QJsonArray items;  // the "data" of the last accepted file
    std::optional<qint64> bookId;
    std::optional<qint64> groupId;  // only while "Assign to group" is on
    QString avatarUrl;              // the picture every imported contact gets
};

// The import run: checks every item, asks one duplicate query for the whole
// file, asks about each connection ID the user has already (or that an earlier
// chosen item of the file brings), then stores every chosen contact in one
// transaction. All or nothing: a bad item, a failed query or a refused write
// stores nothing. After every wait the run stops when the page is gone.
QCoro::Task<ImportRunResult> runImport(PageGuard page, ImportRunRequest request);

// Tells the user how a run ended: the count and the contact list after an import,
// the error snack bar after a failure; nothing else (a bad item's notice was the
// run's own). A stored import, and one that may have been stored, is noted: the
// lists read again.
void tellImportEnd(const ImportRunResult &result);
