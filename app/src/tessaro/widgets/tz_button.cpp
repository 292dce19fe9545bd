/*
 * Holds the shared surface painter and the text button built on it. The constructor lays out a row
 * of stretch, icon label, text label, spinner box and stretch; relayout is the one place that
 * pushes options, text, colour and loading state into those children, and setText, setIcon,
 * setOptions and setLoading all end in it. A click goes through onClicked, which switches to
 * loading, hands the action to runGuardedAction and switches back in its completion callback,
 * emitting loadingChanged each time. fixedWidth joins the width option with setWidthLimit's cap
 * for both setOptions and sizeHint.
 */
#include "tessaro/widgets/tz_button.h"

#include "tessaro/widgets/auto_size_text.h"
#include "tessaro/widgets/keyboard_focus.h"
#include "tessaro/widgets/tz_spinner.h"

#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

void paintButtonSurface(QPainter &p, const QRectF &box, qreal radius, const QColor &fill,
                        const std::optional<BorderSide> &border, const QColor &overlayColor, bool hovered,
                        bool pressed, bool focused)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal bw = border ? border->width : 0;
    // The stroke is centred on the path, so insetting by half the border width keeps it inside
    // box; a width of 2 shrinks the rect by 1 on each side.
    const QRectF r = box.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, fill);
    // The usual highlight of a pressed or hovered button: the foreground colour
    // laid thinly over the fill.
    const int alpha = pressed ? 31 : (hovered ? 20 : 0);
    if (alpha) {
        QColor o = overlayColor;
        o.setAlpha(alpha);
        p.fillPath(path, o);
    }
    // A transparent or zero-width border draws no stroke, though a present border still insets the
    // fill.
    if (border && bw > 0 && border->color.alpha() > 0) {
        p.setPen(QPen(border->color, bw));
        p.drawPath(path);
    }
    // The painter is restored before the ring, so paintFocusRing starts from the caller's state
    // and gets the full, uninset box.
    p.restore();
    if (focused)
        paintFocusRing(p, box, radius);
}

TzButtonWidget::TzButtonWidget(const QString &text, AsyncAction onPressed, const TzButtonOptions &options,
                               const TzIcon &icon, QWidget *parent)
    : QAbstractButton(parent), m_onPressed(std::move(onPressed)), m_icon(icon)
{
    setAttribute(Qt::WA_Hover);
    // Tab and click both give focus here, unlike the icon button.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    QAbstractButton::setText(text);

    auto *row = new QHBoxLayout(this);
    row->setSpacing(0);
    m_iconLabel = new QLabel(this);
    // The icon label and the spinner box let mouse events through to the button, so a press on
    // them still counts.
    m_iconLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label = new AutoSizeText(text, this);
    m_spinnerBox = new QWidget(this);
    m_spinnerBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *spinRow = new QHBoxLayout(m_spinnerBox);
    spinRow->setContentsMargins(0, 0, 0, 0);
    m_spinner = new TzSpinner(m_spinnerBox);
    // The spinner's 23 px is also the floor relayout puts on the spinner box's width.
    m_spinner->setFixedSize(23, 23);
    m_spinner->setStrokeWidth(2.5);
    spinRow->addWidget(m_spinner, 0, Qt::AlignCenter);
    row->addStretch(0);
    row->addWidget(m_iconLabel, 0, Qt::AlignVCenter);
    // Label and spinner box share stretch factor 1; relayout shows only one of them at a time.
    row->addWidget(m_label, 1);
    row->addWidget(m_spinnerBox, 1);
    row->addStretch(0);

    connect(this, &QAbstractButton::clicked, this, &TzButtonWidget::onClicked);
    // setOptions ends in relayout, which needs the children built above.
    setOptions(options);
}

void TzButtonWidget::setText(const QString &text)
{
    QAbstractButton::setText(text);
    relayout();
}

void TzButtonWidget::setIcon(const TzIcon &icon)
{
    m_icon = icon;
    relayout();
}

void TzButtonWidget::setOptions(const TzButtonOptions &options)
{
    m_options = options;
    // Each call with a positive elevation makes a new shadow, and setGraphicsEffect deletes the
    // effect it replaces. Elevation 4 gives blur 12 and a downward offset of 2.4.
    if (m_options.elevation > 0) {
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(m_options.elevation * 3);
        shadow->setOffset(0, m_options.elevation * 0.6);
        shadow->setColor(QColor(0, 0, 0, 70));
        setGraphicsEffect(shadow);
    } else {
        setGraphicsEffect(nullptr);
    }
    // Width and height are fixed only when given.
    if (const auto w = fixedWidth())
        setFixedWidth(*w);
    if (m_options.height)
        setFixedHeight(*m_options.height);
    relayout();
}

void TzButtonWidget::setWidthLimit(int limit)
{
    // An unchanged limit costs no geometry update.
    if (limit == m_widthLimit)
        return;
    m_widthLimit = limit;
    if (const auto w = fixedWidth())
        setFixedWidth(*w);
    updateGeometry();
}

std::optional<int> TzButtonWidget::fixedWidth() const
{
    // No width option yields nullopt whatever the limit, and a limit of 0 or less leaves the width
    // as given; width 200 with limit 150 gives 150.
    if (!m_options.width || m_widthLimit <= 0)
        return m_options.width;
    return qMin(*m_options.width, m_widthLimit);
}

QString TzButtonWidget::shownText() const
{
    // Font size 0 empties the text given to the label and the width measured for the spinner box,
    // while text() keeps the caption.
    return m_options.textStyle.fontSize() == 0 ? QString() : text();
}

QColor TzButtonWidget::foreground() const { return m_options.textStyle.colorOr(QColor::fromRgba(0xFFFFFFFF)); }

void TzButtonWidget::relayout()
{
    layout()->setContentsMargins(m_options.padding);
    // The label takes the style's font with the resolved foreground, so a style without colour
    // still paints white.
    TextStyle labelStyle = m_options.textStyle.withoutColor();
    labelStyle.color = foreground();
    m_label->setTextStyle(labelStyle);
    m_label->setText(shownText());
    m_spinner->setColor(foreground());
    // Without a fixed width the spinner box keeps the label's width, so the button
    // does not jump while it loads.
    const QString label = shownText();
    const int labelWidth = label.isEmpty() ? 0 : qCeil(QFontMetricsF(labelStyle.font).horizontalAdvance(label));
    // A fixed width needs no floor; otherwise the box is at least the spinner's 23 px. A label
    // measuring 80.3 px gives a minimum of 81.
    m_spinnerBox->setMinimumWidth(m_options.width ? 0 : qMax(23, labelWidth));

    // The icon hides while loading, leaving only the spinner; its pixmap is rebuilt on each
    // relayout for the current foreground and pixel ratio.
    const bool showIcon = !m_icon.isNull() && !m_loading;
    if (showIcon) {
        m_iconLabel->setPixmap(m_icon.pixmap(foreground(), devicePixelRatioF()));
        m_iconLabel->setContentsMargins(m_options.iconPadding);
    }
    m_iconLabel->setVisible(showIcon);
    m_label->setVisible(!m_loading);
    m_spinnerBox->setVisible(m_loading);
    updateGeometry();
    update();
}

QSize TzButtonWidget::sizeHint() const
{
    const QSize content = layout()->sizeHint();
    // Fixed sizes win; otherwise the layout's size with a floor of 64 x 36, so content of 50 x 40
    // gives 64 x 40.
    return QSize(fixedWidth().value_or(qMax(64, content.width())),
                 m_options.height.value_or(qMax(36, content.height())));
}

void TzButtonWidget::onClicked()
{
    if (m_loading || !m_onPressed)
        return;
    setLoading(true);
    // Clearing the flag in the completion both brings the label back and lets the next click
    // through.
    runGuardedAction(this, m_onPressed, [this] { setLoading(false); });
}

void TzButtonWidget::setLoading(bool loading)
{
    // Repeated calls with the same value neither relayout nor emit.
    if (m_loading == loading)
        return;
    m_loading = loading;
    relayout();
    Q_EMIT loadingChanged(loading);
}

void TzButtonWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Fill and border come straight from the options; the overlay uses the foreground colour.
    paintButtonSurface(p, rect(), m_options.borderRadius, m_options.color, m_options.borderSide, foreground(),
                       underMouse(), isDown(), showsFocusRing(this));
}

void TzButtonWidget::keyPressEvent(QKeyEvent *event)
{
    if (!pressOnEnter(this, event))
        QAbstractButton::keyPressEvent(event);
}
