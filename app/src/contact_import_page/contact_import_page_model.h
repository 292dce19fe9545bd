#pragma once

#include "backend/api_requests/api_manager.h"
#include "backend/supabase/database/tables/book.h"
#include "backend/supabase/database/tables/group.h"
#include "contact_import_page/contact_import_run.h"
#include "tessaro/model/tessaro_model.h"

#include <QJsonArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class ContactImportPageWidget;

// The last file the endpoint accepted: what Import imports.
struct AcceptedImportFile
{
    QString filename;
    QJsonArray items;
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
    // What a run started now works on; the group only while the switch is on.
    ImportRunRequest runRequest() const;
    // Takes a group query's rows as the group chooser's options.
    void setGroups(const QList<GroupRow> &rows);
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

// The pick button: pick a file, send it to the endpoint, show the outcome.
QCoro::Task<FileCheckEnd> runFileCheck(QPointer<ContactImportPageWidget> page);
// The user's own books for the book chooser; the first is chosen when none is.
QCoro::Task<BooksLoadEnd> runBooksLoad(QPointer<ContactImportPageWidget> page);
// The groups of the chosen book for the group chooser. An answer for a book that
// is no longer chosen is dropped (Outdated).
QCoro::Task<GroupsLoadEnd> runGroupsLoad(QPointer<ContactImportPageWidget> page, bool afterBookChange);
// The Import button: validates the form, then runs the import on the last
// accepted file (runImport); the pick button is ignored meanwhile.
QCoro::Task<ImportPressEnd> runImportPress(QPointer<ContactImportPageWidget> page);
