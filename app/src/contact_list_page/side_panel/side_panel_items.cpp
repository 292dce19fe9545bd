/*
 * Builds the side panel's small widgets. These are a painted icon glyph, a row that draws an
 * optional rounded box and reports a left-button tap, and factories for the arrow, edit and remove
 * icon buttons. Further factories make the add buttons, each set at the right end of its own row,
 * and a centred loading spinner. The buttons share the row radius and the accent colour. now()
 * wraps a plain function as the coroutine-returning AsyncAction these buttons take.
 */
#include "contact_list_page/side_panel/side_panel_items.h"

#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/widgets/tessaro_icon_button.h"
#include "tessaro/widgets/tz_button.h"
#include "tessaro/widgets/tz_spinner.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
// Fill of the accent add buttons and colour of the list spinner.
constexpr QRgb kAccent = 0xFFFB4137;
// Shared by the boxed row's rounded rectangle and the options of every icon button made here.
constexpr int kRowRadius = 10;
}  // namespace

IconGlyph::IconGlyph(const TzIcon &icon, QWidget *parent) : QWidget(parent), m_icon(icon)
{
    setFixedSize(icon.size, icon.size);
    // Mouse events pass through to the widget underneath, so a glyph inside a PanelRow leaves the
    // row's press and release to the row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconGlyph::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    m_icon.paint(p, rect(), TessaroTheme::of(this).primaryText());
}

PanelRow::PanelRow(const Look &look, QWidget *parent) : QWidget(parent), m_look(look)
{
    m_layout = new QHBoxLayout(this);
    // A boxed row adds 12 px inside its box before the indent. For example, with an indent of 20 a
    // boxed row starts its content at 32 px and an unboxed row at 20.
    m_layout->setContentsMargins(look.boxed ? 12 + look.indent : look.indent, 0, 4, 0);
    m_layout->setSpacing(8);
    setMinimumHeight(look.minHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void PanelRow::addWidget(QWidget *widget, int stretch) { m_layout->addWidget(widget, stretch); }

void PanelRow::addSpacing(int pixels) { m_layout->addSpacing(pixels); }

void PanelRow::paintEvent(QPaintEvent *)
{
    // Unboxed rows paint nothing, so the parent's background shows through.
    if (!m_look.boxed)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kRowRadius, kRowRadius);
    p.fillPath(path, TessaroTheme::of(this).secondaryBackground());
}

void PanelRow::mousePressEvent(QMouseEvent *event)
{
    // Only a left press arms a tap, and a press of any other button disarms an earlier one.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void PanelRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The flag is cleared first, so every release ends the gesture. A tap needs an armed press, a
    // tappable row, a left release and a release point still inside the row, so dragging off the
    // row cancels it.
    const bool wasPressed = m_pressed;
    m_pressed = false;
    event->accept();
    if (wasPressed && m_tappable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

namespace side_panel_items {

TessaroIconButton *arrowButton(AsyncAction action, QWidget *parent)
{
    auto *b = new TessaroIconButton(
        TzIcon::named(QStringLiteral("arrow_forward_ios"), 20, TessaroTheme::of(parent).secondaryText()),
        std::move(action), TessaroIconButton::Options{kRowRadius, 36, Qt::transparent, Qt::transparent, 0}, parent);
    b->setObjectName(QStringLiteral("arrow"));
    return b;
}

namespace {
TessaroIconButton *smallIconButton(const char *glyph, const char *name, AsyncAction action, QWidget *parent)
{
    // Same shape as the arrow button but 32 instead of 36. The glyph names the icon-font icon, and
    // the name becomes the object name that findChild can look for.
    auto *b = new TessaroIconButton(
        TzIcon::named(QString::fromLatin1(glyph), 20, TessaroTheme::of(parent).secondaryText()),
        std::move(action), TessaroIconButton::Options{kRowRadius, 32, Qt::transparent, Qt::transparent, 0}, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QWidget *rightAligned(QWidget *button, QWidget *parent)
{
    // Makes a new zero-margin row with a leading stretch that pushes the button to the right edge.
    // setParent moves the button into that row, so callers add the returned row, not the button.
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    button->setParent(row);
    layout->addWidget(button);
    return row;
}

TzButtonOptions addButtonOptions(const QColor &fill, const QColor &text, qreal radius)
{
    TzButtonOptions o;
    // The text style always starts from the light theme, whatever the current one; only its colour
    // is replaced by the given text colour.
    o.textStyle = TessaroTheme::light().titleSmall();
    o.textStyle.color = text;
    o.height = 36;
    o.padding = QMargins(12, 0, 14, 0);
    o.iconPadding = QMargins(0, 0, 4, 0);
    o.color = fill;
    o.borderRadius = radius;
    o.borderSide = BorderSide{Qt::transparent, 1};
    return o;
}
}  // namespace

TessaroIconButton *editButton(AsyncAction action, QWidget *parent)
{
    return smallIconButton("edit", "edit", std::move(action), parent);
}

TessaroIconButton *removeButton(AsyncAction action, QWidget *parent)
{
    return smallIconButton("delete_outline", "remove", std::move(action), parent);
}

QWidget *addGroupButton(const QString &label, AsyncAction action, QWidget *parent)
{
    const auto &theme = TessaroTheme::of(parent);
    auto *b = new TzButtonWidget(label, std::move(action), addButtonOptions(theme.secondaryBackground(), theme.primary(), 8),
                                 TzIcon::named(QStringLiteral("add"), 15, theme.primary()));
    // Only this add button gets an object name; accentAddButton leaves its button unnamed.
    b->setObjectName(QStringLiteral("addGroup"));
    return rightAligned(b, parent);
}

QWidget *accentAddButton(const QString &label, AsyncAction action, QWidget *parent)
{
    // The accent fill and the white text and icon are fixed colours, not taken from the parent's
    // theme.
    auto *b = new TzButtonWidget(label, std::move(action),
                                 addButtonOptions(QColor::fromRgba(kAccent), QColor(Qt::white), 8),
                                 TzIcon::named(QStringLiteral("add"), 15, QColor(Qt::white)));
    return rightAligned(b, parent);
}

QWidget *listSpinner(QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("listSpinner"));
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 4, 0, 4);
    auto *spinner = new TzSpinner(box);
    spinner->setColor(QColor::fromRgba(kAccent));
    spinner->setFixedSize(50, 50);
    // Stretches on both sides centre the spinner, and the 4 px top and bottom margins around the
    // 50 px spinner make the box 58 px tall.
    layout->addStretch(1);
    layout->addWidget(spinner);
    layout->addStretch(1);
    return box;
}

AsyncAction now(std::function<void()> step)
{
    // The step is moved into the capture, so every call of the returned action runs that same
    // step. co_return makes the lambda a coroutine returning QCoro::Task<void>.
    return [step = std::move(step)]() -> QCoro::Task<void> {
        step();
        co_return;
    };
}

}  // namespace side_panel_items
