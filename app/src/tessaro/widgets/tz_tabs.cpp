#include "tessaro/widgets/tz_tabs.h"

#include "tessaro/theme/tessaro_theme.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
constexpr int kBarHeight = 46;
constexpr int kIndicator = 3;
}  // namespace

// One tab of the bar: its label, and the indicator while chosen.
class TzTabButton : public QAbstractButton
{
public:
    explicit TzTabButton(const QString &label, QWidget *parent) : QAbstractButton(parent)
    {
        setText(label);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics fm(TessaroTheme::of(this).titleMedium().font);
        return QSize(fm.horizontalAdvance(text()) + 32, kBarHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const TessaroTheme &theme = TessaroTheme::of(this);
        QPainter p(this);
        p.setFont(theme.titleMedium().font);
        p.setPen(isChecked() ? theme.primaryText() : theme.secondaryText());
        p.drawText(rect().adjusted(8, 0, -8, -kIndicator), Qt::AlignCenter | Qt::TextSingleLine, text());
        if (isChecked())
            p.fillRect(QRect(0, height() - kIndicator, width(), kIndicator), theme.primary());
    }
};

TzTabs::TzTabs(QWidget *parent) : QWidget(parent)
{
    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("tabBar"));
    m_bar->setFixedHeight(kBarHeight);
    auto *barRow = new QHBoxLayout(m_bar);
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->setSpacing(0);
    m_stack = new QStackedWidget(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_bar);
    column->addWidget(m_stack, 1);
}

int TzTabs::addTab(const QString &label, QWidget *page)
{
    const int index = int(m_buttons.size());
    auto *button = new TzTabButton(label, m_bar);
    button->setObjectName(QStringLiteral("tab%1").arg(index));
    m_bar->layout()->addWidget(button);
    m_buttons.append(button);
    m_stack->addWidget(page);
    connect(button, &QAbstractButton::clicked, this, [this, index] { setCurrentIndex(index); });
    if (m_current < 0)
        setCurrentIndex(0);
    return index;
}

int TzTabs::count() const { return int(m_buttons.size()); }

void TzTabs::setCurrentIndex(int index)
{
    if (index < 0 || index >= count())
        return;
    for (int i = 0; i < count(); ++i)
        m_buttons[i]->setChecked(i == index);
    if (index == m_current)
        return;
    m_current = index;
    m_stack->setCurrentIndex(index);
    Q_EMIT currentChanged(index);
}

QWidget *TzTabs::page(int index) const { return m_stack->widget(index); }
QWidget *TzTabs::tabButton(int index) const { return index >= 0 && index < count() ? m_buttons[index] : nullptr; }
QString TzTabs::tabLabel(int index) const { return index >= 0 && index < count() ? m_buttons[index]->text() : QString(); }

void TzTabs::setTabLabel(int index, const QString &label)
{
    if (index < 0 || index >= count())
        return;
    m_buttons[index]->setText(label);
    m_buttons[index]->update();
}
