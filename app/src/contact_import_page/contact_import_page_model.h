#pragma once

#include "backend/api_requests/api_manager.h"
#include "backend/api_requests/uploaded_file.h"
#include "backend/supabase/database/tables/book.h"
#include "backend/supabase/database/tables/group.h"
#include "contact_import_page/contact_import_run.h"
#include "tessaro/model/tessaro_model.h"
#include "tessaro/widgets/async_action.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// The last file the endpoint accepted: what Import imports.
struct AcceptedImportFile
{
    QString filename;
    QJsonArray items;
};

enum class FileCheckEnd {
    Ignored,     // an import was running: the pick button does nothing then
    NoFile,      // nothing picked now or before: nothing sent
    Empty,       // the picked file is empty: said so; nothing sent
    Unreadable,  // the picked file could not be taken: "Failed to upload data"
    Accepted,    // the count and the file name are shown
    Rejected,    // the endpoint's message was shown
    Failed,      // the error dialog was shown
    Gone,
};
enum class BooksLoadEnd { Loaded, Failed, Gone };
enum class GroupsLoadEnd { Loaded, Failed, Outdated, Gone };
enum class ImportPressEnd { Invalid, NoBook, Finished, Gone };

// What the pick button's check works on, taken at the press.
struct FileCheckDraft
{
    bool importRunning = false;
    TzUploadedFile held;  // the file checked before: a cancelled pick sends it again
};

// How a check ended, and what the screen takes from it.
struct FileCheck
{
    FileCheckEnd end = FileCheckEnd::Gone;
    bool newPick = false;                        // a file was picked now (no cancel)
    std::optional<TzUploadedFile> held;          // the picked file, held from now on
    std::optional<ApiCallResponse> response;     // the endpoint's answer, whatever it was
    std::optional<AcceptedImportFile> accepted;  // Accepted: what Import imports now
};

// The user's own books (none after a failed read).
struct BooksLoad
{
    BooksLoadEnd end = BooksLoadEnd::Gone;
    QList<BookRow> rows;
    std::optional<supabase::Error> error;  // for Failed
};

// The groups of the book that was chosen when the read started.
struct GroupsLoad
{
    GroupsLoadEnd end = GroupsLoadEnd::Gone;
    std::optional<qint64> bookId;
    QList<GroupRow> rows;
    std::optional<supabase::Error> error;  // for Failed
};

// What an Import press works on, taken at the press.
struct ImportDraft
{
    bool formValid = false;
    ImportRunRequest request;
    // Whether the press goes as far as the run (the pick button waits meanwhile).
    bool runs() const { return formValid && request.bookId.has_value(); }
};

// How a press ended: NoBook carries the books read again, Finished the run's end.
struct ImportPress
{
    ImportPressEnd end = ImportPressEnd::Gone;
    std::optional<BooksLoad> books;
    std::optional<ImportRunResult> run;
};

// Everything the import screen holds. Only an accepted check replaces
// acceptedFile, the file name and the instruction; a rejected or failed one
// leaves them, so that Import always imports what the screen shows.
class ContactImportPageModel final : public TessaroModel
{
public:
    QList<qint64> groupIds;
    QStringList groupNames;
    QString instructionText = QString::fromUtf8("Wybierz plik z kontaktami w formacie CSV");
    ModelValidator fileNameTextControllerValidator;
    // The picked file, held for checking; a cancelled pick sends it again.
    TzUploadedFile uploadedLocalFile;
    // The endpoint's answer to the last check, whatever it was.
    std::optional<ApiCallResponse> importResponse;
    std::optional<AcceptedImportFile> acceptedFile;

    std::optional<QList<BookRow>> bookRows;  // none until the first answer
    std::optional<qint64> bookDropDownValue;
    std::unique_ptr<FormFieldController<qint64>> bookDropDownValueController;
    std::optional<QList<GroupRow>> bookChangeGroupRows;  // read after a change of book
    bool assignGroupSwitchValue = false;
    std::optional<QList<GroupRow>> bookGroupRows;  // read when the switch is turned on
    std::optional<qint64> groupDropDownValue;
    std::unique_ptr<FormFieldController<qint64>> groupDropDownValueController;

    bool importRunning = false;

    ContactImportPageModel();
    void initState(QWidget *context) override;

    // "Field is required" for an empty file-name field.
    static std::optional<QString> validateFileName(const QString &text);
    // What a press now works on: the run on the last accepted file, into the
    // chosen book, and the chosen group only while the switch is on.
    ImportDraft importDraft(bool formValid) const;
    // What a press of the pick button works on.
    FileCheckDraft checkDraft() const;
    // Takes what a check brought: a held file, the answer, an accepted file and
    // its instruction. A rejected or failed check leaves the accepted file.
    void takeCheck(const FileCheck &check);
    // Takes the books read; the first is chosen when none is.
    void takeBooks(const BooksLoad &load);
    // Takes the groups read, unless the user chose another book or turned the
    // switch off meanwhile (Outdated).
    GroupsLoadEnd takeGroups(const GroupsLoad &load, bool afterBookChange);
    // Takes a group query's rows as the group chooser's options.
    void setGroups(const QList<GroupRow> &rows);
};

// The flows of the screen (coroutine rules: tessaro/widgets/async_action.h).

// The pick button: pick a file and send it to the endpoint. "Uploading file..."
// shows while it runs; a rejected or failed file is told in a notice.
QCoro::Task<FileCheck> runFileCheck(PageGuard page, FileCheckDraft draft);
// The user's own books for the book chooser.
QCoro::Task<BooksLoad> runBooksLoad(PageGuard page);
// The groups of a book for the group chooser.
QCoro::Task<GroupsLoad> runGroupsLoad(PageGuard page, std::optional<qint64> bookId);
// The Import button: a valid form with a book runs the import (runImport); with
// no book chosen it reads the books again instead.
QCoro::Task<ImportPress> runImportPress(PageGuard page, ImportDraft draft);

// Tells the user how a check ended: "Success!" for a newly picked accepted file,
// the text for an unreadable or an empty one (a notice told the others).
void tellCheckEnd(const FileCheck &check);
// Tells the user how a press ended (also after the page has gone): no book of
// the user's own, or the run's end.
void tellPressEnd(const ImportPress &press);
// The error snack bar of a failed read of the books or of a book's groups.
void tellBooksLoad(const BooksLoad &load);
void tellGroupsLoad(const GroupsLoad &load);

