#pragma once

#include "book_perms_page/book_perms_page_model.h"
#include "components/frame/form_page.h"

#include <memory>
#include <optional>

class QLabel;
class TzSwitch;
class TzTextField;

// The share-permissions screen ("bookPermsPage", "/book/perms") for the book in
// TzAppState.bookID: with TzAppState.shareUserID empty it gives a new account
// access (typed by its e-mail address), otherwise it changes that account's
// three rights, its address shown read-only. lastSaveEnd() is none while no
// Save has ended, or when a Save stopped before sending anything.
class BookPermsPageWidget : public FormPageOf<PermsSaveEnd>
{
    Q_OBJECT
public:
    explicit BookPermsPageWidget(QWidget *parent = nullptr);
    ~BookPermsPageWidget() override;

    BookPermsPageModel *model() const { return m_model.get(); }
    TzTextField *emailField() const { return m_model->userEmailField; }
    TzSwitch *addSwitch() const { return m_add; }
    TzSwitch *editSwitch() const { return m_edit; }
    TzSwitch *removeSwitch() const { return m_remove; }
    // Edit mode: TzAppState.shareUserID names the account (read at every use).
    static bool editMode();

    // Shows a share as the opening does (the screenshot tool uses it directly).
    void showShare(const QList<BookShareListViewRow> &rows);
    // Whether the last opening read failed (a Save then reads it again).
    bool openingFailed() const { return m_loadFailed; }

private:
    void build();
    void refresh();
    void applyRights();
    void startLoad();
    void applyLoad(const PermsLoadResult &result);
    QCoro::Task<std::optional<PermsSaveResult>> startSave();
    std::optional<PermsSaveEnd> applySave(const std::optional<PermsSaveResult> &result);

    std::unique_ptr<BookPermsPageModel> m_model;
    QLabel *m_caption = nullptr;
    TzSwitch *m_add = nullptr;
    TzSwitch *m_edit = nullptr;
    TzSwitch *m_remove = nullptr;
    bool m_loadFailed = false;
};
