#pragma once

#include "components/frame/form_page.h"
#include "contact_import_page/contact_import_page_model.h"
#include "tessaro/widgets/tessaro_drop_down.h"

#include <memory>

class QFrame;
class QLabel;
class TessaroIconButton;
class TzButtonWidget;
class TzSpinner;
class TzSwitch;
class TzTextField;

// The contact-import screen ("contactImportPage", "/contact/import"): the file
// check through the import endpoint, the book and group choice, and Import. Its
// opening read is the user's books; its main button's end is the press's.
class ContactImportPageWidget : public FormPageOf<ImportPress>
{
    Q_OBJECT
public:
    explicit ContactImportPageWidget(QWidget *parent = nullptr);
    ~ContactImportPageWidget() override;

    ContactImportPageModel *model() const { return m_model.get(); }
    QLabel *instructionLabel() const { return m_instruction; }
    TzTextField *fileNameField() const { return m_fileName; }
    TessaroIconButton *pickButton() const { return m_pick; }
    TzSpinner *bookSpinner() const { return m_bookSpinner; }
    TessaroDropDown<qint64> *bookDropDown() const { return m_book; }
    TzSwitch *assignGroupSwitch() const { return m_assignGroup; }
    TessaroDropDown<qint64> *groupDropDown() const { return m_group; }
    TzButtonWidget *importButton() const { return saveButton(); }

    // Show what the model holds now.
    void showBooks();
    void showGroups();
    void showAcceptedFile();

    // The last outcomes, for tests: the last check, and the last press's run.
    std::optional<FileCheckEnd> lastCheck() const { return m_lastCheck; }
    std::optional<ImportRunResult> lastRun() const;

Q_SIGNALS:
    void groupsLoaded();
    void fileChecked();

private:
    void build();
    void refresh();
    void startBooksLoad();
    void startGroupsLoad(bool afterBookChange);
    void onBookChanged(const std::optional<qint64> &value);
    void onAssignGroupChanged(bool on);
    // Apply the flows' ends.
    void applyBooks(const BooksLoad &load);
    void applyGroups(const GroupsLoad &load, bool afterBookChange);
    void applyCheck(const FileCheck &check);
    ImportDraft startPress();
    ImportPress applyPress(const ImportPress &press);
    TessaroDropDownOptions dropDownLook(const QString &hint, const QString &searchHint) const;

    std::unique_ptr<ContactImportPageModel> m_model;
    QLabel *m_instruction = nullptr;
    QFrame *m_fileBox = nullptr;
    TzTextField *m_fileName = nullptr;
    TessaroIconButton *m_pick = nullptr;
    QLabel *m_bookLabel = nullptr;
    TzSpinner *m_bookSpinner = nullptr;
    TessaroDropDown<qint64> *m_book = nullptr;
    TzSwitch *m_assignGroup = nullptr;
    TessaroDropDown<qint64> *m_group = nullptr;
    std::optional<FileCheckEnd> m_lastCheck;
};
