#include "tessaro/widgets/tz_tabs.h"

#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/widgets/keyboard_focus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
constexpr int kBarHeight = 46;
constexpr int kIndicator = 3;
}  // namespace

// One tab of the bar: its label, and the indicator while chosen. A click takes
// the focus (so none stays on a page being hidden); Space and Enter choose the
// tab, the arrows go to the tab beside it and choose it.
class TzTabButton : public QAbstractButton
{
public:
    explicit TzTabButton(const QString &label, QWidget *parent) : QAbstractButton(parent)
    {
        setText(label);
        setCheckable(true);
        setAutoExclusive(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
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
        paintFocusRingIfFocused(p, this, 4);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (!pressOnEnter(this, event))
            QAbstractButton::keyPressEvent(event);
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
    keepFocusShown();
    Q_EMIT currentChanged(index);
}

void TzTabs::keepFocusShown()
{
    // The stack hands a focus on the hidden page to the shown page, or, with
    // nothing there to take it, to the page itself, where no key reaches any
    // control. The chosen tab takes it then, so the next Tab goes on from what
    // the user sees.
    QWidget *focused = QApplication::focusWidget();
    if (!focused)
        focused = window()->focusWidget();
    if (!focused || !m_stack->isAncestorOf(focused))
        return;
    const QWidget *shown = m_stack->currentWidget();
    const bool usable =
        shown && shown->isAncestorOf(focused) && focused->isVisibleTo(shown) && focused->focusPolicy() != Qt::NoFocus;
    if (!usable)
        m_buttons[m_current]->setFocus(Qt::OtherFocusReason);
}

bool TzTabs::focusNextPrevChild(bool next)
{
    // Tab from the chosen tab goes into its page, to the page's first control,
    // whatever order the page's controls were made in; Shift+Tab from that
    // control comes back to the tab.
    QWidget *focused = QApplication::focusWidget();
    QWidget *page = m_stack->currentWidget();
    QWidget *first = page ? firstFocusable(page) : nullptr;
    if (first && m_current >= 0) {
        if (next && focused == m_buttons[m_current]) {
            first->setFocus(Qt::TabFocusReason);
            return true;
        }
        if (!next && focused == first) {
            m_buttons[m_current]->setFocus(Qt::BacktabFocusReason);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

QWidget *TzTabs::firstFocusable(QWidget *page)
{
    // The first in the window's focus chain that Tab would stop at.
    for (QWidget *w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (!page->isAncestorOf(w))
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(page) && w->isEnabled() && !w->focusProxy())
            return w;
    }
    return nullptr;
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
