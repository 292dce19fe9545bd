/*
 * Builds the modal book-password prompt: a fixed-size BookPasswordWidget centred on a frameless,
 * translucent BookPasswordDialog that dims the window. Ok runs unlockBook through a free coroutine
 * that holds the prompt by QPointer. applyUnlock then either navigates and emits unlocked, or
 * updates the title. The dialog maps cancelled and unlocked to reject and accept.
 * showBookPasswordDialog waits for finished, or for the dialog's destruction, and turns the
 * outcome into Unlocked, Cancelled or Gone.
 */
#include "components/forms/book/book_password_widget.h"

#include "app_state.h"
#include "components/forms/book/book_password_model.h"
#include "components/flow/screen_navigation.h"
#include "components/frame/form_tokens.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/ui_host/dialog_service.h"
#include "tessaro/widgets/tessaro_icon_button.h"
#include "tessaro/widgets/tz_button.h"
#include "tessaro/widgets/tz_text_field.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

namespace {
constexpr int kWidth = 350;
constexpr int kHeight = 170;
constexpr QRgb kWrongColor = 0xFFEE4444;

QString contactListRoute() { return QStringLiteral("contactListPage"); }

TzButtonOptions promptButtonOptions(const QColor &fill, const QColor &text)
{
    TzButtonOptions o;
    o.textStyle = jakarta(16, 500, text);
    o.width = 100;
    o.height = 44;
    o.elevation = 3;
    o.color = fill;
    o.borderRadius = 12;
    o.borderSide = BorderSide{Qt::transparent, 1};
    return o;
}
}  // namespace

BookPasswordWidget::BookPasswordWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("bookPasswordWidget"));
    // The prompt never resizes, and the dialog's fallback size is derived from the same constants.
    setFixedSize(kWidth, kHeight);
    m_model = createModel(this, [] { return std::make_unique<BookPasswordModel>(); });

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setTextFormat(Qt::PlainText);

    TzTextFieldStyle fieldStyle;
    // The layout's 12-pixel margins on both sides leave the field 24 narrower than the prompt.
    fieldStyle.width = kWidth - 24;
    fieldStyle.textStyle = TessaroTheme::of(this).bodyMedium();
    fieldStyle.labelStyle = TessaroTheme::of(this).labelMedium();
    m_field = new TzTextField(tzText(QStringLiteral("0n90lboo")), fieldStyle, this);
    m_field->setObjectName(QStringLiteral("password"));
    m_field->setPasswordToggle(true);
    // Follows the model's visibility, which BookPasswordModel starts at false.
    m_field->setObscured(!m_model->passwordVisibility);
    // Offered to password managers as a password field.
    m_field->lineEdit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);

    // Cancel only emits a signal; the dialog decides that this means reject.
    m_cancel = new TzButtonWidget(tzText(QStringLiteral("uhygocnj")), [this]() -> QCoro::Task<void> {
        Q_EMIT cancelled();
        co_return;
    }, promptButtonOptions(TessaroTheme::of(this).secondaryBackground(), TessaroTheme::of(this).primaryText()));
    m_cancel->setObjectName(QStringLiteral("cancel"));
    // checkTypedPassword is no coroutine, so the field's text and the book id are read when the
    // button is pressed.
    m_ok = new TzButtonWidget(tzText(QStringLiteral("821m1w7f")), [this] { return checkTypedPassword(); },
                              promptButtonOptions(kBrandRed, QColor(Qt::white)));
    m_ok->setObjectName(QStringLiteral("ok"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    layout->addWidget(m_title, 0, Qt::AlignLeft);
    layout->addWidget(m_field, 0, Qt::AlignLeft);
    layout->addLayout(buttons);
    // Enter in the field is the Ok button (its guard against a second run holds).
    connect(m_field, &TzTextField::submitted, m_ok, &QAbstractButton::click);
    // Copies the field's obscured state into the model after each eye click.
    connect(m_field->eyeButton(), &QAbstractButton::clicked, this, [this] {
        m_model->passwordVisibility = !m_field->isObscured();
    });
    bindRefresh(this, [this] { refresh(); });
}

BookPasswordWidget::~BookPasswordWidget()
{
    if (m_model)
        m_model->maybeDispose();
}

void BookPasswordWidget::refresh()
{
    const auto &theme = TessaroTheme::of(this);
    TextStyle style = TextStyles::make(QStringLiteral("Manrope"), 16, 500, theme.primaryText());
    // The title's colour and text both follow passwordCorrect, which a Wrong end sets to false.
    if (!m_model->passwordCorrect)
        style.color = QColor::fromRgba(kWrongColor);
    style.applyTo(m_title);
    m_title->setText(tzText(m_model->passwordCorrect ? QStringLiteral("7gm6swoq") : QStringLiteral("2llzj3a2")));
    m_field->setLabel(tzText(QStringLiteral("0n90lboo")));
    m_cancel->setText(tzText(QStringLiteral("uhygocnj")));
    m_ok->setText(tzText(QStringLiteral("821m1w7f")));
    update();
}

namespace {
// The Ok button's run: the check, then its end shown while the prompt is there.
QCoro::Task<void> checkThenApply(QPointer<BookPasswordWidget> prompt, qint64 bookId, QString typed)
{
    // The PageGuard lets unlockBook stop after each await once the prompt is destroyed, and the
    // QPointer guards the call to applyUnlock.
    auto flow = unlockBook(PageGuard(prompt.data()), bookId, std::move(typed));
    const BookUnlockResult result = co_await std::move(flow);
    if (prompt)
        prompt->applyUnlock(result);
}
}  // namespace

// Not a coroutine: it gathers the values and hands back the task.
QCoro::Task<void> BookPasswordWidget::checkTypedPassword()
{
    return checkThenApply(this, TzAppState::instance().passwordBookID, m_field->text());
}

void BookPasswordWidget::applyUnlock(const BookUnlockResult &result)
{
    // Gone changes nothing. A row that was read is kept in the model, even when the end is Failed.
    if (result.end == BookUnlockEnd::Gone)
        return;
    if (result.bookRows)
        m_model->bookRows = result.bookRows;
    if (result.end == BookUnlockEnd::Unlocked) {
        // The contact list is pushed before unlocked is emitted, and that signal closes the dialog
        // through accept.
        pushScreen(contactListRoute());
        Q_EMIT unlocked();
        return;
    }
    if (result.end == BookUnlockEnd::Wrong)
        m_model->passwordCorrect = false;
    // Only a Failed end with an error shows a snack bar; Wrong is told by the title alone, after
    // refresh.
    tellUnlockFailure(result);
    refresh();
}

void BookPasswordWidget::paintEvent(QPaintEvent *)
{
    const auto &theme = TessaroTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the one-pixel border inside the widget instead of cut off at its
    // edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(path, theme.primaryBackground());
    p.setPen(QPen(theme.secondaryText(), 1));
    p.drawPath(path);
}

// Only a focus inside the prompt is cleared, and the event is accepted so that it goes no further
// up.
void BookPasswordWidget::mousePressEvent(QMouseEvent *event)
{
    // A tap inside the prompt that no control takes only drops the keyboard focus.
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    event->accept();
}

BookPasswordDialog::BookPasswordDialog(QWidget *window) : QDialog(window, Qt::FramelessWindowHint | Qt::Dialog)
{
    setObjectName(QStringLiteral("bookPasswordDialog"));
    setModal(true);
    // Covering the window's geometry makes the dimmed barrier span it. Without a window, the
    // dialog is the prompt plus 20 pixels on each side.
    setAttribute(Qt::WA_TranslucentBackground);
    if (window)
        setGeometry(window->geometry());
    else
        resize(kWidth + 40, kHeight + 40);
    m_prompt = new BookPasswordWidget(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_prompt, 0, Qt::AlignCenter);
    connect(m_prompt, &BookPasswordWidget::cancelled, this, &QDialog::reject);
    connect(m_prompt, &BookPasswordWidget::unlocked, this, &QDialog::accept);
}

void BookPasswordDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The whole translucent dialog is filled with a partly transparent black, and this fill is the
    // barrier.
    p.fillRect(rect(), QColor(0, 0, 0, 0x60));
}

// Click positions and the prompt's geometry are both in the dialog's coordinates, so only the area
// outside the prompt rejects.
void BookPasswordDialog::mousePressEvent(QMouseEvent *event)
{
    // A tap on the barrier outside the prompt closes it, like Cancel.
    if (!m_prompt->geometry().contains(event->position().toPoint()))
        reject();
    event->accept();
}

QCoro::Task<BookPasswordEnd> showBookPasswordDialog(PageGuard page)
{
    if (page.gone())
        co_return BookPasswordEnd::Gone;
    auto *anchor = qobject_cast<QWidget *>(page.page());
    // The dialog is parented to the page's window, or to the dialog host window when the guard
    // holds no widget.
    QPointer<BookPasswordDialog> dialog = new BookPasswordDialog(anchor ? anchor->window() : dialogHostWindow());
    dialog->open();
    // A prompt that goes with its window ends the wait too.
    auto closing = signalOrGone(dialog, &QDialog::finished);
    const bool closed = co_await std::move(closing);
    // Accepted is read only when finished came and the dialog still exists; a destroyed dialog
    // counts as not unlocked.
    const bool unlocked = closed && dialog && dialog->result() == QDialog::Accepted;
    if (dialog)
        dialog->deleteLater();
    // A page closed while the prompt was open ends as Gone, even after a successful unlock.
    if (page.gone())
        co_return BookPasswordEnd::Gone;
    co_return unlocked ? BookPasswordEnd::Unlocked : BookPasswordEnd::Cancelled;
}
