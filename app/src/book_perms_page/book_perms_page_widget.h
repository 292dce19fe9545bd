#pragma once

#include "book_perms_page/book_perms_page_model.h"

#include <QWidget>

#include <memory>
#include <optional>

class EditPageFrame;
class QLabel;
class TzSwitch;
class TzTextField;

// The share-permissions screen ("bookPermsPage", "/book/perms") for the book in
// TzAppState.bookID: with TzAppState.shareUserID empty it gives a new account
// access (typed by its e-mail address), otherwise it changes that account's
// three rights, its address shown read-only.
class BookPermsPageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit BookPermsPageWidget(QWidget *parent = nullptr);
    ~BookPermsPageWidget() override;

    BookPermsPageModel *model() const { return m_model.get(); }
    EditPageFrame *frame() const { return m_frame; }
    TzTextField *emailField() const { return m_model->userEmailField; }
    TzSwitch *addSwitch() const { return m_add; }
    TzSwitch *editSwitch() const { return m_edit; }
    TzSwitch *removeSwitch() const { return m_remove; }
    // Edit mode: TzAppState.shareUserID names the account (read at every use).
    static bool editMode();

    // Shows a share as the opening does (the screenshot tool uses it directly).
    void showShare(const QList<BookShareListViewRow> &rows);
    bool isLoaded() const { return m_loaded; }
    std::optional<PermsSaveEnd> lastSaveEnd() const { return m_lastSaveEnd; }

Q_SIGNALS:
    void loadEnded();
    void saveEnded();

private:
    void build();
    void refresh();
    void applyRights();
    void startLoad();
    static QCoro::Task<bool> awaitShare(QPointer<BookPermsPageWidget> page);
    static QCoro::Task<void> save(QPointer<BookPermsPageWidget> page);

    std::unique_ptr<BookPermsPageModel> m_model;
    EditPageFrame *m_frame = nullptr;
    QLabel *m_caption = nullptr;
    TzSwitch *m_add = nullptr;
    TzSwitch *m_edit = nullptr;
    TzSwitch *m_remove = nullptr;
    bool m_loaded = false;
    bool m_loadFailed = false;
    std::optional<PermsSaveEnd> m_lastSaveEnd;
};
