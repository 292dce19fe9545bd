/*
 * Draws a help glyph and, on a tap or key, shows its text in a QLabel bubble parented to the
 * top-level window, so it can overlap neighbouring widgets. showText builds the bubble once and
 * restyles, sizes and places it on every call, then installs an application-wide event filter and
 * starts a TzTimer; hideText stops both and hides the bubble. The filter hides the bubble on a
 * mouse press in any other widget. The bubble is held in a QPointer, so it reads as absent if the
 * window deletes it first.
 */
#include "tessaro/widgets/tz_help_icon.h"

#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/utils/tz_timer.h"
#include "tessaro/widgets/keyboard_focus.h"
#include "tessaro/widgets/tz_icon.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kBubbleMaxWidth = 280;
}  // namespace

TzHelpIcon::TzHelpIcon(const QString &text, QWidget *parent)
    : QWidget(parent), m_text(text), m_timer(createTzTimer())
{
    setObjectName(QStringLiteral("helpIcon"));
    // sizeHint gives 24 x 24, which becomes the fixed size.
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(QString());
}

TzHelpIcon::~TzHelpIcon()
{
    // The bubble belongs to the window, not to the icon, so it is deleted here; the filter goes
    // too in case the icon dies while the bubble is shown.
    if (m_bubble)
        delete m_bubble.data();
    qApp->removeEventFilter(this);
}

void TzHelpIcon::setText(const QString &text)
{
    m_text = text;
    // A shown bubble takes the new text at once but keeps its old fixed size until the next
    // showText.
    if (m_bubble)
        m_bubble->setText(text);
}

bool TzHelpIcon::isTextShown() const { return m_bubble && m_bubble->isVisible(); }

QString TzHelpIcon::shownText() const { return isTextShown() ? m_bubble->text() : QString(); }

void TzHelpIcon::showText()
{
    const TessaroTheme &theme = TessaroTheme::of(this);
    QWidget *host = window();
    // Created lazily on the first show and reused afterwards.
    if (!m_bubble) {
        m_bubble = new QLabel(host);
        m_bubble->setObjectName(QStringLiteral("helpBubble"));
        m_bubble->setTextFormat(Qt::PlainText);
        m_bubble->setWordWrap(true);
        m_bubble->setMargin(10);
    }
    m_bubble->setText(m_text);
    // Text in the background colour on a primaryText fill, the theme's colours swapped.
    theme.bodyMedium().override(QStringLiteral("Manrope"), {.color = theme.primaryBackground()}).applyTo(m_bubble);
    m_bubble->setStyleSheet(QStringLiteral("QLabel#helpBubble { background: %1; border-radius: 8px; }")
                                .arg(theme.primaryText().name()));
    // As wide as the text needs, up to the bubble's limit; the text wraps beyond.
    const int margins = 2 * m_bubble->margin();
    const int textWidth = m_bubble->fontMetrics().horizontalAdvance(m_text);
    // Measured text width plus both margins and 2 px, capped at 280: with margin 10 a 100 px text
    // gives 122, while a 400 px text is held at 280 and heightForWidth then returns the wrapped
    // height.
    const int width = qMin(textWidth + margins + 2, kBubbleMaxWidth);
    m_bubble->setFixedWidth(width);
    m_bubble->setFixedHeight(m_bubble->heightForWidth(width));
    // Under the icon, kept inside the window.
    QPoint at = mapTo(host, QPoint(0, height() + 4));
    // x is clamped to between 0 and the host width minus the bubble width; a window narrower than
    // the bubble pins it to 0.
    at.setX(qBound(0, at.x(), qMax(0, host->width() - m_bubble->width())));
    m_bubble->move(at);
    m_bubble->show();
    m_bubble->raise();
    qApp->installEventFilter(this);
    // The timer callback holds a QPointer, so it does nothing if the icon is gone by then.
    QPointer<TzHelpIcon> self(this);
    m_timer->start(kShownMs, [self] {
        if (self)
            self->hideText();
    });
}

void TzHelpIcon::hideText()
{
    m_timer->stop();
    qApp->removeEventFilter(this);
    if (m_bubble)
        m_bubble->hide();
}

void TzHelpIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 20 px glyph centred in the 24 px square; a ring radius of half the width makes the focus
    // ring round.
    TzIcon::named(QStringLiteral("help_outline"), 20).paint(p, QRectF(rect()), TessaroTheme::of(this).secondaryText());
    paintFocusRingIfFocused(p, this, width() / 2.0);
}

void TzHelpIcon::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // A tap toggles, so a second tap on the icon hides the bubble.
    if (isTextShown())
        hideText();
    else
        showText();
    // Accepted, so the press does not reach the parent.
    event->accept();
}

void TzHelpIcon::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || isEnterKey(event)) {
        isTextShown() ? hideText() : showText();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TzHelpIcon::eventFilter(QObject *watched, QEvent *event)
{
    // A tap anywhere but on the icon hides the bubble (the icon's own press toggles).
    // Window objects see the press first: only widgets count.
    if (event->type() == QEvent::MouseButtonPress && watched != this && watched->isWidgetType() && isTextShown())
        hideText();
    // The event is never consumed, so the widget that was pressed still gets its press.
    return QWidget::eventFilter(watched, event);
}
