#pragma once

#include "contact_import_page/contact_import_page_model.h"
#include "tessaro/widgets/tessaro_drop_down.h"

#include <QWidget>

#include <memory>

class EditPageFrame;
class QFrame;
class QLabel;
class TessaroIconButton;
class TzButtonWidget;
class TzSpinner;
class TzSwitch;
class TzTextField;

// The contact-import screen ("contactImportPage", "/contact/import"): the file
// check through the import endpoint, the book and group choice, and Import.
class ContactImportPageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ContactImportPageWidget(QWidget *parent = nullptr);
    ~ContactImportPageWidget() override;

    ContactImportPageModel *model() const { return m_model.get(); }
    EditPageFrame *frame() const { return m_frame; }
    QLabel *instructionLabel() const { return m_instruction; }
    TzTextField *fileNameField() const { return m_fileName; }
    TessaroIconButton *pickButton() const { return m_pick; }
    TzSpinner *bookSpinner() const { return m_bookSpinner; }
    TessaroDropDown<qint64> *bookDropDown() const { return m_book; }
    TzSwitch *assignGroupSwitch() const { return m_assignGroup; }
    TessaroDropDown<qint64> *groupDropDown() const { return m_group; }
    TzButtonWidget *importButton() const;

    // What the flows call after they changed the model.
    bool validateForm();
    void showBooks();
    void showGroups();
    void showAcceptedFile();
    void importFinished(const ImportRunResult &result);

    // The last outcomes, for tests.
    std::optional<FileCheckEnd> lastCheck() const { return m_lastCheck; }
    std::optional<ImportRunResult> lastRun() const { return m_lastRun; }

Q_SIGNALS:
    void booksLoaded();
    void groupsLoaded();
    void fileChecked();
    void importEnded();

private:
    void build();
    void refresh();
    void startBooksLoad();
    void startGroupsLoad(bool afterBookChange);
    void onBookChanged(const std::optional<qint64> &value);
    void onAssignGroupChanged(bool on);
    TessaroDropDownOptions dropDownLook(const QString &hint, const QString &searchHint) const;

    std::unique_ptr<ContactImportPageModel> m_model;
    EditPageFrame *m_frame = nullptr;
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
    std::optional<ImportRunResult> m_lastRun;
};
