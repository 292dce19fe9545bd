#pragma once

#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// How an import run ended.
enum class ImportRunOutcome {
    NoBook,       // no book chosen: nothing happened
    BadItem,      // an item failed its check: a notice named it; nothing was stored
    QueryFailed,  // the duplicate query failed: an error snack bar said so; nothing was stored
    WriteFailed,  // the write was refused: an error snack bar said so; nothing was stored
    Imported,     // the chosen contacts were stored (maybe none); the count was shown
    Left,         // the page was left during the run; nothing further was written
};

struct ImportRunResult
{
    ImportRunOutcome outcome = ImportRunOutcome::NoBook;
    qint64 added = 0;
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
// transaction, and on success opens the contact list with the count. All or
// nothing: a bad item, a failed query or a refused write stores nothing. After
// every wait the run stops when page is gone.
QCoro::Task<ImportRunResult> runImport(ImportRunRequest request, QPointer<QObject> page);
