/*
 * Draws a fixed-size square button that paints its icon over the shared button surface and runs an
 * asynchronous action on each click. The constructor wires QAbstractButton::clicked to onClicked,
 * which sets m_loading and hands the action to runGuardedAction; the completion callback clears
 * the flag and repaints. setOptions fixes the size from buttonSize, and paintEvent reads the
 * stored options on every paint.
 */
#include "tessaro/widgets/tessaro_icon_button.h"

#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/widgets/keyboard_focus.h"
#include "tessaro/widgets/tz_button.h"

#include <QKeyEvent>
#include <QPainter>

TessaroIconButton::TessaroIconButton(const TzIcon &icon, AsyncAction onPressed, const Options &options,
                                     QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_onPressed(std::move(onPressed))
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // Tab focus only, so a mouse click does not move the keyboard focus here.
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, &TessaroIconButton::onClicked);
    setOptions(options);
}

void TessaroIconButton::setTzIcon(const TzIcon &icon)
{
    m_icon = icon;
    update();
}

void TessaroIconButton::setOptions(const Options &options)
{
    m_options = options;
    setFixedSize(options.buttonSize, options.buttonSize);
    update();
}

QColor TessaroIconButton::iconColor() const { return m_icon.color.value_or(TessaroTheme::of(this).primaryText()); }

void TessaroIconButton::onClicked()
{
    // While an action runs, further clicks stop here, so the action never runs twice at once; a
    // null action makes the button inert.
    if (m_loading || !m_onPressed)
        return;
    m_loading = true;
    runGuardedAction(this, m_onPressed, [this] {
        m_loading = false;
        update();
    });
}

void TessaroIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    std::optional<BorderSide> border;
    // A border exists only for a positive width; with a width but no colour it is transparent, so
    // paintButtonSurface skips the stroke but still insets the fill by half the width.
    if (m_options.borderWidth.value_or(0) > 0)
        border = BorderSide{m_options.borderColor.value_or(Qt::transparent), *m_options.borderWidth};
    paintButtonSurface(p, rect(), m_options.borderRadius, m_options.fillColor.value_or(Qt::transparent), border,
                       iconColor(), underMouse(), isDown(), showsFocusRing(this));
    // The icon is centred in the whole rect and shares iconColor with the hover overlay, so the
    // highlight takes the icon's tint.
    m_icon.paint(p, rect(), iconColor());
}

void TessaroIconButton::keyPressEvent(QKeyEvent *event)
{
    // Keys that pressOnEnter leaves fall back to QAbstractButton's own handling.
    if (!pressOnEnter(this, event))
        QAbstractButton::keyPressEvent(event);
}
