/*
 * Implements the modal dialog and the service that shows it. WidgetDialogService::show builds a
 * TzDialog over the host window, opens it and suspends until finished, then reads the value that
 * closeWith stored; the dialog's result code plays no part. instance() creates the widget service
 * on first use unless a test installed another one. askQuestion and showNotice build requests and
 * go through whichever service is installed, and ScriptedDialogService answers them from a queue
 * instead.
 */
#include "tessaro/ui_host/dialog_service.h"

#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/widgets/keyboard_focus.h"
#include "tessaro/widgets/plain_label.h"
#include "tessaro/widgets/tz_button.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

namespace {
class WidgetDialogService final : public DialogService
{
public:
    QCoro::Task<std::optional<bool>> show(TzDialogRequest request) override;
};

constexpr int kCardWidth = 400;
// The least room kept between the card and the window's sides.
constexpr int kCardMargin = 16;
constexpr int kCardRadius = 16;

TzButtonOptions dialogButtonOptions(const TessaroTheme &theme, bool main)
{
    TzButtonOptions o;
    // The main button has white text on primary; every other button has primaryText on
    // secondaryBackground.
    o.textStyle = theme.bodyMedium().override(QStringLiteral("Manrope"),
                                              {.color = main ? QColor(Qt::white) : theme.primaryText()});
    o.height = 40;
    o.padding = QMargins(20, 0, 20, 0);
    o.color = main ? theme.primary() : theme.secondaryBackground();
    o.borderRadius = 8;
    return o;
}
} // namespace

TzDialog::TzDialog(const TzDialogRequest &request, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("tzDialog"));
    setWindowTitle(request.title);
    setModal(true);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    const TessaroTheme &theme = TessaroTheme::of(parent);

    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("dialogCard"));
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(12);
    if (!request.title.isEmpty()) {
        auto *title = tzPlainLabel(request.title, theme.headlineSmall(), m_card);
        title->setObjectName(QStringLiteral("dialogTitle"));
        title->setWordWrap(true);
        column->addWidget(title);
    }
    auto *message = tzPlainLabel(request.message, theme.bodyMedium(), m_card);
    message->setObjectName(QStringLiteral("dialogMessage"));
    message->setWordWrap(true);
    column->addWidget(message);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    for (int i = 0; i < request.buttons.size(); ++i) {
        // The button is copied so the callback captures its own text and value rather than a
        // reference into the request.
        const TzDialogButton b = request.buttons[i];
        // The last button is the one that goes on (confirm, Ok): drawn in the primary colour.
        const bool main = i == request.buttons.size() - 1;
        // The callback checks the QPointer so that a press arriving after the dialog is destroyed
        // does nothing.
        QPointer<TzDialog> self(this);
        auto *button = new TzButtonWidget(b.text,
                                          [self, b]() -> QCoro::Task<void> {
                                              if (self)
                                                  self->closeWith(b.value);
                                              co_return;
                                          },
                                          dialogButtonOptions(theme, main), {}, m_card);
        button->setObjectName(QStringLiteral("dialogButton%1").arg(i));
        m_buttons.append(button);
        if (main)
            m_default = button;
        buttons->addWidget(button);
    }
    column->addSpacing(4);
    column->addLayout(buttons);

    m_host = parent ? parent->window() : nullptr;
    // The dialog spans the whole host window to act as the barrier; without a host it takes a
    // fixed 640x480 rect.
    setGeometry(m_host ? m_host->geometry() : QRect(0, 0, 640, 480));
    // The barrier covers the window also when the window is moved or resized.
    if (m_host)
        m_host->installEventFilter(this);
}

bool TzDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        setGeometry(m_host->geometry());
    // The base result is returned, so the host still receives its own resize and move events.
    return QDialog::eventFilter(watched, event);
}

void TzDialog::closeWith(std::optional<bool> value)
{
    m_value = value;
    // The value is stored before done(), so anything woken by finished reads it; every outcome
    // finishes with code 0.
    done(0);
}

// QDialog calls reject() for Escape; routing it through closeWith makes Escape close with no
// value.
void TzDialog::reject() { closeWith(std::nullopt); }

QRect TzDialog::cardRect() const { return m_card->geometry(); }

void TzDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // 400 wide, or what a narrower window leaves inside its margins; the texts
    // wrap to the width and the card grows down.
    const int cardWidth = qMax(qMin(kCardWidth, width() - 2 * kCardMargin), m_card->minimumSizeHint().width());
    const int cardHeight =
        m_card->hasHeightForWidth() ? m_card->heightForWidth(cardWidth) : m_card->sizeHint().height();
    const QSize card(cardWidth, cardHeight);
    // The card is centred; for example, a 400x200 card in a 640x480 dialog goes at (120, 140).
    m_card->setGeometry(QRect(QPoint((width() - card.width()) / 2, (height() - card.height()) / 2), card));
}

void TzDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The button that goes on waits for Enter, and shows that it does: the dialog
    // opens as if the keyboard had brought the focus there.
    if (m_default) {
        // This flag makes the focused button draw its focus indicator as if Tab had moved the
        // focus there.
        setAttribute(Qt::WA_KeyboardFocusChange);
        m_default->setFocus(Qt::OtherFocusReason);
    }
}

void TzDialog::keyPressEvent(QKeyEvent *event)
{
    // Enter anywhere in the dialog presses its default button (a focused button
    // takes its own Enter first). A held key that opened the dialog repeats
    // nothing into it. Escape closes it as a tap outside does (reject()).
    if (isEnterKey(event)) {
        if (m_default && !event->isAutoRepeat())
            m_default->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TzDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The dimmed barrier over the window, then the card.
    p.fillRect(rect(), QColor(0, 0, 0, 0x80));
    QPainterPath card;
    card.addRoundedRect(QRectF(m_card->geometry()), kCardRadius, kCardRadius);
    // The card widget paints nothing itself; the dialog draws its rounded background here, under
    // the card's children.
    p.fillPath(card, TessaroTheme::of(this).primaryBackground());
}

void TzDialog::mousePressEvent(QMouseEvent *event)
{
    // A click on the barrier, outside the card, closes the dialog with no value.
    if (!m_card->geometry().contains(event->position().toPoint())) {
        closeWith(std::nullopt);
        return;
    }
    QDialog::mousePressEvent(event);
}

namespace {
QCoro::Task<std::optional<bool>> WidgetDialogService::show(TzDialogRequest request)
{
    // The QPointer matters because the dialog can be destroyed while the coroutine waits, for
    // example together with its parent window; in that case the value stays empty.
    QPointer<TzDialog> dialog = new TzDialog(request, dialogHostWindow());
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    std::optional<bool> value;
    if (dialog) {
        value = dialog->value();
        // deleteLater defers the deletion to the event loop instead of deleting the dialog here.
        dialog->deleteLater();
    }
    co_return value;
}

QPointer<QWidget> &hostWindow()
{
    static QPointer<QWidget> window;
    return window;
}

std::unique_ptr<DialogService> &holder()
{
    static std::unique_ptr<DialogService> service;
    return service;
}
} // namespace

// The top-level window of the given widget is stored; because the holder is a QPointer, it clears
// when that window is destroyed and dialogHostWindow falls back to its search.
void setDialogHostWindow(QWidget *window) { hostWindow() = window ? window->window() : nullptr; }

QWidget *dialogHostWindow()
{
    if (QWidget *registered = hostWindow())
        return registered;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && !qobject_cast<QDialog *>(w) && !w->windowFlags().testFlag(Qt::ToolTip))
            return w;
    return nullptr;
}

DialogService &DialogService::instance()
{
    auto &h = holder();
    if (!h)
        h = std::make_unique<WidgetDialogService>();
    return *h;
}

void DialogService::install(std::unique_ptr<DialogService> service) { holder() = std::move(service); }

QCoro::Task<bool> askQuestion(QString title, QString message, QString cancelText, QString confirmText)
{
    TzDialogRequest request{std::move(title), std::move(message),
                            {{std::move(cancelText), false}, {std::move(confirmText), true}}};
    const auto answer = co_await DialogService::instance().show(std::move(request));
    // A dismissed dialog (no value) becomes false.
    co_return answer.value_or(false);
}

QCoro::Task<> showNotice(QString title, QString message, QString okText)
{
    TzDialogRequest request{std::move(title), std::move(message), {{std::move(okText), std::nullopt}}};
    co_await DialogService::instance().show(std::move(request));
}

QCoro::Task<std::optional<bool>> ScriptedDialogService::show(TzDialogRequest request)
{
    m_asked.append(std::move(request));
    // Even with the script used up, the request is still recorded in m_asked before the empty
    // answer is returned.
    if (m_script.empty())
        co_return std::nullopt;
    const auto value = m_script.front();
    m_script.pop_front();
    co_return value;
}

ScopedScriptedDialogs::ScopedScriptedDialogs()
{
    auto service = std::make_unique<ScriptedDialogService>();
    // The raw pointer stays valid only until the next install replaces the service.
    m_service = service.get();
    DialogService::install(std::move(service));
}

// Installing nullptr destroys the scripted service, so the next instance() call builds the widget
// service again.
ScopedScriptedDialogs::~ScopedScriptedDialogs() { DialogService::install(nullptr); }
