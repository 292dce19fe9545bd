/*
 * Two link widgets that react to a left click and, once Tab has given them focus, to Enter or
 * Space. LinkLine pairs a plain label with a focusable link label and watches the link label
 * through an event filter, emitting linkActivated. Its arrange step switches the row between side
 * by side and stacked whenever the texts, fonts or fit width change. TextLink is a single
 * focusable widget around a label; it handles its own keys and mouse releases and emits activated.
 * Both draw the kit's focus ring with the same corner radius.
 */
#include "components/frame/link_line.h"

#include "components/frame/form_tokens.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/widgets/keyboard_focus.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr qreal kLinkRingRadius = 4;

// Enter or Space follows a focused link, as a click does.
bool followsLink(const QKeyEvent *event) { return isEnterKey(event) || event->key() == Qt::Key_Space; }

// The link part of a line: Tab reaches it and it draws the kit's focus ring.
class LinkLabel : public QLabel
{
public:
    explicit LinkLabel(QWidget *parent) : QLabel(parent) { setFocusPolicy(Qt::TabFocus); }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The label paints its text first, and the ring is drawn over it in the same paint event.
        QLabel::paintEvent(event);
        QPainter p(this);
        paintFocusRingIfFocused(p, this, kLinkRingRadius);
    }
};
}  // namespace

LinkLine::LinkLine(QWidget *parent) : QWidget(parent), m_plain(new QLabel(this)), m_link(new LinkLabel(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_plain);
    row->addWidget(m_link);
    row->addStretch(1);
    m_link->setCursor(Qt::PointingHandCursor);
    // The filter on m_link lets LinkLine catch the link label's key presses and releases without a
    // label subclass of its own; only the link part is watched, so the plain part ignores clicks.
    m_link->installEventFilter(this);
}

void LinkLine::setTexts(const QString &plain, const QString &link)
{
    m_plain->setText(plain);
    m_link->setText(link);
    arrange();
}

void LinkLine::setTheme(const TessaroTheme &theme)
{
    jakarta(16, 500, theme.secondaryText()).applyTo(m_plain);
    jakarta(16, 600, theme.primary()).applyTo(m_link);
    arrange();
}

void LinkLine::setFitWidth(int width)
{
    m_fitWidth = width;
    arrange();
}

bool LinkLine::isStacked() const
{
    return static_cast<QBoxLayout *>(layout())->direction() == QBoxLayout::TopToBottom;
}

void LinkLine::arrange()
{
    // Texts and fonts change the widths, so this runs after each of them.
    const bool stack = m_fitWidth > 0 && m_plain->sizeHint().width() + m_link->sizeHint().width() > m_fitWidth;
    auto *row = static_cast<QBoxLayout *>(layout());
    // Example: with a fit width of 300, a plain part 210 wide and a link 120 wide sum to 330,
    // which is more than 300, so the row turns top-to-bottom. With a fit width of 0 it never
    // stacks.
    row->setDirection(stack ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // A fit width of 0 lifts the cap; otherwise the widget itself is held to the fit width.
    setMaximumWidth(m_fitWidth > 0 ? m_fitWidth : QWIDGETSIZE_MAX);
}

bool LinkLine::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_link && event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        if (followsLink(ke)) {
            // Auto-repeated presses are still consumed by returning true but emit nothing, so
            // holding the key follows the link only once.
            if (!ke->isAutoRepeat())
                Q_EMIT linkActivated();
            return true;
        }
    }
    if (watched == m_link && event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        // The release counts only inside the label's rect, so pressing on the link and dragging
        // off it does not follow it.
        if (me->button() == Qt::LeftButton && m_link->rect().contains(me->position().toPoint())) {
            Q_EMIT linkActivated();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

LinkLine *makeLinkLine(QWidget *parent, const QString &objectName, std::function<void()> onActivated)
{
    auto *line = new LinkLine(parent);
    line->setObjectName(objectName);
    // The line is the context object, so the callback is disconnected when the line is destroyed.
    QObject::connect(line, &LinkLine::linkActivated, line, std::move(onActivated));
    return line;
}

TextLink::TextLink(QWidget *parent) : QWidget(parent), m_label(new QLabel(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void TextLink::setText(const QString &text) { m_label->setText(text); }
QString TextLink::text() const { return m_label->text(); }

void TextLink::applyTheme(const TessaroTheme &theme)
{
    theme.bodyMedium()
        .override(QStringLiteral("Manrope"), {.color = theme.accent1(), .decoration = TextDecoration::Underline})
        .applyTo(m_label);
}

void TextLink::paintEvent(QPaintEvent *)
{
    // Under the label, which draws only its text.
    QPainter p(this);
    paintFocusRingIfFocused(p, this, kLinkRingRadius);
}

void TextLink::keyPressEvent(QKeyEvent *event)
{
    // Any other key goes to the base handler unchanged.
    if (!followsLink(event))
        return QWidget::keyPressEvent(event);
    // As in LinkLine, a held key emits once, but every repeat is still accepted.
    if (!event->isAutoRepeat())
        Q_EMIT activated();
    event->accept();
}

void TextLink::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT activated();
    // The base handler still runs after a click, whether or not it emitted.
    QWidget::mouseReleaseEvent(event);
}
