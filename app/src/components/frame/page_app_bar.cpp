/*
 * Builds the primary-coloured top bar of a page, plus a heading and a scroll area that pages
 * reuse. PageAppBar lays out a back button that pops the current screen, a centred title that
 * takes the spare width, and a fixed 40 x 40 slot that setAction fills with one icon button,
 * replacing any earlier one. PageHeading pairs an icon label with an elided text label; applyTheme
 * draws both, and setIconName reruns it with the widget's current theme. makeTransparentScroll
 * returns a frameless, resizable scroll area and a content widget, neither filling its background.
 */
#include "components/frame/page_app_bar.h"

#include "components/flow/screen_navigation.h"
#include "components/frame/form_tokens.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/widgets/elided_label.h"
#include "tessaro/widgets/tessaro_icon_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

namespace {
constexpr int kBarHeight = 56;
// Bar buttons are 40 across, the same as the action slot, so the two sides of the title balance.
const TessaroIconButton::Options kBarButton{.borderRadius = 30, .buttonSize = 40};
} // namespace

PageAppBar::PageAppBar(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(kBarHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The back action pops the screen synchronously and then finishes the task at once.
    m_back = new TessaroIconButton(TzIcon::named(QStringLiteral("arrow_back"), 24, Qt::white),
                                   []() -> QCoro::Task<void> {
                                       popScreen();
                                       co_return;
                                   },
                                   kBarButton, this);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("appBarTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setTextFormat(Qt::PlainText);
    // The title font is a fixed white Outfit, not a theme style, so it stays readable on the
    // primary fill.
    TextStyles::make(QStringLiteral("Outfit"), 24, 500, Qt::white).applyTo(m_title);
    // Keeps the title centred whether or not there is an action.
    m_actionSlot = new QWidget(this);
    // The slot holds its 40 x 40 size even when empty, so the title, which takes the stretch,
    // stays centred.
    m_actionSlot->setFixedSize(40, 40);
    auto *slotLayout = new QHBoxLayout(m_actionSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->addWidget(m_back, 0, Qt::AlignVCenter);
    row->addWidget(m_title, 1);
    row->addWidget(m_actionSlot, 0, Qt::AlignVCenter);
}

void PageAppBar::setTitle(const QString &title) { m_title->setText(title); }
QString PageAppBar::title() const { return m_title->text(); }

TessaroIconButton *PageAppBar::setAction(const QString &iconName, AsyncAction action)
{
    // Deleting a null pointer does nothing, so the first call only creates; on later calls the
    // earlier button is destroyed and leaves the slot before the new one is added.
    delete m_action;
    m_action = new TessaroIconButton(TzIcon::named(iconName, 24, Qt::white), std::move(action), kBarButton,
                                     m_actionSlot);
    m_action->setObjectName(QStringLiteral("appBarAction"));
    m_actionSlot->layout()->addWidget(m_action);
    return m_action;
}

void PageAppBar::paintEvent(QPaintEvent *)
{
    // Filled from the widget's theme on every paint.
    QPainter(this).fillRect(rect(), TessaroTheme::of(this).primary());
}

PageHeading::PageHeading(const QString &iconName, QWidget *parent)
    : QWidget(parent), m_iconName(iconName), m_icon(new QLabel(this)), m_text(new ElidedLabel(this))
{
    // With a fixed size policy the heading takes its size hint, but never less than the sign-in
    // column width; setText calls adjustSize to take up a new hint.
    setMinimumWidth(kAuthFormWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_text->setTextFormat(Qt::PlainText);
    m_icon->setFixedSize(39, 39);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(m_icon);
    row->addWidget(m_text, 1);
}

void PageHeading::setIconName(const QString &iconName)
{
    m_iconName = iconName;
    applyTheme(TessaroTheme::of(this));
}

void PageHeading::setText(const QString &text)
{
    m_text->setText(text);
    adjustSize();
}
QString PageHeading::text() const { return m_text->text(); }

void PageHeading::applyTheme(const TessaroTheme &theme)
{
    const TzIcon icon = TzIcon::named(m_iconName, 39, theme.primaryText());
    // The icon pixmap is rendered for the widget's device pixel ratio, in primaryText.
    m_icon->setPixmap(icon.pixmap(theme.primaryText(), devicePixelRatioF()));
    jakarta(36, 600, theme.primaryText()).applyTo(m_text);
}

TransparentScroll makeTransparentScroll(QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(area);
    content->setAutoFillBackground(false);
    // The content widget is only parented to the area here, not set as its scrolled widget; both
    // are handed back to the caller.
    return {area, content};
}
