/*
 * A labelled one-line field built around a child QLineEdit that does the editing, while this
 * widget paints the box, its outline, the floating label and the error line. Its size is fixed:
 * sizeHint gives the style's width, capped by the width limit, and a 56 px box plus an error line
 * only while an error shows, so setStyle, setWidthLimit, validate and clearError each refit it
 * with setFixedSize. placeChildren lays out the edit, and the eye toggle when there is one, inside
 * the box. The event filter on the edit repaints on focus changes, so the label and outline follow
 * the focus. TzForm validates a group of fields, and TzDigitsOnlyValidator filters typed text to
 * digits.
 */
#include "tessaro/widgets/tz_text_field.h"

#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/widgets/keyboard_focus.h"
#include "tessaro/widgets/tessaro_icon_button.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kBoxHeight = 56;
constexpr int kErrorGap = 4;
constexpr int kErrorSize = 12;
} // namespace

TzTextField::TzTextField(const QString &label, const TzTextFieldStyle &style, QWidget *parent)
    : QWidget(parent), m_label(label)
{
    // The edit has no frame and, through applyEditPalette, a transparent base, so only the box
    // painted in paintEvent shows. The filter lets this widget repaint when the edit gains or
    // loses focus, and the focus proxy sends any focus given to the field, by TzForm for one, into
    // the edit.
    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    m_edit->installEventFilter(this);
    setFocusProxy(m_edit);
    // Repaints on each change, because whether the label floats depends on the text being empty.
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &t) {
        update();
        Q_EMIT textChanged(t);
    });
    connect(m_edit, &QLineEdit::returnPressed, this, &TzTextField::submitted);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Comes last because setStyle sets the edit's font and palette and sizes the widget, so m_edit
    // must already exist.
    setStyle(style);
}

void TzTextField::setLabel(const QString &label)
{
    m_label = label;
    update();
}

void TzTextField::setStyle(const TzTextFieldStyle &style)
{
    m_style = style;
    m_edit->setFont(style.textStyle.font);
    applyEditPalette();
    // placeChildren runs directly too: a new font changes the edit's line height even when the
    // fixed size stays the same, and then no resize event would come.
    setFixedSize(sizeHint());
    placeChildren();
    update();
}

void TzTextField::setWidthLimit(int limit)
{
    // An unchanged limit skips the resize and the relayout.
    if (limit == m_widthLimit)
        return;
    m_widthLimit = limit;
    setFixedSize(sizeHint());
    placeChildren();
    update();
}

void TzTextField::applyEditPalette()
{
    const TessaroTheme &theme = TessaroTheme::of(this);
    QPalette p = m_edit->palette();
    // A transparent base lets the painted fill show through the edit; text and placeholder take
    // the style's colours, else the theme's.
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, m_style.textStyle.colorOr(theme.primaryText()));
    p.setColor(QPalette::PlaceholderText,
               m_style.hintStyle ? m_style.hintStyle->colorOr(theme.secondaryText()) : theme.secondaryText());
    m_edit->setPalette(p);
}

void TzTextField::changeEvent(QEvent *event)
{
    // A theme switch: colours the style leaves to the theme follow it.
    if (event->type() == QEvent::PaletteChange)
        applyEditPalette();
    QWidget::changeEvent(event);
}

QSize TzTextField::sizeHint() const
{
    // Example: with an error the height is 56 + 4 + qCeil(16.8) = 77, else 56; a style width of
    // 370 with a limit of 300 gives 300, and with limit 0 gives 370.
    const int errorLine = m_error.isEmpty() ? 0 : kErrorGap + qCeil(kErrorSize * 1.4);
    const int width = m_widthLimit > 0 ? qMin(m_style.width, m_widthLimit) : m_style.width;
    return QSize(width, kBoxHeight + errorLine);
}

QRectF TzTextField::boxRect() const { return QRectF(0, 0, width(), kBoxHeight); }

void TzTextField::placeChildren()
{
    // The edit leaves 16 px on the right, or 48 with the eye (16 margin, 24 icon, 8 gap), and ends
    // 8 px above the box's bottom: with a 20 px font height it is 24 px high at y 24. A 32 px eye
    // in a 370 px field lands at x 326, y 12, centred in the 56 px box.
    const int right = m_eye ? 16 + 24 + 8 : 16;
    const int lineHeight = qCeil(QFontMetricsF(m_style.textStyle.font).height()) + 4;
    m_edit->setGeometry(16, kBoxHeight - 8 - lineHeight, width() - 16 - right, lineHeight);
    if (m_eye)
        m_eye->move(width() - 16 - m_eye->width() + 4, (kBoxHeight - m_eye->height()) / 2);
}

void TzTextField::resizeEvent(QResizeEvent *) { placeChildren(); }

void TzTextField::setPasswordToggle(bool enabled)
{
    // Enabling twice keeps the one eye; disabling deletes it and shows the text again.
    // placeChildren then narrows or widens the edit to make room for the eye or take it back.
    if (enabled && !m_eye) {
        const QColor color = TessaroTheme::of(this).secondaryText();
        m_eye = new TessaroIconButton(TzIcon::named(QStringLiteral("visibility_off"), 24, color),
                                      [this]() -> QCoro::Task<void> {
                                          setObscured(!isObscured());
                                          co_return;
                                      },
                                      {.borderRadius = 16, .buttonSize = 32}, this);
        // Tab reaches it right after the text; a click on it leaves the focus in
        // the text.
        setTabOrder(m_edit, m_eye);
        m_eye->show();
        // Starts hidden, which also sets the crossed-out glyph.
        setObscured(true);
    } else if (!enabled && m_eye) {
        delete m_eye;
        m_eye = nullptr;
        setObscured(false);
    }
    placeChildren();
}

void TzTextField::setObscured(bool obscured)
{
    // The echo mode is the obscured state itself; isObscured reads it back.
    m_edit->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
    if (m_eye) {
        // Only the glyph is swapped, so the icon's size and colour stay as they were set.
        TzIcon icon = m_eye->tzIcon();
        // Open eye while the text shows, crossed-out eye while it is hidden.
        icon.glyph = TzIcon::named(obscured ? QStringLiteral("visibility_off") : QStringLiteral("visibility")).glyph;
        m_eye->setTzIcon(icon);
    }
}

bool TzTextField::validate()
{
    // Without a validator the text is accepted and any old error cleared. A message becomes the
    // error and the height is refitted; a returned empty string still rejects but shows no line.
    const std::optional<QString> message = m_validator ? m_validator(text()) : std::nullopt;
    m_error = message.value_or(QString());
    setFixedSize(sizeHint());
    update();
    return !message.has_value();
}

void TzTextField::clearError()
{
    m_error.clear();
    setFixedSize(sizeHint());
    update();
}

// Floats while the edit has focus or holds text; the focus filter and the textChanged repaint keep
// the painted label in step.
bool TzTextField::labelFloats() const { return m_edit->hasFocus() || !m_edit->text().isEmpty(); }

bool TzTextField::eventFilter(QObject *watched, QEvent *event)
{
    // Only repaints; the event still goes on to the edit.
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void TzTextField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TessaroTheme &theme = TessaroTheme::of(this);
    const qreal bw = m_style.borderWidth;
    // Inset by half the border width so the stroke stays inside the widget: a 2 px border draws
    // the box from 1 to width − 1.
    const QRectF box = boxRect().adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    QPainterPath path;
    path.addRoundedRect(box, m_style.borderRadius, m_style.borderRadius);
    p.fillPath(path, m_style.fillColor.value_or(theme.secondaryBackground()));
    // An error wins over focus, and focus over idle. A read-only field never takes the focused
    // outline; it shows the focus ring instead when showsFocusRing says the keyboard brought the
    // focus there.
    QColor outline = m_style.borderColor.value_or(theme.secondaryBackground());
    if (!m_error.isEmpty())
        outline = m_style.errorBorderColor.value_or(theme.primary());
    else if (m_edit->hasFocus() && !m_edit->isReadOnly())
        outline = m_style.focusedBorderColor.value_or(theme.secondaryText());
    p.setPen(QPen(outline, bw));
    p.drawPath(path);
    if (m_edit->isReadOnly() && showsFocusRing(m_edit))
        paintFocusRing(p, boxRect(), m_style.borderRadius);

    // The label: in the box while empty and unfocused, small at the top otherwise.
    QFont labelFont = m_style.labelStyle.font;
    const bool floats = labelFloats();
    // A floating label is 0.8 of its size but at least 10 px: 14 px becomes 11 and 12 px becomes
    // 10. A font sized in points has pixelSize −1 and also ends at 10.
    if (floats)
        labelFont.setPixelSize(qMax(10, qRound(labelFont.pixelSize() * 0.8)));
    p.setFont(labelFont);
    p.setPen(m_style.labelStyle.colorOr(theme.secondaryText()));
    // Floating, the label fits an 18 px strip near the top; otherwise it is centred in the whole
    // box. Either way it is elided to the width between the 16 px margins.
    const QRectF labelBox = floats ? QRectF(16, 6, width() - 32, 18) : QRectF(16, 0, width() - 32, kBoxHeight);
    p.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(labelFont).elidedText(m_label, Qt::ElideRight, labelBox.width()));

    if (!m_error.isEmpty()) {
        QFont errorFont = m_style.textStyle.font;
        errorFont.setPixelSize(kErrorSize);
        p.setFont(errorFont);
        p.setPen(m_style.errorTextColor.value_or(theme.error()));
        // The error line starts 4 px under the box with 12 px side margins and uses only the
        // height sizeHint added for it.
        p.drawText(QRectF(12, kBoxHeight + kErrorGap, width() - 24, height() - kBoxHeight - kErrorGap),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_error);
    }
}

// QPointer: a field deleted after being added turns null and is skipped in validate.
void TzForm::addField(TzTextField *field) { m_fields << QPointer<TzTextField>(field); }

bool TzForm::validate()
{
    // Every field is validated, even after a failure, so each one shows its own message; the focus
    // goes to the first failing field in the order they were added.
    bool ok = true;
    TzTextField *firstBad = nullptr;
    for (const QPointer<TzTextField> &f : m_fields) {
        if (!f)
            continue;
        if (!f->validate()) {
            ok = false;
            if (!firstBad)
                firstBad = f;
        }
    }
    if (firstBad)
        firstBad->setFocus();
    return ok;
}

QValidator::State TzDigitsOnlyValidator::validate(QString &input, int &pos) const
{
    // Keeps only the digits and counts those before the old caret: "12a3" with the caret at 3
    // becomes "123" with the caret at 2. Since the input is rewritten, any text ends up acceptable
    // and nothing is refused outright.
    QString digits;
    digits.reserve(input.size());
    int caret = 0;
    for (int i = 0; i < input.size(); ++i) {
        const QChar c = input.at(i);
        if (c >= u'0' && c <= u'9') {
            digits.append(c);
            if (i < pos)
                ++caret;
        }
    }
    input = digits;
    pos = caret;
    return Acceptable;
}

void TzTextField::setDigitsOnly(bool digitsOnly)
{
    if (!digitsOnly) {
        m_edit->setValidator(nullptr);
        return;
    }
    // The edit is the validator's parent and so owns it.
    m_edit->setValidator(new TzDigitsOnlyValidator(m_edit));
    // Text set before the filter follows it too.
    QString text = m_edit->text();
    // The current text is run through the same validator here, and setText is called only when
    // that changed something.
    int pos = m_edit->cursorPosition();
    m_edit->validator()->validate(text, pos);
    if (text != m_edit->text())
        m_edit->setText(text);
}

void TzTextField::setReadOnly(bool readOnly)
{
    // Repaints because read-only changes both the outline and the focus ring that get painted.
    m_edit->setReadOnly(readOnly);
    update();
}
