#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <deque>
#include <memory>
#include <optional>

// One button of a modal dialog and the value the dialog closes with when it is
// pressed (no value for a notice's "Ok").
struct TzDialogButton
{
    QString text;
    std::optional<bool> value;
};

struct TzDialogRequest
{
    QString title;
    QString message;
    QList<TzDialogButton> buttons;
};

class TzButtonWidget;

// The application's modal dialog: a rounded card in the theme's colours with the
// title, the message (both plain text, whatever they contain) and the app's
// buttons, over a dimmed barrier that covers the window. The card is 400 wide,
// less in a window too narrow for that and its margins. A button closes it with
// its value; a click on the barrier outside the card, or Escape, closes it with
// no value. The last button (the one that goes on) is the default: it has the
// focus when the dialog opens, and Enter anywhere in the dialog presses it.
class TzDialog : public QDialog
{
    Q_OBJECT
public:
    TzDialog(const TzDialogRequest &request, QWidget *parent = nullptr);
    std::optional<bool> value() const { return m_value; }
    QRect cardRect() const;
    const QList<TzButtonWidget *> &buttons() const { return m_buttons; }
    TzButtonWidget *defaultButton() const { return m_default; }
    void reject() override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void closeWith(std::optional<bool> value);

    QPointer<QWidget> m_host;
    QWidget *m_card = nullptr;
    QList<TzButtonWidget *> m_buttons;
    TzButtonWidget *m_default = nullptr;
    std::optional<bool> m_value;
};

// The window that dialogs and file pickers belong to: the application's main
// window once it is registered (before that, in tests and tools, the first
// visible top-level window). Never the active window: right after another dialog
// closes, or while another application has the focus, there is none, and a
// dialog without a parent blocks nothing and opens in a corner of the screen.
void setDialogHostWindow(QWidget *window);
QWidget *dialogHostWindow();

// Shows modal dialogs. The application uses the widget implementation; tests install
// a ScriptedDialogService that answers from a script and records what was asked.
class DialogService
{
public:
    virtual ~DialogService() = default;
    // Closes with the pressed button's value; no value when dismissed.
    virtual QCoro::Task<std::optional<bool>> show(TzDialogRequest request) = 0;

    static DialogService &instance();
    // Replaces the service (nullptr restores the widget dialogs).
    static void install(std::unique_ptr<DialogService> service);
};

// A question: cancelText closes with false, confirmText with true; a dismissed
// dialog (no value) counts as no, so the result is true only for the confirm button.
QCoro::Task<bool> askQuestion(QString title, QString message, QString cancelText, QString confirmText);
// A notice or refusal with one button (by default "Ok") that closes with no value.
QCoro::Task<> showNotice(QString title, QString message, QString okText = QStringLiteral("Ok"));

// Answers dialogs from a script, in order; with the script used up every dialog
// is dismissed (no value).
class ScriptedDialogService final : public DialogService
{
public:
    void answer(std::optional<bool> value) { m_script.push_back(value); }
    QCoro::Task<std::optional<bool>> show(TzDialogRequest request) override;

    const QList<TzDialogRequest> &asked() const { return m_asked; }
    int remainingAnswers() const { return int(m_script.size()); }

private:
    std::deque<std::optional<bool>> m_script;
    QList<TzDialogRequest> m_asked;
};

// Installs a ScriptedDialogService for one test scope and returns to the real
// dialogs when the scope ends.
class ScopedScriptedDialogs
{
public:
    ScopedScriptedDialogs();
    ~ScopedScriptedDialogs();
    ScriptedDialogService &service() { return *m_service; }

private:
    ScriptedDialogService *m_service;
};
