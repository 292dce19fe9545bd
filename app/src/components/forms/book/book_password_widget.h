#pragma once

#include <QDialog>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class BookPasswordModel;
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

Q_SIGNALS:
    // The book was unlocked and selected; the contact list has been pushed.
    void unlocked();
    void cancelled();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QCoro::Task<void> onOk();
    void refresh();

    // Shared so that a check still running when the prompt closes finds its model.
    std::shared_ptr<BookPasswordModel> m_model;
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

// Shows the prompt over the window that holds anchor and returns once it is closed.
QCoro::Task<void> showBookPasswordDialog(QWidget *anchor);
