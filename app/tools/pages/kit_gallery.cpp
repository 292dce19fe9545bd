// A page of every kit control, for checking the themes and controls by eye.
#include "screenshot_registry.h"

#include "components/frame/edit_page_frame.h"
#include "components/frame/link_line.h"
#include "components/frame/page_app_bar.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/ui_host/dialog_service.h"
#include "tessaro/widgets/auto_size_text.h"
#include "tessaro/widgets/avatar_cache.h"
#include "tessaro/widgets/plain_label.h"
#include "tessaro/widgets/tessaro_choice_chips.h"
#include "tessaro/widgets/tessaro_drop_down.h"
#include "tessaro/widgets/tessaro_icon_button.h"
#include "tessaro/widgets/tz_button.h"
#include "tessaro/widgets/tz_help_icon.h"
#include "tessaro/widgets/tz_network_image.h"
#include "tessaro/widgets/tz_spinner.h"
#include "tessaro/widgets/tz_switch.h"
#include "tessaro/widgets/tz_tabs.h"
#include "tessaro/widgets/tz_text_field.h"

#include <QApplication>
#include <qcoro/qcorotimer.h>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// This thin wrapper makes every builder below create its labels the same way, through
// tzPlainLabel.
QLabel *plainLabel(const QString &text, const TextStyle &style, QWidget *parent)
{
    return tzPlainLabel(text, style, parent);
}

// Lays the given widgets out left to right with 12-pixel gaps and reparents each one into the new
// row widget. The trailing stretch keeps them packed to the left at any width.
QWidget *row(QWidget *parent, std::initializer_list<QWidget *> items)
{
    auto *w = new QWidget(parent);
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    for (QWidget *i : items) {
        // Widgets made without a parent, such as the buttons and the spinner passed in further
        // down, get their parent here.
        i->setParent(w);
        h->addWidget(i);
    }
    h->addStretch(1);
    return w;
}

// Shows the eleven listed theme colours two per grid row. Chip i goes to row i / 2 and column (i %
// 2) * 2, with its name in the next column; for example, i = 3 puts the chip at row 1, column 2
// and its name at column 3.
QWidget *swatches(const TessaroTheme &t, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *grid = new QGridLayout(w);
    grid->setContentsMargins(0, 0, 0, 0);
    const QList<std::pair<QString, QColor>> slots = {
        {u"primary"_s, t.primary()},           {u"secondary"_s, t.secondary()},
        {u"primaryText"_s, t.primaryText()},   {u"secondaryText"_s, t.secondaryText()},
        {u"primaryBackground"_s, t.primaryBackground()}, {u"secondaryBackground"_s, t.secondaryBackground()},
        {u"accent1"_s, t.accent1()},           {u"accent3"_s, t.accent3()},
        {u"accent4"_s, t.accent4()},           {u"error"_s, t.error()},
        {u"info"_s, t.info()},
    };
    for (int i = 0; i < slots.size(); ++i) {
        auto *chip = new QLabel(w);
        chip->setFixedSize(28, 28);
        // autoFillBackground makes the label paint its palette's Window colour, which the next
        // lines set to the slot colour.
        chip->setAutoFillBackground(true);
        QPalette p = chip->palette();
        p.setColor(QPalette::Window, slots[i].second);
        chip->setPalette(p);
        chip->setFrameShape(QFrame::Box);
        grid->addWidget(chip, i / 2, (i % 2) * 2);
        grid->addWidget(plainLabel(slots[i].first, t.labelMedium(), w), i / 2, (i % 2) * 2 + 1);
    }
    return w;
}

// Look of the full-width form button: 370 by 44 pixels, white 16-point text on the primary colour,
// elevation 3, radius 12 and a transparent 1-pixel border.
TzButtonOptions formButton(const TessaroTheme &t)
{
    TzButtonOptions o;
    o.textStyle = t.titleSmall().override(u"Plus Jakarta Sans"_s, {.color = QColor(Qt::white), .fontSize = 16});
    o.width = 370;
    o.height = 44;
    o.color = t.primary();
    o.elevation = 3;
    o.borderRadius = 12;
    o.borderSide = BorderSide{Qt::transparent, 1};
    return o;
}

// Look of the compact panel button: height 36, 16 pixels of side padding instead of a fixed width,
// a secondary background fill and a 6-pixel gap to the right of the icon.
TzButtonOptions panelButton(const TessaroTheme &t)
{
    TzButtonOptions o;
    o.textStyle = t.titleSmall().override(u"Manrope"_s, {.color = t.primaryText(), .fontSize = 14});
    o.height = 36;
    o.padding = QMargins(16, 0, 16, 0);
    o.color = t.secondaryBackground();
    o.iconPadding = QMargins(0, 0, 6, 0);
    o.borderRadius = 8;
    return o;
}

// Two columns side by side on a wide window, one under the other on a narrow one.
class GalleryPage : public QWidget
{
public:
    // Creates two column widgets and then a stretch inside one box layout whose direction
    // resizeEvent switches. The columns are aligned to the top, so a shorter column is not
    // stretched to match the other.
    GalleryPage()
    {
        m_box = new QBoxLayout(QBoxLayout::LeftToRight, this);
        m_box->setContentsMargins(32, 24, 32, 24);
        m_box->setSpacing(32);
        // c is a reference into the array, so each new layout pointer is stored in m_cols.
        for (auto *&c : m_cols) {
            auto *w = new QWidget(this);
            c = new QVBoxLayout(w);
            c->setContentsMargins(0, 0, 0, 0);
            c->setSpacing(14);
            m_box->addWidget(w, 0, Qt::AlignTop);
        }
        m_box->addStretch(1);
    }
    // i must be 0 or 1, because the array has two slots and there is no range check.
    QVBoxLayout *column(int i) const { return m_cols[i]; }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        // At 900 pixels or more the columns sit side by side, and below that they stack. The
        // direction is set before the base handler runs.
        m_box->setDirection(width() >= 900 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        QWidget::resizeEvent(e);
    }

private:
    QBoxLayout *m_box = nullptr;
    QVBoxLayout *m_cols[2] = {nullptr, nullptr};
};

// A task that finishes only after an hour. Buttons are given it as their action, so a clicked
// button stays waiting on it for that long.
QCoro::Task<void> neverEnding()
{
    QTimer timer;
    timer.setSingleShot(true);
    // The timer lives in the coroutine frame, so it stays alive until the await resumes.
    timer.start(std::chrono::hours(1));
    co_await timer;
}

// A gallery page in a frameless scroll area (the area is what the tool renders).
std::pair<QScrollArea *, GalleryPage *> scrolledGallery()
{
    // widgetResizable makes the gallery follow the viewport's width, and that width is what drives
    // GalleryPage's switch between two columns and one.
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *gallery = new GalleryPage;
    scroll->setWidget(gallery);
    return {scroll, gallery};
}

QWidget *buildGallery()
{
    auto [scroll, gallery] = scrolledGallery();
    // Controls are parented to the gallery rather than to the scroll area, and the theme is looked
    // up from the gallery.
    QWidget *page = gallery;
    const TessaroTheme &t = TessaroTheme::of(page);
    QVBoxLayout *col = gallery->column(0);

    col->addWidget(plainLabel(tzText(u"sc1veaaj"_s), t.displaySmall(), page));
    col->addWidget(plainLabel(u"headlineSmall · titleLarge below"_s, t.headlineSmall(), page));
    col->addWidget(plainLabel(u"titleLarge Outfit 22"_s, t.titleLarge(), page));
    col->addWidget(plainLabel(u"titleMedium · info colour"_s, t.titleMedium(), page));
    col->addWidget(plainLabel(u"labelMedium · bodyLarge · bodyMedium: zażółć gęślą jaźń"_s, t.labelMedium(), page));
    col->addWidget(plainLabel(u"<b>Plain text, never markup</b>"_s, t.bodyLarge(), page));
    col->addWidget(swatches(t, page));

    TzTextFieldStyle fieldStyle;
    fieldStyle.textStyle = t.bodyMedium().override(u"Plus Jakarta Sans"_s);
    fieldStyle.labelStyle = t.labelMedium().override(u"Plus Jakarta Sans"_s);
    auto *email = new TzTextField(tzText(u"88bhtxwa"_s), fieldStyle, page);
    email->setText(u"anna@example.test"_s);
    auto *password = new TzTextField(tzText(u"fnsdpnfn"_s), fieldStyle, page);
    password->setPasswordToggle(true);
    // The validator returns an error text for an empty value and nullopt otherwise. The field is
    // still empty when validate() runs just below, so the error branch is the one taken.
    password->setValidator([](const QString &s) -> std::optional<QString> {
        return s.isEmpty() ? std::optional<QString>(tzText(u"sdh4w7to"_s)) : std::nullopt;
    });
    password->validate();
    // This field gets neither text nor a validator, so it shows a field nobody has touched.
    auto *empty = new TzTextField(tzText(u"zrxtginw"_s), fieldStyle, page);
    col->addWidget(email);
    col->addWidget(password);
    col->addWidget(empty);

    // It has the same look and action as the next button but is never clicked, so it stays in its
    // idle state.
    col->addWidget(new TzButtonWidget(tzText(u"mqk3elm5"_s), [] { return neverEnding(); }, formButton(t), {}, page));
    auto *busy = new TzButtonWidget(tzText(u"7p2837az"_s), [] { return neverEnding(); }, formButton(t), {}, page);
    busy->click(); // shows the spinner
    col->addWidget(busy);
    // This button has no action and its width is cut to 200, against a text that is far longer.
    // The lambda is invoked at once; it copies formButton's options and narrows them.
    auto *longLabel = new TzButtonWidget(u"A label far too long to fit into this small button"_s, nullptr,
                                         [&] {
                                             TzButtonOptions o = formButton(t);
                                             o.width = 200;
                                             return o;
                                         }(),
                                         {}, page);
    col->addWidget(longLabel);
    // Everything below this line goes into the second column.
    col = gallery->column(1);
    // tzVariableText gives this label two language forms, while Alias is a single literal. Both
    // buttons are made without a parent, and row() reparents them.
    col->addWidget(row(page, {new TzButtonWidget(tzVariableText(u"Add book"_s, u"Dodaj książkę"_s), nullptr,
                                                 panelButton(t), TzIcon::named(u"add"_s, 15)),
                              new TzButtonWidget(u"Alias"_s, nullptr, panelButton(t),
                                                 TzIcon::named(u"arrow_upward"_s, 15))}));

    // Two icon button looks: a borderless round one (radius 30 on a 40-pixel button) and a boxed
    // one with a fill, a 1-pixel border and radius 10.
    const TessaroIconButton::Options iconLook{.borderRadius = 30, .buttonSize = 40};
    const TessaroIconButton::Options boxed{.borderRadius = 10,
                                           .buttonSize = 36,
                                           .fillColor = t.secondaryBackground(),
                                           .borderColor = t.secondaryText(),
                                           .borderWidth = 1};
    col->addWidget(row(page, {new TessaroIconButton(TzIcon::named(u"arrow_back"_s, 24), nullptr, iconLook),
                              new TessaroIconButton(TzIcon::named(u"edit"_s, 20, t.secondaryText()), nullptr, boxed),
                              new TessaroIconButton(TzIcon::named(u"delete_outline"_s, 20, t.error()), nullptr, boxed),
                              new TessaroIconButton(TzIcon::named(u"settings"_s, 24, t.primary()), nullptr, iconLook),
                              new TzSpinner}));

    TessaroDropDownOptions ddLook;
    ddLook.hintText = tzText(u"44ozv9y1"_s);
    ddLook.searchHintText = tzText(u"ycee5fpe"_s);
    ddLook.icon = TzIcon::named(u"keyboard_arrow_down"_s);
    ddLook.fillColor = t.secondaryBackground();
    ddLook.textStyle = t.bodyMedium().override(u"Plus Jakarta Sans"_s);
    // The search field reuses the main text style. Any option not set here keeps the struct's
    // default.
    ddLook.searchTextStyle = ddLook.textStyle;
    ddLook.searchHintTextStyle = t.labelMedium().override(u"Plus Jakarta Sans"_s);
    ddLook.borderWidth = 2;
    ddLook.borderColor = t.secondaryBackground();
    ddLook.isSearchable = true;
    // This controller starts with no value (nullopt), so the first drop-down has no choice made.
    // The second drop-down starts at en, its second item.
    auto *books = new FormFieldController<int>(std::nullopt, page);
    // Values and labels are parallel lists: value 1 pairs with Home and value 2 pairs with Work.
    col->addWidget(new TessaroDropDown<int>(books, {1, 2}, {u"Home"_s, u"Work"_s}, nullptr, ddLook, page));
    auto *lang = new FormFieldController<QString>(u"en"_s, page);
    col->addWidget(new TessaroDropDown<QString>(lang, {u"pl"_s, u"en"_s}, {u"Polski"_s, u"English"_s}, nullptr,
                                                ddLook, page));

    TessaroChoiceChips::Options chipLook;
    chipLook.selectedChipStyle = {t.info(), t.bodyMedium().override(u"Manrope"_s, {.color = t.primaryText()}), 8};
    chipLook.unselectedChipStyle = {t.secondaryBackground(),
                                    t.bodyMedium().override(u"Manrope"_s, {.color = t.secondaryText()}), 8};
    chipLook.initialized = true;
    // Two of the six chips start selected, servers and vip, given by the same strings as the chip
    // list.
    auto *tags = new FormFieldController<QStringList>(QStringList{u"servers"_s, u"vip"_s}, page);
    auto *chips = new TessaroChoiceChips({{u"servers"_s}, {u"office"_s}, {u"vip"_s}, {u"home lab"_s},
                                          {u"customers"_s}, {u"backup"_s}},
                                         nullptr, tags, chipLook, page);
    // Caps the chips at 600 pixels so they cannot spread across a wide column.
    chips->setMaximumWidth(600);
    col->addWidget(chips);
    auto *fit = new AutoSizeText(u"Shrinks to fit: Ukryty w książkach współdzielonych"_s, page);
    fit->setTextStyle(t.bodyLarge());
    fit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The fixed 260-pixel width gives AutoSizeText a bounded box to fit its text into.
    fit->setFixedWidth(260);
    col->addWidget(fit);
    // The scroll area is returned, not the gallery; setWidget gave the scroll area ownership of
    // the gallery.
    return scroll;
}

// The form controls of the editing screens: switches, tabs, the "?" icon with its
// text shown, the digits-only and read-only fields, the picture.
QWidget *buildFormGallery()
{
    auto [scroll, gallery] = scrolledGallery();
    QWidget *page = gallery;
    const TessaroTheme &t = TessaroTheme::of(page);
    QVBoxLayout *col = gallery->column(0);
    col->addWidget(plainLabel(u"Switches"_s, t.headlineSmall(), page));
    // Four switches covering every on/off and enabled/disabled combination, unpacked with a
    // structured binding from a braced list of tuples.
    for (const auto &[caption, on, enabled] : {std::tuple{u"Favourite (on)"_s, true, true},
                                              std::tuple{u"Hidden (off)"_s, false, true},
                                              std::tuple{u"Default (on, disabled)"_s, true, false},
                                              std::tuple{u"Active (off, disabled)"_s, false, false}}) {
        auto *toggle = new TzSwitch(caption, on, page);
        toggle->setEnabled(enabled);
        toggle->setFixedWidth(370);
        col->addWidget(toggle);
    }
    // The help icon and a switch share one 370-pixel row, and the switch takes the spare width
    // through its stretch factor of 1.
    auto *helpRow = new QWidget(page);
    helpRow->setFixedWidth(370);
    auto *h = new QHBoxLayout(helpRow);
    h->setContentsMargins(0, 0, 0, 0);
    auto *hidden = new TzSwitch(u"Hidden"_s, false, helpRow);
    auto *help = new TzHelpIcon(u"Hidden in shared books <b>(plain text)</b>"_s, helpRow);
    h->addWidget(help);
    h->addWidget(hidden, 1);
    col->addWidget(helpRow);
    col->addSpacing(48);  // room for the bubble

    col->addWidget(plainLabel(u"Fields"_s, t.headlineSmall(), page));
    // Uses the same field style as EditPageFrame, so these fields match the ones built by
    // buildFrame.
    const TzTextFieldStyle style = EditPageFrame::fieldStyle(t);
    auto *digits = new TzTextField(u"ID (digits only)"_s, style, page);
    digits->setDigitsOnly(true);
    digits->setText(u"123456789"_s);
    auto *readOnly = new TzTextField(u"Book (read-only)"_s, style, page);
    readOnly->setText(u"Work"_s);
    // The text is set first and the field is then made read-only.
    readOnly->setReadOnly(true);
    col->addWidget(digits);
    col->addWidget(readOnly);

    col = gallery->column(1);
    col->addWidget(plainLabel(u"Tabs"_s, t.headlineSmall(), page));
    auto *tabs = new TzTabs(page);
    // The tab widget is fixed at 370 by 120 pixels. setCurrentIndex(1) below selects the middle
    // tab, Personal.
    tabs->setFixedSize(370, 120);
    for (const QString &label : {u"Main"_s, u"Personal"_s, u"Tags"_s}) {
        auto *tabPage = new QWidget;
        auto *v = new QVBoxLayout(tabPage);
        // label + " page" gives, for example, "Main page" on the first tab.
        v->addWidget(plainLabel(label + u" page"_s, t.bodyMedium(), tabPage));
        tabs->addTab(label, tabPage);
    }
    tabs->setCurrentIndex(1);
    col->addWidget(tabs);

    col->addWidget(plainLabel(u"Picture 100 x 100"_s, t.headlineSmall(), page));
    // Paints a 160 by 120 picture: a primary-coloured circle of radius 40 centred at (80, 60) on
    // the secondary background. It is then stored in AvatarCache under the same address that the
    // first image is given.
    QImage picture(160, 120, QImage::Format_ARGB32);
    picture.fill(t.secondaryBackground());
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(t.primary());
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(80, 60), 40, 40);
    }
    const QString address = u"https://example.test/gallery-picture.png"_s;
    AvatarCache::instance().insertImage(address, picture);
    auto *image = new TzNetworkImage(page);
    image->setAddress(address);
    // The second image gets an address that was never inserted into the cache, and it is placed
    // beside the first.
    auto *empty = new TzNetworkImage(page);
    empty->setAddress(u"file:///not/fetched.png"_s);
    col->addWidget(row(page, {image, empty}));

    // The "?" text as a tap shows it.
    QTimer::singleShot(40, help, [help] { help->showText(); });
    return scroll;
}

// An edit screen's frame with two tabs, fields, switches and the main button.
QWidget *buildFrame(const QString &storedName)
{
    auto *frame = new EditPageFrame;
    frame->setTitle(tzVariableText(u"Edit book"_s, u"Edycja książki"_s));
    frame->setHeadingIcon(u"bookmark_border"_s);
    // storedName goes both to the heading and to the Name field below. The edit-page-frame-short
    // page passes an empty QString here.
    frame->setHeadingName(storedName, u"book"_s);
    // Only the first tab's layout is kept, and every field and switch goes into it; the second tab
    // stays empty.
    QVBoxLayout *details = frame->addTab(tzVariableText(u"Details"_s, u"Szczegóły"_s));
    frame->addTab(tzVariableText(u"Sharing"_s, u"Udostępnianie"_s));
    frame->addTextField(details, tzVariableText(u"Name"_s, u"Nazwa"_s))->setText(storedName);
    frame->addTextField(details, tzVariableText(u"Description"_s, u"Opis"_s));
    frame->addSwitch(details, tzVariableText(u"Shared"_s, u"Współdzielona"_s), true);
    auto *password = frame->addTextField(details, tzVariableText(u"Password"_s, u"Hasło"_s));
    password->setPasswordToggle(true);
    password->setText(u"secret"_s);
    // The Default switch is on but disabled, so the frame shows that state as well.
    frame->addSwitch(details, tzVariableText(u"Default"_s, u"Domyślna"_s), true)->setEnabled(false);
    frame->addSwitch(details, tzVariableText(u"Active"_s, u"Aktywna"_s), true);
    // The main button's action never finishes, as with the gallery buttons.
    frame->setMainButton(tzVariableText(u"Save"_s, u"Zapisz"_s), [] { return neverEnding(); });
    return frame;
}

// One control drawn with the keyboard focus: made in a window of its own (a
// page can focus only one control at a time), focused as after a Tab, grabbed.
QPixmap focusedShot(const std::function<QWidget *(QWidget *host)> &make, const TessaroTheme &t)
{
    // host is a local widget that is never shown on screen and is filled with the theme's primary
    // background. It is destroyed on return, and the control made as its child is destroyed with
    // it once the grab is done.
    QWidget host;
    host.setAttribute(Qt::WA_DontShowOnScreen);
    QPalette pal = host.palette();
    pal.setColor(QPalette::Window, t.primaryBackground());
    host.setPalette(pal);
    host.setAutoFillBackground(true);
    auto *box = new QVBoxLayout(&host);
    box->setContentsMargins(8, 8, 8, 8);
    QWidget *control = make(&host);
    box->addWidget(control, 0, Qt::AlignLeft);
    // The host is shown and made the active window so that focus can land in it.
    // WA_KeyboardFocusChange then marks the change as coming from the keyboard, which matches the
    // Tab reason given below.
    host.show();
    host.activateWindow();
    QApplication::setActiveWindow(&host);
    host.setAttribute(Qt::WA_KeyboardFocusChange);
    // Starts from the focus proxy when there is one. For compound controls the casts pick the
    // inner widget: a text field's eye button if it has one, otherwise its line edit; the link
    // line's label; the second tab button; or the second chip.
    QWidget *target = control->focusProxy() ? control->focusProxy() : control;
    if (auto *field = qobject_cast<TzTextField *>(control))
        target = field->eyeButton() ? static_cast<QWidget *>(field->eyeButton()) : field->lineEdit();
    if (auto *line = qobject_cast<LinkLine *>(control))
        target = line->linkLabel();
    if (auto *tabs = qobject_cast<TzTabs *>(control))
        target = tabs->tabButton(1);
    if (auto *chips = qobject_cast<TessaroChoiceChips *>(control))
        target = chips->chip(1);
    target->setFocus(Qt::TabFocusReason);
    // processEvents lets the focus change and the repaint be handled before grab() renders the
    // host.
    QCoreApplication::processEvents();
    return host.grab();
}

// Every focusable control of the kit with the keyboard focus, in the theme's colours.
QWidget *buildFocusGallery()
{
    auto [scroll, gallery] = scrolledGallery();
    QWidget *page = gallery;
    const TessaroTheme &t = TessaroTheme::of(page);
    // Each entry pairs a caption with a factory that takes the host. The factories capture t by
    // reference, which stays valid because focusedShot runs them before this function returns.
    const QList<std::pair<QString, std::function<QWidget *(QWidget *)>>> controls = {
        {u"Button"_s,
         [&t](QWidget *h) {
             TzButtonOptions o = formButton(t);
             o.width = 300;
             return new TzButtonWidget(tzText(u"mqk3elm5"_s), nullptr, o, {}, h);
         }},
        {u"Panel button"_s,
         [&t](QWidget *h) {
             return new TzButtonWidget(u"Alias"_s, nullptr, panelButton(t), TzIcon::named(u"arrow_upward"_s, 15), h);
         }},
        {u"Icon buttons"_s,
         [&t](QWidget *h) {
             return new TessaroIconButton(TzIcon::named(u"edit"_s, 20, t.secondaryText()), nullptr,
                                          {.borderRadius = 10,
                                           .buttonSize = 36,
                                           .fillColor = t.secondaryBackground(),
                                           .borderColor = t.secondaryText(),
                                           .borderWidth = 1},
                                          h);
         }},
        {u"Round icon button"_s,
         [](QWidget *h) {
             return new TessaroIconButton(TzIcon::named(u"arrow_back"_s, 24), nullptr,
                                          {.borderRadius = 30, .buttonSize = 40}, h);
         }},
        {u"Eye toggle"_s,
         [](QWidget *h) {
             // This factory reads the theme through TessaroTheme::of() instead of capturing t.
             TzTextFieldStyle style = EditPageFrame::fieldStyle(TessaroTheme::of());
             style.width = 300;
             auto *f = new TzTextField(tzText(u"fnsdpnfn"_s), style, h);
             f->setPasswordToggle(true);
             f->setText(u"secret"_s);
             return f;
         }},
        {u"Drop-down"_s,
         [&t](QWidget *h) {
             TessaroDropDownOptions look = EditPageFrame::dropDownLook(t, u"Book"_s, u"Search"_s);
             look.width = 300;
             auto *value = new FormFieldController<int>(1, h);
             return new TessaroDropDown<int>(value, {1, 2}, {u"Home"_s, u"Work"_s}, nullptr, look, h);
         }},
        {u"Chips"_s,
         [&t](QWidget *h) {
             TessaroChoiceChips::Options look;
             look.selectedChipStyle = {t.info(), t.bodyMedium().override(u"Manrope"_s, {.color = t.primaryText()}), 8};
             look.unselectedChipStyle = {t.secondaryBackground(),
                                         t.bodyMedium().override(u"Manrope"_s, {.color = t.secondaryText()}), 8};
             look.initialized = true;
             auto *on = new FormFieldController<QStringList>(QStringList{u"servers"_s}, h);
             auto *chips = new TessaroChoiceChips({{u"servers"_s}, {u"office"_s}, {u"vip"_s}}, nullptr, on, look, h);
             chips->setFixedWidth(300);
             return chips;
         }},
        {u"Tabs"_s,
         [](QWidget *h) {
             auto *tabs = new TzTabs(h);
             tabs->setFixedSize(300, 50);
             for (const QString &label : {u"Main"_s, u"Personal"_s, u"Tags"_s})
                 tabs->addTab(label, new QWidget);
             return tabs;
         }},
        {u"Switch"_s,
         [](QWidget *h) {
             auto *s = new TzSwitch(u"Active"_s, true, h);
             s->setFixedWidth(300);
             return s;
         }},
        {u"Help icon"_s, [](QWidget *h) { return new TzHelpIcon(u"Why"_s, h); }},
        {u"Link line"_s,
         [&t](QWidget *h) {
             auto *line = new LinkLine(h);
             line->setTexts(tzText(u"fba8k5jb"_s), tzText(u"rs3v198d"_s));
             line->setTheme(t);
             return line;
         }},
        {u"Text link"_s,
         [&t](QWidget *h) {
             auto *link = new TextLink(h);
             link->setText(u"Privacy policy"_s);
             link->applyTheme(t);
             return link;
         }},
    };
    // The first controls.size() / 2 entries go into column 0 and the rest into column 1. With 12
    // entries, indexes 0 to 5 go on the left and 6 to 11 on the right.
    for (int i = 0; i < controls.size(); ++i) {
        QVBoxLayout *col = gallery->column(i < controls.size() / 2 ? 0 : 1);
        col->addWidget(plainLabel(controls[i].first, t.labelMedium(), page));
        auto *shot = new QLabel(page);
        // The label holds only the pixmap; the live control is destroyed together with
        // focusedShot's host.
        shot->setPixmap(focusedShot(controls[i].second, t));
        col->addWidget(shot);
    }
    return scroll;
}

// A question over a page, as the screens ask it, with the focus it opens with.
class DialogHost : public QWidget
{
public:
    // The frame is created before the dialog, so the dialog, as the later sibling, is stacked
    // above it. resizeEvent makes both of them fill the host.
    DialogHost()
    {
        m_frame = buildFrame(u"Work"_s);
        m_frame->setParent(this);
        // The request holds a title, a message with a bold book name, and a list of button label
        // and flag pairs.
        m_dialog = new TzDialog(TzDialogRequest{tzVariableText(u"Remove book"_s, u"Usuń książkę"_s),
                                                tzVariableText(u"Are you sure to remove <b>Work</b>?"_s,
                                                               u"Czy na pewno usunąć <b>Work</b>?"_s),
                                                {{u"Anuluj"_s, false}, {u"Usuń"_s, true}}},
                                this);
        // The flags are reset to Qt::Widget before show(), so show() displays the dialog as a
        // child of this host.
        m_dialog->setWindowFlags(Qt::Widget);
        m_dialog->show();
        // Here the dialog is a part of this window, not one of its own: the
        // window shows the focus the dialog opens with.
        QTimer::singleShot(0, this, [this] {
            activateWindow();
            QApplication::setActiveWindow(this);
            setAttribute(Qt::WA_KeyboardFocusChange);
            m_dialog->defaultButton()->setFocus(Qt::OtherFocusReason);
        });
    }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        // Both children are kept at the host's full size, with the dialog on top.
        m_frame->setGeometry(rect());
        m_dialog->setGeometry(rect());
        QWidget::resizeEvent(e);
    }

private:
    QWidget *m_frame = nullptr;
    TzDialog *m_dialog = nullptr;
};

} // namespace

// Each page name is paired with its builder. The two edit-page-frame pages differ only in the
// stored name: a long one versus an empty one.
VORLUNE_SCREENSHOT_PAGE("kit-gallery", [] { return buildGallery(); });
VORLUNE_SCREENSHOT_PAGE("kit-gallery-forms", [] { return buildFormGallery(); });
VORLUNE_SCREENSHOT_PAGE("edit-page-frame", [] { return buildFrame(u"Servers in the office"_s); });
VORLUNE_SCREENSHOT_PAGE("edit-page-frame-short", [] { return buildFrame(QString()); });
VORLUNE_SCREENSHOT_PAGE("kit-dialog", [] { return new DialogHost; });
VORLUNE_SCREENSHOT_PAGE("kit-focus", [] { return buildFocusGallery(); });
