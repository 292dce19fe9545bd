#pragma once

#include "tessaro/widgets/async_action.h"

#include <QDialog>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class BookPasswordModel;
struct BookUnlockResult;
class QLabel;
class TzButtonWidget;
class TzTextField;

// The prompt for the password of a shared book (TzAppState.passwordBookID). A
// correct password opens the book in the contact list; a wrong one turns the title
// into an error line and leaves the prompt open.
class BookPasswordWidget : public QWidget
{
    Q_OBJECT

public:
    explicit BookPasswordWidget(QWidget *parent = nullptr);
    ~BookPasswordWidget() override;

    BookPasswordModel &model() const { return *m_model; }
    QLabel *titleLabel() const { return m_title; }
    TzTextField *passwordField() const { return m_field; }
    TzButtonWidget *okButton() const { return m_ok; }
    TzButtonWidget *cancelButton() const { return m_cancel; }

    // Shows how a check of the typed password ended.
    void applyUnlock(const BookUnlockResult &result);

Q_SIGNALS:
    // The book was unlocked and selected; the contact list has been pushed.
    void unlocked();
    void cancelled();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QCoro::Task<void> checkTypedPassword();
    void refresh();

    std::unique_ptr<BookPasswordModel> m_model;
    QLabel *m_title = nullptr;
    TzTextField *m_field = nullptr;
    TzButtonWidget *m_cancel = nullptr;
    TzButtonWidget *m_ok = nullptr;
};

// The prompt laid over a window: a dimmed barrier that closes it when tapped, and
// the prompt centred on it.
class BookPasswordDialog : public QDialog
{
    Q_OBJECT

public:
    explicit BookPasswordDialog(QWidget *window);
    BookPasswordWidget *prompt() const { return m_prompt; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    BookPasswordWidget *m_prompt = nullptr;
};

enum class BookPasswordEnd {
    Unlocked,   // the right password: the book is selected, the contact list pushed
    Cancelled,  // closed without unlocking
    Gone,       // the page that asked went meanwhile
};

// Shows the prompt for the book in TzAppState.passwordBookID over the window that
// holds the page; ends once the prompt is closed.
QCoro::Task<BookPasswordEnd> showBookPasswordDialog(PageGuard page);
