/*
 * Builds the edit screens' shared frame: an app bar, a scrolling content column with a heading and
 * a fixed-width body, and a main button either below the scroll area or at the end of the body.
 * Screens add fields, switches and tabs through it; fields join the form for validation and the
 * theme refresh. Each resize of the frame or viewport, and each relayout of the content, runs
 * fitColumn, which keeps the body column between kMinFormWidth and kFormWidth and shrinks every
 * row sized to the column by the same amount. Presses on the frame or its backgrounds clear the
 * focus.
 */
#include "components/frame/edit_page_frame.h"

#include "components/frame/page_app_bar.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/utils/utils.h"
#include "tessaro/widgets/tessaro_drop_down.h"
#include "tessaro/widgets/clear_focus.h"
#include "tessaro/widgets/tz_button.h"
#include "tessaro/widgets/tz_switch.h"
#include "tessaro/widgets/tz_tabs.h"

#include <QEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kFieldSpacing = 16;
constexpr int kMargin = 16;

// The width a widget of the body was given by its screen (its fixed width when
// first seen), or -1 when it has none. Kept, so that it widens back.
int naturalWidth(QWidget *w)
{
    // The first reading is stored as a widget property, so later narrowings measure from the width
    // the screen gave, not from one already narrowed.
    static const char *const kKey = "formNaturalWidth";
    const QVariant kept = w->property(kKey);
    if (kept.isValid())
        return kept.toInt();
    const int natural = w->minimumWidth() == w->maximumWidth() ? w->maximumWidth() : -1;
    w->setProperty(kKey, natural);
    return natural;
}

// A row sized to the column (half of it or more) narrows by as much as the
// column; its children are fitted the same way. Fields and buttons keep their
// own sizing and take a limit; a drop-down is one piece.
void fitToColumn(QWidget *w, int narrowing)
{
    const int natural = naturalWidth(w);
    // A width that is not fixed (-1) or is below half the form width is never sized, though other
    // widgets of that kind are still walked for children. For natural 300 and narrowing 40 the
    // limit is 260; with no narrowing the limit is 0, which lifts the limit and restores the
    // natural width.
    const bool sized = natural >= EditPageFrame::kFormWidth / 2;
    const int limit = narrowing > 0 ? natural - narrowing : 0;  // 0: no limit
    if (auto *field = qobject_cast<TzTextField *>(w)) {
        if (sized)
            field->setWidthLimit(limit);
        return;
    }
    if (auto *button = qobject_cast<TzButtonWidget *>(w)) {
        if (sized)
            button->setWidthLimit(limit);
        return;
    }
    // If the narrowing reaches the natural width, the limit is not positive and the natural width
    // is kept.
    if (sized)
        w->setFixedWidth(limit > 0 ? limit : natural);
    if (qobject_cast<TessaroDropDownBase *>(w))
        return;
    for (QObject *child : w->children())
        if (auto *cw = qobject_cast<QWidget *>(child); cw && !cw->isWindow())
            fitToColumn(cw, narrowing);
}
}  // namespace

EditPageFrame::EditPageFrame(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("editPageFrame"));
    setAutoFillBackground(true);
    m_form = new TzForm(this);

    m_appBar = new PageAppBar(this);
    m_heading = new PageHeading(QString(), this);
    m_heading->setObjectName(QStringLiteral("pageHeading"));

    const TransparentScroll scroll = makeTransparentScroll(this);
    m_scroll = scroll.area;
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = scroll.content;
    m_content->setObjectName(QStringLiteral("editPageBody"));
    m_contentColumn = new QVBoxLayout(m_content);
    m_contentColumn->setContentsMargins(kMargin, kHeadingTopGap, kMargin, kMargin);
    m_contentColumn->setSpacing(kHeadingBottomGap);
    m_contentColumn->addWidget(m_heading, 0, Qt::AlignHCenter);
    m_bodyHolder = new QWidget(m_content);
    m_bodyHolder->setFixedWidth(kFormWidth);
    m_body = newColumn(m_bodyHolder);
    m_contentColumn->addWidget(m_bodyHolder, 0, Qt::AlignHCenter);
    m_contentColumn->addStretch(1);
    m_scroll->setWidget(m_content);

    // The main button stays hidden until setMainButton gives it an action.
    m_mainButton = new TzButtonWidget(QString(), {}, mainButtonOptions(TessaroTheme::of(this)), {}, this);
    m_mainButton->setObjectName(QStringLiteral("mainButton"));
    m_mainButton->hide();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_appBar);
    column->addWidget(m_scroll, 1);
    m_buttonRow = new QVBoxLayout;
    m_buttonRow->setContentsMargins(kMargin, kMargin, kMargin, kMargin + 8);
    m_buttonRow->addWidget(m_mainButton, 0, Qt::AlignHCenter);
    column->addLayout(m_buttonRow);

    // Clicks on the body's background reach the frame through the scroll area;
    // rows the screen adds later are fitted to the column when the body lays
    // them out.
    m_content->installEventFilter(this);
    m_scroll->viewport()->installEventFilter(this);
    // The body holder is watched only for presses, so a click on its background clears the focus
    // too.
    m_bodyHolder->installEventFilter(this);
    // The window colour comes from the application's palette (primaryBackground).
    bindRefresh(this, [this] { applyTheme(); });
}

QVBoxLayout *EditPageFrame::newColumn(QWidget *holder)
{
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kFieldSpacing);
    column->setAlignment(Qt::AlignTop);
    return column;
}

void EditPageFrame::setTitle(const QString &title) { m_appBar->setTitle(title); }
QString EditPageFrame::title() const { return m_appBar->title(); }

void EditPageFrame::setHeadingIcon(const QString &iconName) { m_heading->setIconName(iconName); }
void EditPageFrame::setHeadingText(const QString &text) { m_heading->setText(text); }

void EditPageFrame::setHeadingName(const QString &storedName, const QString &fallback)
{
    m_heading->setText(headingForName(storedName, fallback));
}

QString EditPageFrame::headingText() const { return m_heading->text(); }

QString EditPageFrame::headingForName(const QString &storedName, const QString &fallback)
{
    // An empty stored name shows the fallback; any other name is passed through
    // maybeHandleOverflow with kHeadingNameLength.
    return storedName.isEmpty() ? fallback : maybeHandleOverflow(storedName, kHeadingNameLength);
}

QVBoxLayout *EditPageFrame::addTab(const QString &label)
{
    // The tab bar is created on the first call and added to the body once; later calls only add
    // pages.
    if (!m_tabs) {
        m_tabs = new TzTabs(m_bodyHolder);
        m_tabs->setObjectName(QStringLiteral("editPageTabs"));
        m_body->addWidget(m_tabs);
    }
    auto *page = new QWidget;
    // Each page is watched, so presses on its background clear the focus.
    page->installEventFilter(this);
    QVBoxLayout *column = newColumn(page);
    column->setContentsMargins(0, kFieldSpacing, 0, 0);
    m_tabs->addTab(label, page);
    return column;
}

TessaroDropDownOptions EditPageFrame::dropDownLook(const TessaroTheme &theme, const QString &hint,
                                                   const QString &searchHint)
{
    return editDropDownLook(theme, hint, searchHint);
}

TzTextFieldStyle EditPageFrame::fieldStyle(const TessaroTheme &theme) { return editFieldStyle(theme); }

TzButtonOptions EditPageFrame::mainButtonOptions(const TessaroTheme &theme) { return editButtonOptions(theme); }

TzTextField *EditPageFrame::addTextField(QVBoxLayout *column, const QString &label, FieldValidator validator)
{
    auto *field = new TzTextField(label, fieldStyle(TessaroTheme::of(this)), column->parentWidget());
    if (validator)
        field->setValidator(std::move(validator));
    column->addWidget(field);
    // The field joins the form, so validateForm checks it, and m_fields, so applyTheme restyles
    // it; switches join neither.
    m_form->addField(field);
    m_fields.append(field);
    return field;
}

TzSwitch *EditPageFrame::addSwitch(QVBoxLayout *column, const QString &caption, bool checked)
{
    auto *toggle = new TzSwitch(caption, checked, column->parentWidget());
    column->addWidget(toggle);
    return toggle;
}

void EditPageFrame::setMainButton(const QString &label, AsyncAction action)
{
    m_mainButton->setText(label);
    m_mainButton->setOnPressed(std::move(action));
    m_hasMainButton = true;
    m_mainButton->show();
}

void EditPageFrame::setMainButtonPlacement(MainButtonPlacement placement)
{
    if (placement == m_placement)
        return;
    m_placement = placement;
    // EndOfBody moves the button into the body holder, where fitColumn fits it like any other body
    // row.
    if (placement == MainButtonPlacement::EndOfBody) {
        m_buttonRow->removeWidget(m_mainButton);
        m_buttonRow->setContentsMargins(0, 0, 0, 0);
        m_mainButton->setParent(m_bodyHolder);
        m_body->addWidget(m_mainButton, 0, Qt::AlignHCenter);
    } else {
        m_body->removeWidget(m_mainButton);
        m_mainButton->setParent(this);
        m_buttonRow->setContentsMargins(kMargin, kMargin, kMargin, kMargin + 8);
        m_buttonRow->addWidget(m_mainButton, 0, Qt::AlignHCenter);
    }
    // setParent hides a widget; a button with an action shows again.
    m_mainButton->setVisible(m_hasMainButton);
}

void EditPageFrame::setFullWidthBody(bool fullWidth)
{
    // Full width lifts the holder's fixed width and centring; turning it off restores the width
    // the last fitColumn computed.
    m_fullWidth = fullWidth;
    if (fullWidth) {
        m_bodyHolder->setMinimumWidth(0);
        m_bodyHolder->setMaximumWidth(QWIDGETSIZE_MAX);
        m_contentColumn->setAlignment(m_bodyHolder, Qt::Alignment());
        m_contentColumn->setContentsMargins(0, kHeadingTopGap, 0, 0);
    } else {
        m_bodyHolder->setFixedWidth(m_formWidth);
        m_contentColumn->setAlignment(m_bodyHolder, Qt::AlignHCenter);
        m_contentColumn->setContentsMargins(kMargin, kHeadingTopGap, kMargin, kMargin);
    }
}

void EditPageFrame::setHeadingGap(int pixels) { m_contentColumn->setSpacing(pixels); }

void EditPageFrame::setHeadingVisible(bool visible)
{
    m_heading->setVisible(visible);
    const QMargins m = m_contentColumn->contentsMargins();
    // The top gap goes with the heading, so the body starts at the top when the heading is hidden.
    m_contentColumn->setContentsMargins(m.left(), visible ? kHeadingTopGap : 0, m.right(), m.bottom());
}

bool EditPageFrame::validateForm() { return m_form->validate(); }

void EditPageFrame::applyTheme()
{
    const TessaroTheme &theme = TessaroTheme::of(this);
    m_heading->applyTheme(theme);
    m_mainButton->setOptions(mainButtonOptions(theme));
    for (TzTextField *field : std::as_const(m_fields))
        field->setStyle(fieldStyle(theme));
}

void EditPageFrame::setInitialFocus(QWidget *field) { m_initialFocus = field; }

void EditPageFrame::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show moves the focus, and the field is read at that moment, so a later
    // setInitialFocus has no effect; the QPointer lets the timer skip a field deleted before it
    // fires.
    if (m_shown)
        return;
    m_shown = true;
    // After the first frame, once the window can hold a focus.
    QPointer<QWidget> field = m_initialFocus;
    QTimer::singleShot(0, this, [field] {
        if (field)
            field->setFocus(Qt::OtherFocusReason);
    });
}

void EditPageFrame::mousePressEvent(QMouseEvent *event)
{
    clearFocusOf(this);
    QWidget::mousePressEvent(event);
}

bool EditPageFrame::eventFilter(QObject *watched, QEvent *event)
{
    // A press on any watched object clears the focus; only viewport resizes and content relayouts
    // refit the column.
    if (event->type() == QEvent::MouseButtonPress)
        clearFocusOf(this);
    if ((watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        || (watched == m_content && event->type() == QEvent::LayoutRequest))
        fitColumn();
    return QWidget::eventFilter(watched, event);
}

void EditPageFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitColumn();
}

QSize EditPageFrame::minimumSizeHint() const
{
    // Width enough for the narrowest column plus both margins, so fitColumn's lower bound fits;
    // the height is the base class's.
    return QSize(kMinFormWidth + 2 * kMargin, QWidget::minimumSizeHint().height());
}

void EditPageFrame::fitColumn()
{
    // Setting fixed widths below sends layout requests back through eventFilter; the flag stops
    // them from re-entering.
    if (m_fitting)
        return;
    m_fitting = true;
    // The viewport follows the frame once the layout ran; until then the frame's
    // own width is the better guess.
    const int room = qMin(width(), m_scroll->viewport()->width() > 0 ? m_scroll->viewport()->width() : width());
    // For example, room 400 gives 400 − 32 = 368, kept if it lies between kMinFormWidth and
    // kFormWidth; narrowing is then how far the column falls below kFormWidth.
    const int column = qBound(kMinFormWidth, room - 2 * kMargin, kFormWidth);
    m_formWidth = column;
    const int narrowing = kFormWidth - column;
    // In full width the holder keeps no fixed width, but its rows are still narrowed.
    if (!m_fullWidth)
        m_bodyHolder->setFixedWidth(column);
    m_heading->setMinimumWidth(column);
    for (QObject *child : m_bodyHolder->children())
        if (auto *w = qobject_cast<QWidget *>(child); w && !w->isWindow())
            fitToColumn(w, narrowing);
    // A button below the scroll area is not among the holder's children, so it gets the column
    // width as its limit here, or no limit when the column is at full form width.
    if (!m_bodyHolder->isAncestorOf(m_mainButton))
        m_mainButton->setWidthLimit(narrowing > 0 ? column : 0);
    m_fitting = false;
}
