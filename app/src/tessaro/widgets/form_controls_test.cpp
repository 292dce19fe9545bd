/*
 * Builds the kit's form controls in real windows and checks how they behave: switches, keyboard
 * use, dialogs, focus rings, tabs, the help icon, the digits filter, read-only fields and pictures
 * loaded through AvatarCache. Most tests are data-driven: a _data slot fills a table and the test
 * slot QFETCHes one row. makeProbe builds a named control in a ControlWindow and returns the
 * widget that takes input, plus a closure that reports what happened as a word, so one table can
 * cover many controls. Tests that use the AvatarCache singleton clear it and give it a local
 * network first, then reset both, because its state outlives each test.
 */
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/ui_host/dialog_service.h"
#include "tessaro/widgets/avatar_cache.h"
#include "tessaro/widgets/tessaro_choice_chips.h"
#include "tessaro/widgets/tessaro_drop_down.h"
#include "tessaro/widgets/tessaro_icon_button.h"
#include "tessaro/widgets/tz_button.h"
#include "tessaro/widgets/tz_help_icon.h"
#include "tessaro/widgets/tz_network_image.h"
#include "tessaro/widgets/tz_switch.h"
#include "tessaro/widgets/tz_tabs.h"
#include "tessaro/widgets/tz_text_field.h"

#include "manual_clock.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Types text key by key (QTest::keyClicks knows only ASCII).
void typeText(QWidget *target, const QString &text)
{
    // Each character is sent as its own press and release with Key_unknown, carrying the character
    // as the event text. A line edit inserts the text of a key press, so characters that have no
    // key code still arrive.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &release);
    }
}

// The field has no parent, so the caller owns it; digitsFilter holds it in a unique_ptr.
TzTextField *digitsField()
{
    auto *field = new TzTextField(u"ID"_s, TzTextFieldStyle{});
    field->setDigitsOnly(true);
    return field;
}

// A window of the kit's controls, shown and active, so that they can hold the
// keyboard focus. `spare` takes the focus away from the control under test.
struct ControlWindow
{
    // Members are initialized in declaration order, so window must come before column and spare,
    // which take &window as their parent.
    QWidget window;
    QVBoxLayout *column = new QVBoxLayout(&window);
    QLineEdit *spare = new QLineEdit(&window);
    // Counts the runs of every action that countPress made for this window.
    int presses = 0;

    ControlWindow()
    {
        // spare is the first row, so each control that makeProbe adds goes below it.
        column->addWidget(spare);
        window.resize(420, 360);
    }
    // Keyboard focus and the focus ring need an active window. activateWindow asks the platform,
    // and setActiveWindow sets QApplication's own record. The result is false when the window is
    // not active within the wait, and callers wrap it in QVERIFY.
    bool showActive()
    {
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        return QTest::qWaitForWindowActive(&window);
    }
    AsyncAction countPress()
    {
        // The lambda captures this, so it relies on the ControlWindow outliving its controls. It
        // does, because the controls are children of the member window. The coroutine ends without
        // suspending.
        return [this]() -> QCoro::Task<void> {
            ++presses;
            co_return;
        };
    }
};

// One control of the kit, made in a window: what takes the key, and what the
// key did in the words of the table (empty: nothing).
struct KeyProbe
{
    // Null when makeProbe does not know the name; controlsByKeyboard fails the row on that.
    QWidget *target = nullptr;
    // Polled by QTRY_COMPARE until it returns the row's word, so effects that arrive later through
    // the event loop still count.
    std::function<QString()> effect;
};

TzButtonOptions plainButtonLook()
{
    TzButtonOptions o;
    o.height = 40;
    o.padding = QMargins(16, 0, 16, 0);
    // The theme is read when this is called, so the colour follows the last applyTheme.
    o.color = TessaroTheme::of().primary();
    o.borderRadius = 8;
    return o;
}

TessaroChoiceChips *makeChips(QWidget *parent)
{
    // The selection starts empty, so no chip is on before the key. The controller is parented to
    // the window, so it is destroyed with it.
    auto *selected = new FormFieldController<QStringList>(QStringList{}, parent);
    TessaroChoiceChips::Options look;
    look.selectedChipStyle = {TessaroTheme::of().info(), TessaroTheme::of().bodyMedium(), 8};
    look.unselectedChipStyle = {TessaroTheme::of().secondaryBackground(), TessaroTheme::of().bodyMedium(), 8};
    look.initialized = true;
    return new TessaroChoiceChips({{u"servers"_s}, {u"office"_s}}, nullptr, selected, look, parent);
}

TzTabs *makeTabs(QWidget *parent)
{
    auto *tabs = new TzTabs(parent);
    // Each page holds a QLineEdit named after its tab, so every page has a control that can take
    // focus.
    for (const QString &label : {u"Main"_s, u"Tags"_s}) {
        auto *page = new QWidget;
        auto *edit = new QLineEdit(page);
        edit->setObjectName(label);
        tabs->addTab(label, page);
    }
    tabs->setFixedSize(370, 120);
    return tabs;
}

TessaroDropDown<int> *makeDropDown(QWidget *parent)
{
    TessaroDropDownOptions look;
    look.hintText = u"Book"_s;
    look.icon = TzIcon::named(u"keyboard_arrow_down"_s);
    look.fillColor = TessaroTheme::of().secondaryBackground();
    // The value starts unset (std::nullopt). The items 1 and 2 carry the labels Home and Work.
    auto *value = new FormFieldController<int>(std::nullopt, parent);
    return new TessaroDropDown<int>(value, {1, 2}, {u"Home"_s, u"Work"_s}, nullptr, look, parent);
}

TzTextField *makePasswordField(QWidget *parent)
{
    auto *field = new TzTextField(u"Password"_s, TzTextFieldStyle{}, parent);
    field->setPasswordToggle(true);
    return field;
}

// Turns a closed dialog's value into a table word: no value gives "dismissed", true gives
// "confirmed", false gives "cancelled". While the dialog is still visible, or after it has been
// deleted (the QPointer is then null), the result is empty. That keeps QTRY_COMPARE polling until
// the dialog has closed.
QString dialogEnd(const QPointer<TzDialog> &dialog)
{
    if (!dialog || dialog->isVisible())
        return QString();
    const std::optional<bool> value = dialog->value();
    return !value ? u"dismissed"_s : (*value ? u"confirmed"_s : u"cancelled"_s);
}

// The kit's controls by name, for the keyboard table.
KeyProbe makeProbe(const QString &control, ControlWindow &w)
{
    // Every control is a child of the window and is placed below spare. The returned closures
    // capture w by reference or the control by pointer, so they are valid only while w lives.
    QWidget *host = &w.window;
    if (control == u"button") {
        auto *b = new TzButtonWidget(u"Save"_s, w.countPress(), plainButtonLook(), {}, host);
        w.column->addWidget(b);
        // The effect is reported only for exactly one press. A key that ran the action twice, say
        // once on press and once on release, gives no word and fails the row.
        return {b, [&w] { return w.presses == 1 ? u"pressed"_s : QString(); }};
    }
    if (control == u"icon button") {
        auto *b = new TessaroIconButton(TzIcon::named(u"edit"_s, 20), w.countPress(), {.borderRadius = 8}, host);
        w.column->addWidget(b);
        return {b, [&w] { return w.presses == 1 ? u"pressed"_s : QString(); }};
    }
    if (control == u"chip") {
        auto *chips = makeChips(host);
        w.column->addWidget(chips);
        // The target is the first chip, not the chips container. The effect reads whether that
        // chip is on.
        return {chips->chip(0), [chips] { return chips->isChipOn(0) ? u"toggled"_s : QString(); }};
    }
    if (control == u"eye toggle") {
        auto *field = makePasswordField(host);
        w.column->addWidget(field);
        // The field starts obscured, so the eye button did its job once the text is no longer
        // obscured.
        return {field->eyeButton(), [field] { return field->isObscured() ? QString() : u"toggled"_s; }};
    }
    if (control == u"text before its eye toggle") {
        auto *field = makePasswordField(host);
        w.column->addWidget(field);
        // The key goes to the text, and the effect checks that focus then moved to the field's eye
        // button.
        return {field->lineEdit(),
                [field] { return QApplication::focusWidget() == field->eyeButton() ? u"eye focused"_s : QString(); }};
    }
    if (control == u"tab" || control == u"first tab") {
        auto *tabs = makeTabs(host);
        w.column->addWidget(tabs);
        // "tab" targets the second tab. "first tab" targets the first tab and relies on Right to
        // move on. Both require the second tab to be current and focused, so one closure serves
        // the click, Enter and the arrow rows.
        return {tabs->tabButton(control == u"tab" ? 1 : 0), [tabs] {
                    const bool focused = QApplication::focusWidget() == tabs->tabButton(1);
                    return tabs->currentIndex() == 1 && focused ? u"chosen, focused"_s : QString();
                }};
    }
    if (control == u"help icon") {
        auto *icon = new TzHelpIcon(u"Why"_s, host);
        w.column->addWidget(icon);
        return {icon, [icon] { return icon->isTextShown() ? u"shown"_s : QString(); }};
    }
    if (control == u"drop-down") {
        auto *box = makeDropDown(host);
        w.column->addWidget(box);
        return {box, [box] { return box->isMenuOpen() ? u"opened"_s : QString(); }};
    }
    if (control == u"picture") {
        auto *picture = new TzNetworkImage(host, 60);
        w.column->addWidget(picture);
        // The counter lives on the heap because the effect closure outlives this function. It is
        // freed when the picture is destroyed, which happens with the window.
        auto *taps = new int(0);
        QObject::connect(picture, &TzNetworkImage::tapped, picture, [taps] { ++*taps; });
        QObject::connect(picture, &QObject::destroyed, [taps] { delete taps; });
        return {picture, [taps] { return *taps == 1 ? u"tapped"_s : QString(); }};
    }
    // An unknown name gives a null target.
    return {};
}
}  // namespace

class FormControlsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Light is the default for every test. Tests that switch to dark set Light again at their end.
    void initTestCase() { applyTheme(ThemeMode::Light); }

    // ---- Switch ----------------------------------------------------------------

    void switchClicks_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("start");
        QTest::addColumn<bool>("afterClick");
        QTest::addColumn<int>("toggles");
        // An enabled switch flips and emits toggled once per click; a disabled one does neither.
        QTest::newRow("enabled, off") << true << false << true << 1;
        QTest::newRow("enabled, on") << true << true << false << 1;
        QTest::newRow("disabled, off") << false << false << false << 0;
        QTest::newRow("disabled, on") << false << true << true << 0;
    }

    void switchClicks()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, start);
        QFETCH(bool, afterClick);
        QFETCH(int, toggles);
        TzSwitch toggle(u"Default"_s, start);
        toggle.setEnabled(enabled);
        toggle.resize(toggle.sizeHint());
        toggle.show();
        QSignalSpy spy(&toggle, &TzSwitch::toggled);
        // This click lands on the centre of the switch graphic; the next one lands near the left
        // edge, on the caption.
        QTest::mouseClick(&toggle, Qt::LeftButton, {}, toggle.switchRect().center());
        QCOMPARE(toggle.isChecked(), afterClick);
        QCOMPARE(spy.count(), toggles);
        // A click on the caption toggles as well (the whole row is the control).
        QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(2, toggle.height() / 2));
        // After two clicks an enabled switch is back at its start, and a disabled one never left
        // it. The spy therefore counts 2 or 0.
        QCOMPARE(toggle.isChecked(), start);
        QCOMPARE(spy.count(), 2 * toggles);
    }

    // Being disabled blocks the user, not code: setChecked still changes the value and emits
    // toggled once, so listeners see values set by code.
    void switchSetByCodeWhileDisabled()
    {
        // The screens set a disabled switch from the stored row: the value follows.
        TzSwitch toggle(u"Default"_s, false);
        toggle.setEnabled(false);
        QSignalSpy spy(&toggle, &TzSwitch::toggled);
        toggle.setChecked(true);
        QVERIFY(toggle.isChecked());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(toggle.caption(), u"Default"_s);
    }

    // Space toggles a focused switch. Once the switch is disabled, Space is ignored and the switch
    // stays checked.
    void switchKeyboard()
    {
        QWidget window;
        auto *toggle = new TzSwitch(u"Active"_s, false, &window);
        window.show();
        toggle->setFocus();
        QTest::keyClick(toggle, Qt::Key_Space);
        QVERIFY(toggle->isChecked());
        toggle->setEnabled(false);
        QTest::keyClick(toggle, Qt::Key_Space);
        QVERIFY(toggle->isChecked());
    }

    // ---- The keyboard ----------------------------------------------------------

    // Every kit control works by keyboard as Qt's own do: Enter and Space press
    // a focused button, Space switches a chip, Tab goes from a password's text to
    // its eye, a click on a tab takes the focus with the tab, an arrow goes to
    // the next tab and chooses it.
    void controlsByKeyboard_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");  // 0: a click
        QTest::addColumn<QString>("effect");
        QTest::newRow("button, Enter") << u"button"_s << int(Qt::Key_Return) << u"pressed"_s;
        QTest::newRow("button, keypad Enter") << u"button"_s << int(Qt::Key_Enter) << u"pressed"_s;
        QTest::newRow("button, Space") << u"button"_s << int(Qt::Key_Space) << u"pressed"_s;
        QTest::newRow("icon button, Enter") << u"icon button"_s << int(Qt::Key_Return) << u"pressed"_s;
        QTest::newRow("icon button, Space") << u"icon button"_s << int(Qt::Key_Space) << u"pressed"_s;
        QTest::newRow("chip, Space") << u"chip"_s << int(Qt::Key_Space) << u"toggled"_s;
        QTest::newRow("eye toggle, Space") << u"eye toggle"_s << int(Qt::Key_Space) << u"toggled"_s;
        QTest::newRow("eye toggle, Enter") << u"eye toggle"_s << int(Qt::Key_Return) << u"toggled"_s;
        // Tab from the password's text must land on the eye button, so the eye button is next in
        // the tab chain.
        QTest::newRow("password text, Tab") << u"text before its eye toggle"_s << int(Qt::Key_Tab) << u"eye focused"_s;
        QTest::newRow("tab, click") << u"tab"_s << 0 << u"chosen, focused"_s;
        QTest::newRow("tab, Enter") << u"tab"_s << int(Qt::Key_Return) << u"chosen, focused"_s;
        QTest::newRow("first tab, Right") << u"first tab"_s << int(Qt::Key_Right) << u"chosen, focused"_s;
        QTest::newRow("help icon, Enter") << u"help icon"_s << int(Qt::Key_Return) << u"shown"_s;
        QTest::newRow("drop-down, Enter") << u"drop-down"_s << int(Qt::Key_Return) << u"opened"_s;
        QTest::newRow("picture, Enter") << u"picture"_s << int(Qt::Key_Return) << u"tapped"_s;
    }

    void controlsByKeyboard()
    {
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(QString, effect);
        ManualClock clock;  // the help text stays until told
        ControlWindow w;
        // The control is built before the window is shown, so it is laid out and visible when the
        // keys arrive.
        const KeyProbe probe = makeProbe(control, w);
        QVERIFY(probe.target);
        QVERIFY(w.showActive());
        if (key == 0) {
            // For a click, focus starts on spare, so any focus the control ends up with comes from
            // the click itself.
            w.spare->setFocus();
            QTest::mouseClick(probe.target, Qt::LeftButton);
        } else {
            // TabFocusReason makes the focus look like keyboard navigation. The key is sent only
            // after focus has really arrived, to the widget that now holds it.
            probe.target->setFocus(Qt::TabFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), probe.target);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        }
        QTRY_COMPARE(probe.effect(), effect);
        // A drop-down row leaves its menu open, so the menu is closed before the window goes out
        // of scope.
        if (auto *box = qobject_cast<TessaroDropDownBase *>(probe.target))
            box->closeMenu();
    }

    // A question by keyboard alone: it opens with its confirming button focused,
    // Enter anywhere in it presses that button (a focused Cancel takes its own
    // Enter), Escape closes it as a tap outside does, with no value.
    void dialogByKeyboard_data()
    {
        QTest::addColumn<QString>("focus");  // where the focus is when the key comes
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("effect");
        QTest::newRow("as opened, Enter") << u"as opened"_s << int(Qt::Key_Return) << u"confirmed"_s;
        QTest::newRow("as opened, Space") << u"as opened"_s << int(Qt::Key_Space) << u"confirmed"_s;
        // With focus cleared inside the dialog, the key goes to the dialog itself, and Enter must
        // still confirm.
        QTest::newRow("on the card, Enter") << u"card"_s << int(Qt::Key_Return) << u"confirmed"_s;
        // The focused Cancel button takes Enter for itself, so the dialog ends with false rather
        // than the default button's true.
        QTest::newRow("on Cancel, Enter") << u"cancel"_s << int(Qt::Key_Return) << u"cancelled"_s;
        QTest::newRow("as opened, Escape") << u"as opened"_s << int(Qt::Key_Escape) << u"dismissed"_s;
        // A click near the dialog's top-left corner is expected to act as a tap outside its card
        // and close it without a value.
        QTest::newRow("tap outside") << u"as opened"_s << 0 << u"dismissed"_s;
    }

    void dialogByKeyboard()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(QString, effect);
        ControlWindow w;
        QVERIFY(w.showActive());
        // The QPointer becomes null if the dialog deletes itself. dialogEnd reads that, and the
        // final delete is then a delete of null, which does nothing. The buttons carry false for
        // Cancel and true for Remove.
        QPointer<TzDialog> dialog = new TzDialog(
            {u"Remove book"_s, u"Are you sure?"_s, {{u"Cancel"_s, false}, {u"Remove"_s, true}}}, &w.window);
        dialog->open();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        // When opened, the second button (Remove, value true) is both focused and the default
        // button.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog->buttons().at(1)));
        QCOMPARE(dialog->defaultButton(), dialog->buttons().at(1));
        if (focus == u"card")
            QApplication::focusWidget()->clearFocus();
        else if (focus == u"cancel")
            dialog->buttons().at(0)->setFocus(Qt::TabFocusReason);
        // When nothing has focus, as in the "card" row, the key is sent to the dialog.
        QWidget *receiver = QApplication::focusWidget() ? QApplication::focusWidget() : dialog.data();
        if (key == 0)
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
        else
            QTest::keyClick(receiver, Qt::Key(key));
        QTRY_COMPARE(dialogEnd(dialog), effect);
        // If the dialog still exists after it has closed, it is deleted here before w and its
        // window go.
        delete dialog;
    }

    // Each focusable control draws the kit's focus ring, in the theme's
    // primaryText, once the keyboard has brought the focus to it: in light and dark.
    void focusRingDrawn_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("dark");
        for (const bool dark : {false, true})
            for (const QString &control :
                 {u"button"_s, u"icon button"_s, u"chip"_s, u"eye toggle"_s, u"tab"_s, u"help icon"_s, u"drop-down"_s,
                  u"picture"_s, u"switch"_s, u"read-only field"_s})
                QTest::addRow("%s, %s", qPrintable(control), dark ? "dark" : "light") << control << dark;
    }

    void focusRingDrawn()
    {
        QFETCH(QString, control);
        QFETCH(bool, dark);
        // The theme is applied before the controls are made, so colours they read at construction,
        // such as plainButtonLook's, belong to this row's theme.
        applyTheme(dark ? ThemeMode::Dark : ThemeMode::Light);
        ControlWindow w;
        QWidget *target = nullptr;
        // The switch and the read-only field are built here because makeProbe does not know these
        // names.
        if (control == u"switch") {
            target = new TzSwitch(u"Active"_s, false, &w.window);
            w.column->addWidget(target);
        } else if (control == u"read-only field") {
            auto *field = new TzTextField(u"Book"_s, TzTextFieldStyle{}, &w.window);
            field->setText(u"Work"_s);
            field->setReadOnly(true);
            w.column->addWidget(field);
            // The line edit takes the focus, but the ring is looked for on the whole field.
            target = field->lineEdit();
        } else {
            target = makeProbe(control, w).target;
        }
        QVERIFY(target);
        QVERIFY(w.showActive());
        // As after a Tab: Qt's controls draw their focus from then on.
        w.window.setAttribute(Qt::WA_KeyboardFocusChange);
        // The ring is drawn on the control itself, or on the field it belongs to.
        QWidget *drawn = control == u"read-only field" ? target->parentWidget() : target;
        const QColor ring = TessaroTheme::of().primaryText();
        // Counts pixels whose summed red, green and blue distance from the ring colour is below
        // 30. For example, a pixel at (30,25,20) against a ring at (20,20,20) is at distance 15
        // and is counted.
        const auto ringPixels = [&] {
            const QImage image = drawn->grab().toImage();
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (qAbs(c.red() - ring.red()) + qAbs(c.green() - ring.green()) + qAbs(c.blue() - ring.blue()) < 30)
                        ++n;
                }
            return n;
        };
        // The first count is taken with focus elsewhere. It is the baseline of pixels the control
        // draws in that colour anyway, such as text in primaryText.
        w.spare->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), w.spare);
        const int unfocused = ringPixels();
        target->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), target);
        const int focused = ringPixels();
        // Focus must add at least 40 such pixels. On failure the message gives both counts, for
        // example "120 -> 150".
        QVERIFY2(focused >= unfocused + 40, qPrintable(u"%1 -> %2"_s.arg(unfocused).arg(focused)));
        // The default theme is restored for the tests that follow.
        applyTheme(ThemeMode::Light);
    }

    // ---- Tabs ------------------------------------------------------------------

    void tabsKeepPagesAlive_data()
    {
        QTest::addColumn<QList<int>>("switches");  // the tabs chosen in turn
        QTest::newRow("away and back") << QList<int>{1, 0};
        QTest::newRow("through all") << QList<int>{1, 2, 0};
        QTest::newRow("same tab twice") << QList<int>{0, 0};
    }

    void tabsKeepPagesAlive()
    {
        QFETCH(QList<int>, switches);
        QWidget window;
        auto *tabs = new TzTabs(&window);
        QList<QLineEdit *> edits;
        for (const QString &label : {u"Main"_s, u"Personal"_s, u"Tags"_s}) {
            auto *page = new QWidget;
            auto *edit = new QLineEdit(page);
            edits << edit;
            tabs->addTab(label, page);
        }
        window.resize(400, 300);
        window.show();
        // The text and caret are set on the first page before any switch. They are checked
        // afterwards to show the page widget was kept, not rebuilt.
        edits[0]->setText(u"typed on Main"_s);
        edits[0]->setCursorPosition(5);
        QSignalSpy changed(tabs, &TzTabs::currentChanged);
        int expectedChanges = 0;
        int last = 0;
        // Only a click on a tab other than the current one counts as a change. last starts at the
        // first tab, so {0,0} expects 0 signals and {1,2,0} expects 3.
        for (int index : switches) {
            QTest::mouseClick(tabs->tabButton(index), Qt::LeftButton);
            if (index != last)
                ++expectedChanges;
            last = index;
            QCOMPARE(tabs->currentIndex(), index);
            QVERIFY(tabs->page(index)->isVisible());
        }
        QCOMPARE(changed.count(), expectedChanges);
        QCOMPARE(edits[0]->text(), u"typed on Main"_s);
        QCOMPARE(edits[0]->cursorPosition(), 5);
        // The tab still holds the very widget the edit was created in.
        QCOMPARE(tabs->page(0), edits[0]->parentWidget());
    }

    // No control on a hidden page keeps the focus: a switch by code moves it to
    // the shown page's control or, with none there, onto the chosen tab; from the
    // chosen tab, Tab goes to its page's first control.
    void tabsMoveTheFocusOffHiddenPages()
    {
        ControlWindow w;
        auto *tabs = new TzTabs(&w.window);
        auto *main = new QWidget;
        auto *field = new QLineEdit(main);
        tabs->addTab(u"Main"_s, main);
        auto *empty = new QWidget;
        tabs->addTab(u"Empty"_s, empty);
        auto *tagsPage = new QWidget;
        tabs->addTab(u"Tags"_s, tagsPage);
        w.column->addWidget(tabs);
        QVERIFY(w.showActive());
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        // A switch by code to a page with no control puts the focus on that page's tab button.
        tabs->setCurrentIndex(1);
        QCOMPARE(QApplication::focusWidget(), tabs->tabButton(1));
        // A control the page gets later (the tags' chips once read) is still its first.
        auto *later = new QLineEdit(tagsPage);
        // A child created after its parent is already visible stays hidden until it is shown.
        later->show();
        // A click on the Tags tab keeps the focus on the tab, although the page now has a control.
        QTest::mouseClick(tabs->tabButton(2), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), tabs->tabButton(2));
        // Tab goes from the chosen tab to its page's first control, and Backtab returns to the
        // tab.
        QTest::keyClick(tabs->tabButton(2), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), later);
        QTest::keyClick(later, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), tabs->tabButton(2));
    }

    void tabsLabels()
    {
        TzTabs tabs;
        // With no tabs, the index is -1; the first addTab makes the first tab current.
        QCOMPARE(tabs.currentIndex(), -1);
        tabs.addTab(u"Details"_s, new QWidget);
        tabs.addTab(u"Sharing"_s, new QWidget);
        QCOMPARE(tabs.currentIndex(), 0);
        QCOMPARE(tabs.count(), 2);
        QCOMPARE(tabs.tabLabel(1), u"Sharing"_s);
        tabs.setCurrentIndex(5);  // out of range: nothing changes
        QCOMPARE(tabs.currentIndex(), 0);
    }

    // ---- "?" icon --------------------------------------------------------------

    void helpIconTaps_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("taps");
        QTest::addColumn<bool>("shown");
        QTest::newRow("one tap shows") << u"Hidden in shared books"_s << 1 << true;
        QTest::newRow("second tap hides") << u"Hidden in shared books"_s << 2 << false;
        // Markup is shown as literal text; the bubble's text format is checked for that below.
        QTest::newRow("markup stays text") << u"<b>bold</b>"_s << 1 << true;
    }

    void helpIconTaps()
    {
        QFETCH(QString, text);
        QFETCH(int, taps);
        QFETCH(bool, shown);
        // Time does not pass unless advanced, so the bubble cannot hide between taps on its own.
        ManualClock clock;
        QWidget window;
        window.resize(400, 200);
        auto *icon = new TzHelpIcon(text, &window);
        icon->move(20, 20);
        window.show();
        QVERIFY(!icon->isTextShown());
        for (int i = 0; i < taps; ++i)
            QTest::mouseClick(icon, Qt::LeftButton);
        QCOMPARE(icon->isTextShown(), shown);
        QCOMPARE(icon->shownText(), shown ? text : QString());
        if (shown) {
            // The bubble is looked up by object name among the window's children, and it must sit
            // at or below the icon's bottom edge.
            auto *bubble = window.findChild<QLabel *>(u"helpBubble"_s);
            QVERIFY(bubble);
            QCOMPARE(bubble->textFormat(), Qt::PlainText);
            QVERIFY(bubble->y() >= icon->geometry().bottom());
        }
    }

    // A tap on another widget hides the text. After a fresh tap, the text is still shown kShownMs
    // − 1 ms later and is gone one millisecond after that.
    void helpIconHidesOnTapElsewhereAndInTime()
    {
        ManualClock clock;
        QWidget window;
        window.resize(400, 200);
        auto *icon = new TzHelpIcon(u"Why"_s, &window);
        auto *other = new QWidget(&window);
        other->setGeometry(200, 100, 50, 50);
        window.show();
        QTest::mouseClick(icon, Qt::LeftButton);
        QVERIFY(icon->isTextShown());
        QTest::mouseClick(other, Qt::LeftButton);
        QVERIFY(!icon->isTextShown());

        QTest::mouseClick(icon, Qt::LeftButton);
        clock.advance(TzHelpIcon::kShownMs - 1);
        QVERIFY(icon->isTextShown());
        clock.advance(1);
        QVERIFY(!icon->isTextShown());
    }

    // ---- Digits filter ---------------------------------------------------------

    // Typed key by key or pasted at once: only the ASCII digits stay, and the
    // caret stands after the digits it followed.
    void digitsFilter_data()
    {
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("expectedCaret");
        QTest::newRow("typed digits") << false << QString() << 0 << u"123"_s << u"123"_s << 3;
        QTest::newRow("typed letters dropped") << false << QString() << 0 << u"1a2b3"_s << u"123"_s << 3;
        // "1234" with the caret at 2, typing "x9": the x is dropped and the 9 goes in at 2, giving
        // "12934" with the caret at 3.
        QTest::newRow("typed in the middle") << false << u"1234"_s << 2 << u"x9"_s << u"12934"_s << 3;
        QTest::newRow("typed only a letter") << false << u"1234"_s << 2 << u"x"_s << u"1234"_s << 2;
        QTest::newRow("typed space and minus") << false << u"12"_s << 2 << u" -3"_s << u"123"_s << 3;
        // Other scripts' digits are no ASCII digits.
        QTest::newRow("typed arabic-indic digit") << false << u"12"_s << 2 << QString(QChar(0x0663)) << u"12"_s << 2;
        QTest::newRow("typed fullwidth digit") << false << u"12"_s << 0 << QString(QChar(0xFF13)) << u"12"_s << 0;
        QTest::newRow("pasted spaced number") << true << QString() << 0 << u"123 456 789"_s << u"123456789"_s << 9;
        // Pasting "a2-3b" after the 1 of "19" keeps "23", giving "1239" with the caret at 3, after
        // the pasted digits.
        QTest::newRow("pasted into the middle") << true << u"19"_s << 1 << u"a2-3b"_s << u"1239"_s << 3;
        QTest::newRow("pasted no digits") << true << u"19"_s << 1 << u"abc"_s << u"19"_s << 1;
        QTest::newRow("pasted line break") << true << QString() << 0 << u"12\n34"_s << u"1234"_s << 4;
    }

    void digitsFilter()
    {
        QFETCH(bool, paste);
        QFETCH(QString, start);
        QFETCH(int, caret);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QFETCH(int, expectedCaret);
        std::unique_ptr<TzTextField> field(digitsField());
        field->show();
        field->setText(start);
        field->lineEdit()->setCursorPosition(caret);
        if (paste) {
            // The paste path goes through the real application clipboard, and this overwrites its
            // text.
            QApplication::clipboard()->setText(input);
            field->lineEdit()->paste();
        } else {
            typeText(field->lineEdit(), input);
        }
        QCOMPARE(field->text(), expected);
        QCOMPARE(field->lineEdit()->cursorPosition(), expectedCaret);
    }

    void digitsValidatorOnItsOwn_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("pos");
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("outPos");
        QTest::newRow("empty") << QString() << 0 << QString() << 0;
        // Validated alone, the validator strips non-digits and moves the position to the number of
        // digits that stood before it. In "ab12" at 2 no digit stands before the caret, so it goes
        // to 0; in "1x2y" at 4 two digits do, so it goes to 2. Every input is Acceptable.
        QTest::newRow("caret after letters") << u"ab12"_s << 2 << u"12"_s << 0;
        QTest::newRow("caret at end") << u"1x2y"_s << 4 << u"12"_s << 2;
    }

    void digitsValidatorOnItsOwn()
    {
        QFETCH(QString, input);
        QFETCH(int, pos);
        QFETCH(QString, output);
        QFETCH(int, outPos);
        TzDigitsOnlyValidator validator;
        QCOMPARE(validator.validate(input, pos), QValidator::Acceptable);
        QCOMPARE(input, output);
        QCOMPARE(pos, outPos);
    }

    // Turning the filter on also cleans text that was set earlier.
    void digitsFilterAppliesToTextSetBefore()
    {
        TzTextField field(u"ID"_s, TzTextFieldStyle{});
        field.setText(u"12ab3"_s);
        field.setDigitsOnly(true);
        QCOMPARE(field.text(), u"123"_s);
    }

    // ---- Read-only field -------------------------------------------------------

    void readOnlyField_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("expected");
        // Editable, the typed "x" is appended; read-only, the text stays as it was.
        QTest::newRow("editable") << false << u"Bookx"_s;
        QTest::newRow("read-only") << true << u"Book"_s;
    }

    void readOnlyField()
    {
        QFETCH(bool, readOnly);
        QFETCH(QString, expected);
        TzTextField field(u"Book"_s, TzTextFieldStyle{});
        field.setText(u"Book"_s);
        field.setReadOnly(readOnly);
        field.show();
        field.lineEdit()->setFocus();
        // end(false) moves the caret to the end without selecting, so a typed key would append
        // rather than replace.
        field.lineEdit()->end(false);
        QTest::keyClicks(field.lineEdit(), u"x"_s);
        QCOMPARE(field.text(), expected);
        QCOMPARE(field.isReadOnly(), readOnly);
        // Its text can still be selected and copied.
        field.lineEdit()->selectAll();
        // Selection still works on a read-only field, so its text can be copied.
        QCOMPARE(field.lineEdit()->selectedText(), expected);
    }

    // ---- Picture from an address -----------------------------------------------

    void pictureFetchesOnlyWebAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("fetched");
        // Only http and https addresses start a fetch. File, qrc, data, scheme-less and empty
        // addresses never reach the network.
        QTest::newRow("https") << u"https://127.0.0.1:1/a.png"_s << true;
        QTest::newRow("http") << u"http://127.0.0.1:1/a.png"_s << true;
        QTest::newRow("file") << u"file:///etc/passwd"_s << false;
        QTest::newRow("qrc") << u"qrc:/assets/images/splash.png"_s << false;
        QTest::newRow("data") << u"data:image/png;base64,AAAA"_s << false;
        QTest::newRow("no scheme") << u"/tmp/a.png"_s << false;
        QTest::newRow("empty") << QString() << false;
    }

    void pictureFetchesOnlyWebAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, fetched);
        QNetworkAccessManager network;
        // Clearing the singleton first resets its fetch count to zero, and the local network keeps
        // this test's fetches separate.
        AvatarCache::instance().clear();
        AvatarCache::instance().setNetwork(&network);
        TzNetworkImage picture;
        QCOMPARE(picture.size(), QSize(100, 100));
        picture.setAddress(address);
        picture.show();
        // Even a fetched address has no picture yet, because the event loop has not run since the
        // fetch started.
        QCOMPARE(picture.hasPicture(), false);
        QCOMPARE(AvatarCache::instance().fetchCount(), fetched ? 1 : 0);
        // The cache is unhooked before network, a local, is destroyed at the end of scope, so the
        // singleton does not keep a pointer to it.
        AvatarCache::instance().setNetwork(nullptr);
        AvatarCache::instance().clear();
    }

    void pictureLargerThanAnyAvatarIsNotRead()
    {
        // A host that announces a gigabyte and then waits: the fetch is abandoned
        // at once instead of reading it into memory.
        QTcpServer host;
        // Listening on localhost without a port lets the system pick a free one, which the address
        // reads back through serverPort().
        QVERIFY(host.listen(QHostAddress::LocalHost));
        bool closedByClient = false;
        // For each connection, the server answers the first request data with headers that
        // announce a body of 1073741824 bytes. It then sends only a few body bytes and leaves the
        // socket open. The announced length far exceeds kMaxAvatarBytes.
        connect(&host, &QTcpServer::newConnection, &host, [&] {
            QTcpSocket *s = host.nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, s, [s] {
                s->readAll();
                s->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 1073741824\r\n\r\n\x89PNG");
            });
            // The flag is set when the client side drops the connection. That is the sign the
            // fetch was abandoned instead of being read.
            connect(s, &QTcpSocket::disconnected, s, [&closedByClient] { closedByClient = true; });
        });
        QNetworkAccessManager network;
        AvatarCache::instance().clear();
        AvatarCache::instance().setNetwork(&network);
        TzNetworkImage picture;
        picture.setAddress(u"http://127.0.0.1:%1/huge.png"_s.arg(host.serverPort()));
        picture.show();
        // Waits up to ten seconds for the client to close; a fetch that kept reading would never
        // close.
        QTRY_VERIFY_WITH_TIMEOUT(closedByClient, 10'000);
        QVERIFY(!picture.hasPicture());
        AvatarCache::instance().setNetwork(nullptr);
        AvatarCache::instance().clear();
    }

    void pictureShowsArrivedImage()
    {
        AvatarCache::instance().clear();
        const QString address = u"https://example.test/p.png"_s;
        // A one-colour picture that is wider than tall: after cropping to a square, its centre is
        // still blue whatever part is kept.
        QImage wide(200, 100, QImage::Format_ARGB32);
        wide.fill(Qt::blue);
        // insertImage makes the picture ready without a fetch, so it shows as soon as the widget
        // is shown.
        AvatarCache::instance().insertImage(address, wide);
        TzNetworkImage picture;
        QSignalSpy taps(&picture, &TzNetworkImage::tapped);
        picture.setAddress(address);
        picture.show();
        QVERIFY(picture.hasPicture());
        const QImage shown = picture.grab().toImage();
        QCOMPARE(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::blue));
        // A click on a shown picture emits tapped exactly once.
        QTest::mouseClick(&picture, Qt::LeftButton);
        QCOMPARE(taps.count(), 1);
        AvatarCache::instance().clear();
    }
};

// QTEST_MAIN creates a QApplication, which these widget tests need.
QTEST_MAIN(FormControlsTest)
#include "form_controls_test.moc"
