/*
 * Lays out switches in one QBoxLayout that switches between a row and a column, depending on
 * whether their preferred widths fit the current width. add inserts each switch before the
 * trailing stretch. arrange runs after each resize and each layout request.
 */
#include "components/frame/switch_row.h"

#include "tessaro/widgets/tz_switch.h"

#include <QBoxLayout>
#include <QEvent>

namespace {
constexpr int kSideBySideGap = 24;
constexpr int kStackedGap = 4;
}  // namespace

SwitchRow::SwitchRow(QWidget *parent) : QWidget(parent), m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(kSideBySideGap);
    m_layout->addStretch(1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SwitchRow::add(TzSwitch *s)
{
    // Inserting at the count of switches keeps the constructor's stretch last, so the switches
    // stay packed at the start.
    m_layout->insertWidget(int(m_switches.size()), s);
    m_switches.append(s);
}

void SwitchRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

bool SwitchRow::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest)
        arrange();
    return QWidget::event(event);
}

void SwitchRow::arrange()
{
    // Two switches of 150 and 180 need 150 + 24 + 180 = 354: at width 354 they sit side by side,
    // and at 353 they stack with a gap of 4.
    int needed = kSideBySideGap * int(m_switches.size() - 1);
    for (const TzSwitch *s : std::as_const(m_switches))
        needed += s->sizeHint().width();
    const bool sideBySide = needed <= width();
    const auto direction = sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Only a change of direction touches the layout and its spacing.
    if (m_layout->direction() == direction)
        return;
    m_layout->setDirection(direction);
    m_layout->setSpacing(sideBySide ? kSideBySideGap : kStackedGap);
}
