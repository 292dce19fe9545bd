#include "tessaro/widgets/tessaro_drop_down.h"

#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/widgets/keyboard_focus.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {
// Draws each menu item's label inside the drop-down's horizontal margin, 48 high.
class MenuItemDelegate : public QStyledItemDelegate
{
public:
    MenuItemDelegate(QMargins margin, QObject *parent) : QStyledItemDelegate(parent), m_margin(margin) {}
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->rect.adjust(m_margin.left(), 0, -m_margin.right(), 0);
    }
    // Only the highlighted item is drawn highlighted: the pointer moves the
    // highlight, so the item under it and the one Enter picks are the same.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (option.state & QStyle::State_Selected) {
            QColor hover = option.palette.color(QPalette::Text);
            hover.setAlpha(20);
            p->fillRect(option.rect, hover);
        }
        QStyleOptionViewItem o = option;
        o.state &= ~(QStyle::State_MouseOver | QStyle::State_Selected | QStyle::State_HasFocus);
        QStyledItemDelegate::paint(p, o, index);
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 48);
    }

private:
    QMargins m_margin;
};
} // namespace

TessaroDropDownBase::TessaroDropDownBase(const TessaroDropDownOptions &options, QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setOptions(options);
}

TessaroDropDownBase::~TessaroDropDownBase()
{
    if (m_menu)
        delete m_menu;
}

void TessaroDropDownBase::setOptions(const TessaroDropDownOptions &options)
{
    m_options = options;
    setFixedWidth(options.width);
    if (options.height)
        setFixedHeight(*options.height);
    else
        setFixedHeight(sizeHint().height());
    update();
}

QSize TessaroDropDownBase::sizeHint() const
{
    const int text = qCeil(QFontMetricsF(m_options.textStyle.font).height());
    return QSize(m_options.width, m_options.height.value_or(qMax(48, text + 16)));
}

QString TessaroDropDownBase::shownText() const
{
    const int i = currentIndex();
    return i < 0 ? m_options.hintText : labels().value(i);
}

void TessaroDropDownBase::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TessaroTheme &theme = TessaroTheme::of(this);
    const qreal bw = m_options.borderWidth;
    const QRectF box = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    QPainterPath path;
    path.addRoundedRect(box, m_options.borderRadius, m_options.borderRadius);
    if (m_options.fillColor)
        p.fillPath(path, *m_options.fillColor);
    if (bw > 0) {
        p.setPen(QPen(m_options.borderColor, bw));
        p.drawPath(path);
    }
    const QColor textColor = m_options.textStyle.colorOr(theme.primaryText());
    const int iconSize = m_options.icon.isNull() ? 0 : 24;
    QRectF textBox = QRectF(rect()).adjusted(m_options.margin.left(), 0, -m_options.margin.right() - iconSize, 0);
    p.setFont(m_options.textStyle.font);
    p.setPen(textColor);
    const QString text = QFontMetricsF(m_options.textStyle.font).elidedText(shownText(), Qt::ElideRight, textBox.width());
    p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    if (iconSize) {
        TzIcon icon = m_options.icon;
        icon.size = 24;
        icon.paint(p, QRectF(width() - m_options.margin.right() - 24, (height() - 24) / 2.0, 24, 24),
                   theme.secondaryText());
    }
    paintFocusRingIfFocused(p, this, m_options.borderRadius);
}

void TessaroDropDownBase::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        openMenu();
}

void TessaroDropDownBase::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Space || isEnterKey(e) || e->key() == Qt::Key_Down)
        openMenu();
    else
        QWidget::keyPressEvent(e);
}

bool TessaroDropDownBase::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !m_menu || (watched != m_menu && watched != m_search))
        return QWidget::eventFilter(watched, event);
    // The menu (or its search field, which keeps the typing) has the keyboard;
    // the arrows and Enter go to the options.
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Escape) {
        closeMenu();
        return true;
    }
    if (key == Qt::Key_Down || key == Qt::Key_Up) {
        moveHighlight(key == Qt::Key_Down ? 1 : -1);
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        chooseHighlighted();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TessaroDropDownBase::moveHighlight(int step)
{
    const int count = m_list ? m_list->count() : 0;
    if (count == 0)
        return;
    const int row = highlightedRow();
    // From no highlight, Down starts at the first option and Up at the last.
    const int next = row < 0 ? (step > 0 ? 0 : count - 1) : qBound(0, row + step, count - 1);
    highlight(next);
}

void TessaroDropDownBase::highlight(int row)
{
    if (!m_list)
        return;
    if (row < 0 || row >= m_list->count()) {
        m_list->setCurrentRow(-1);
        m_list->clearSelection();
        return;
    }
    m_list->setCurrentRow(row);
    m_list->scrollToItem(m_list->item(row));
}

int TessaroDropDownBase::rowOfOption(int optionIndex) const
{
    if (!m_list || optionIndex < 0)
        return -1;
    for (int row = 0; row < m_list->count(); ++row)
        if (m_list->item(row)->data(Qt::UserRole).toInt() == optionIndex)
            return row;
    return -1;
}

int TessaroDropDownBase::highlightedRow() const
{
    // Only a selected current item is drawn highlighted.
    if (!m_list || !m_list->currentItem() || !m_list->currentItem()->isSelected())
        return -1;
    return m_list->currentRow();
}

void TessaroDropDownBase::chooseHighlighted()
{
    // Enter takes only the option the user sees highlighted: without one (no
    // option chosen yet, or none shown) it changes nothing.
    const int row = highlightedRow();
    if (row >= 0)
        chooseVisible(row);
}

void TessaroDropDownBase::buildMenu()
{
    m_menu = new QFrame(nullptr, Qt::Popup | Qt::FramelessWindowHint);
    m_menu->setAttribute(Qt::WA_DeleteOnClose, false);
    m_menu->setFocusPolicy(Qt::StrongFocus);
    m_menu->installEventFilter(this);
    const TessaroTheme &theme = TessaroTheme::of(this);
    QPalette pal = palette();
    const QColor fill = m_options.fillColor.value_or(theme.secondaryBackground());
    pal.setColor(QPalette::Window, fill);
    pal.setColor(QPalette::Base, fill);
    m_menu->setPalette(pal);
    m_menu->setAutoFillBackground(true);
    m_menu->setFrameShape(QFrame::StyledPanel);
    auto *col = new QVBoxLayout(m_menu);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    if (m_options.isSearchable) {
        auto *searchBox = new QWidget(m_menu);
        searchBox->setFixedHeight(50);
        auto *sl = new QVBoxLayout(searchBox);
        sl->setContentsMargins(8, 8, 8, 4);
        m_search = new QLineEdit(searchBox);
        m_search->setPlaceholderText(m_options.searchHintText);
        m_search->setFont(m_options.searchTextStyle.font);
        m_search->setTextMargins(10, 0, 10, 0);
        QPalette sp = m_search->palette();
        if (m_options.searchTextStyle.color)
            sp.setColor(QPalette::Text, *m_options.searchTextStyle.color);
        if (m_options.searchHintTextStyle.color)
            sp.setColor(QPalette::PlaceholderText, *m_options.searchHintTextStyle.color);
        m_search->setPalette(sp);
        sl->addWidget(m_search);
        col->addWidget(searchBox);
        connect(m_search, &QLineEdit::textChanged, this, &TessaroDropDownBase::searchChanged);
        m_search->installEventFilter(this);
    }
    m_list = new QListWidget(m_menu);
    // The keyboard stays with the menu (or its search field): a list with the
    // focus would make an item current that is drawn as no highlight, and Enter
    // would pick it.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setFont(m_options.textStyle.font);
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setItemDelegate(new MenuItemDelegate(m_options.margin, m_list));
    QPalette lp = m_list->palette();
    lp.setColor(QPalette::Text, m_options.textStyle.colorOr(theme.primaryText()));
    m_list->setPalette(lp);
    col->addWidget(m_list);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        chooseVisible(m_list->row(item));
    });
    connect(m_list, &QListWidget::itemEntered, this, [this](QListWidgetItem *item) { highlight(m_list->row(item)); });
}

void TessaroDropDownBase::searchChanged()
{
    // The highlighted option stays highlighted while the search shows it; else
    // the first one shown is highlighted (none when nothing is shown).
    const QListWidgetItem *was = highlightedRow() >= 0 ? m_list->currentItem() : nullptr;
    const int kept = was ? was->data(Qt::UserRole).toInt() : -1;
    refilter();
    const int row = rowOfOption(kept);
    highlight(row >= 0 ? row : 0);
}

void TessaroDropDownBase::refilter()
{
    if (!m_list)
        return;
    const QString needle = searchText().toLower();
    const QStringList all = labels();
    m_list->clear();
    for (int i = 0; i < all.size(); ++i) {
        if (!needle.isEmpty() && !all[i].toLower().contains(needle))
            continue;
        // Plain text items: a label is never read as markup.
        auto *item = new QListWidgetItem(all[i], m_list);
        item->setData(Qt::UserRole, i);
        item->setData(Qt::UserRole + 1, all[i]);
    }
}

void TessaroDropDownBase::openMenu()
{
    // Built at every opening so it takes the current theme's colours.
    delete m_menu;
    m_search = nullptr;
    m_list = nullptr;
    buildMenu();
    if (m_search)
        m_search->clear(); // every opening starts with an empty search and every option
    refilter();
    const int rows = qMin(int(labels().size()), 6);
    const int h = (m_search ? 50 : 0) + qMax(1, rows) * 48 + 4;
    m_menu->resize(width(), h);
    m_menu->move(mapToGlobal(QPoint(0, height())));
    m_menu->show();
    // Every menu opens at the chosen option, highlighted (none without one). The
    // keyboard works in it at once: in the search field, or else in the menu,
    // whose arrows and Enter reach the options.
    highlight(rowOfOption(currentIndex()));
    if (m_search)
        m_search->setFocus();
    else
        m_menu->setFocus();
}

void TessaroDropDownBase::closeMenu()
{
    if (m_menu)
        m_menu->hide();
    if (m_search)
        m_search->clear();
}

bool TessaroDropDownBase::isMenuOpen() const { return m_menu && m_menu->isVisible(); }

void TessaroDropDownBase::setSearchText(const QString &text)
{
    if (m_search)
        m_search->setText(text);
}

QString TessaroDropDownBase::searchText() const { return m_search ? m_search->text() : QString(); }

QStringList TessaroDropDownBase::visibleLabels() const
{
    QStringList out;
    if (!m_list)
        return out;
    for (int i = 0; i < m_list->count(); ++i)
        out << m_list->item(i)->data(Qt::UserRole + 1).toString();
    return out;
}

void TessaroDropDownBase::chooseVisible(int row)
{
    if (!m_list || row < 0 || row >= m_list->count())
        return;
    const int optionIndex = m_list->item(row)->data(Qt::UserRole).toInt();
    closeMenu();
    choose(optionIndex);
}
