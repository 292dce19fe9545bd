/*
 * Qt Test suite for the kit's widgets: buttons that run an asynchronous action, icon buttons,
 * auto-sized text, drop-downs, choice chips, and text fields with a form. Actions built by
 * ActionProbe await a Gate's signal, so each test chooses when a pending run finishes, and a run
 * can be made to throw to check error reporting. Slots ending in _data feed rows to the slot of
 * the same name through QFETCH. The Light theme is applied once in initTestCase, before any widget
 * exists, and the QTRY_ checks poll the event loop until the coroutine work has finished.
 */
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/widgets/auto_size_text.h"
#include "tessaro/widgets/tessaro_choice_chips.h"
#include "tessaro/widgets/tessaro_drop_down.h"
#include "tessaro/widgets/tessaro_icon_button.h"
#include "tessaro/widgets/tz_button.h"
#include "tessaro/widgets/tz_spinner.h"
#include "tessaro/widgets/tz_text_field.h"

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorosignal.h>

#include <stdexcept>

// Lets std::optional<int> serve as a QTest data column and a QFETCH type in dropDownKeyboard.
Q_DECLARE_METATYPE(std::optional<int>)

using namespace Qt::StringLiterals;

namespace {
// Lets a test decide when a pending action finishes.
class Gate : public QObject
{
    Q_OBJECT
public:
    // Each open resumes every action awaiting the signal at that moment; an action started later
    // waits for the next open.
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

// Counts runs and can make each run throw once its gate opens.
struct ActionProbe
{
    Gate gate;
    int runs = 0;
    bool fail = false;

    AsyncAction action()
    {
        // runs counts at the start, so a pending run already counts. The throw comes only after
        // the gate opens, so a failure surfaces when the test opens it. The lambda holds this, so
        // the probe must outlive every run it starts.
        return [this]() -> QCoro::Task<void> {
            ++runs;
            co_await qCoro(&gate, &Gate::opened);
            if (fail)
                throw std::runtime_error("backend said no");
        };
    }
};

// Options for a 370 × 44 form button; its textStyle has no colour, which buttonLook relies on.
TzButtonOptions formButton()
{
    TzButtonOptions o;
    o.textStyle = TextStyles::make(u"Plus Jakarta Sans"_s, 16, 500, std::nullopt);
    o.width = 370;
    o.height = 44;
    o.color = QColor::fromRgba(0xFFFB4137);
    o.elevation = 3;
    o.borderRadius = 12;
    o.borderSide = BorderSide{Qt::transparent, 1};
    return o;
}
} // namespace

class WidgetsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Light theme before any widget is built, so colour checks compare against
    // TessaroTheme::light().
    void initTestCase() { applyTheme(ThemeMode::Light); }

    void buttonIgnoresSecondPress()
    {
        ActionProbe probe;
        TzButtonWidget button(u"Sign in"_s, probe.action(), formButton());
        button.show();
        QSignalSpy loading(&button, &TzButtonWidget::loadingChanged);
        // The second click lands while the first run waits at the gate, so it must not start
        // another run.
        QTest::mouseClick(&button, Qt::LeftButton);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(probe.runs, 1);
        QVERIFY(button.isLoading());
        QVERIFY(button.spinner()->isVisible());
        QVERIFY(!button.labelWidget()->isVisible());
        probe.gate.open();
        // Polls until the finished action has cleared loading; loadingChanged fires twice, once on
        // and once off.
        QTRY_VERIFY(!button.isLoading());
        QVERIFY(button.labelWidget()->isVisible());
        QCOMPARE(loading.count(), 2);
        // A press after completion runs the action again.
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(probe.runs, 2);
        probe.gate.open();
        QTRY_VERIFY(!button.isLoading());
    }

    void failingActionClearsSpinnerAndIsReported()
    {
        QStringList reported;
        // The reporter gets the thrown exception as an exception_ptr; rethrowing it reads its
        // message.
        setActionErrorReporter([&](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception &ex) {
                reported << QString::fromUtf8(ex.what());
            }
        });
        ActionProbe probe;
        probe.fail = true;
        TzButtonWidget button(u"Save"_s, probe.action(), formButton());
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        probe.gate.open();
        QTRY_VERIFY(!button.isLoading());
        QCOMPARE(reported, QStringList{u"backend said no"_s});
        QTest::mouseClick(&button, Qt::LeftButton); // still usable
        // The second run fails the same way; QTRY_COMPARE waits for its report.
        QCOMPARE(probe.runs, 2);
        probe.gate.open();
        QTRY_COMPARE(reported.size(), 2);
        // Reset, because the reporter holds a reference to the local list, which ends with this
        // test.
        setActionErrorReporter({});
    }

    void goneButtonIsLeftAlone()
    {
        ActionProbe probe;
        auto *button = new TzButtonWidget(u"Go"_s, probe.action(), formButton());
        button->show();
        QTest::mouseClick(button, Qt::LeftButton);
        delete button; // the action navigated away
        // Opening the gate after the delete resumes the action with its button gone; once pending
        // events are processed the run count must still be 1.
        probe.gate.open();
        QCoreApplication::processEvents();
        QCOMPARE(probe.runs, 1);
    }

    void buttonLook()
    {
        // A null action is allowed where only the look is checked; the 370 × 44 size comes from
        // formButton.
        TzButtonWidget button(u"Sign in"_s, nullptr, formButton());
        QCOMPARE(button.size(), QSize(370, 44));
        // No colour in the style: a white label and a white 23x23 spinner.
        QCOMPARE(button.spinner()->color(), QColor(Qt::white));
        QCOMPARE(button.spinner()->size(), QSize(23, 23));
        QVERIFY(!button.options().textStyle.color.has_value());
        TzButtonOptions hidden = formButton();
        // A font size of 0 hides the label text.
        hidden.textStyle.setFontSize(0);
        button.setOptions(hidden);
        QVERIFY(button.shownText().isEmpty());
    }

    void iconButtonGuards()
    {
        ActionProbe probe;
        // The default icon colour comes from the light theme set in initTestCase; the second click
        // is ignored while the first run is pending.
        TessaroIconButton b(TzIcon::named(u"edit"_s), probe.action(), {.borderRadius = 8, .buttonSize = 36});
        b.show();
        QCOMPARE(b.size(), QSize(36, 36));
        QCOMPARE(b.iconColor(), TessaroTheme::light().primaryText());
        QTest::mouseClick(&b, Qt::LeftButton);
        QTest::mouseClick(&b, Qt::LeftButton);
        QCOMPARE(probe.runs, 1);
        probe.gate.open();
        QTRY_VERIFY(!b.isLoading());
        // An icon's own colour overrides the theme's.
        b.setTzIcon(TzIcon::named(u"edit"_s, 24, QColor(Qt::red)));
        QCOMPARE(b.iconColor(), QColor(Qt::red));
    }

    void autoSizeTextShrinksThenElides()
    {
        // At width 1000 the 16 px size fits; at 110 it shrinks to between 12 and 15; at 40 it
        // stops at 12 and the text is elided instead.
        AutoSizeText t(u"Create an account"_s);
        t.setTextStyle(TextStyles::make(u"Manrope"_s, 16, 500, std::nullopt));
        t.resize(1000, 30);
        QCOMPARE(t.fittedFontSize(), 16);
        t.resize(110, 30);
        QVERIFY(t.fittedFontSize() < 16);
        QVERIFY(t.fittedFontSize() >= 12);
        t.resize(40, 30);
        QCOMPARE(t.fittedFontSize(), 12);
        QVERIFY(t.shownText().endsWith(QChar(0x2026)));
    }

    void dropDownSearch()
    {
        FormFieldController<int> c;
        TessaroDropDownOptions look;
        look.hintText = u"Choose assigned book"_s;
        look.isSearchable = true;
        TessaroDropDown<int> dd(&c, {1, 2, 3, 4}, {u"Home"_s, u"Work contacts"_s, u"Servers"_s}, nullptr, look);
        dd.show();
        QVERIFY(dd.showsHint());
        QCOMPARE(dd.shownText(), u"Choose assigned book"_s);
        dd.openMenu();
        // The fourth option has no label: its value written as text.
        QCOMPARE(dd.visibleLabels(), (QStringList{u"Home"_s, u"Work contacts"_s, u"Servers"_s, u"4"_s}));
        // Search ignores case: CONT finds Work contacts, and er matches only Servers, since Home,
        // Work contacts and 4 lack it.
        dd.setSearchText(u"CONT"_s);
        QCOMPARE(dd.visibleLabels(), QStringList{u"Work contacts"_s});
        dd.setSearchText(u"er"_s);
        QCOMPARE(dd.visibleLabels(), (QStringList{u"Servers"_s}));
        dd.closeMenu();
        // Reopening clears the search and shows every option again.
        dd.openMenu();
        QCOMPARE(dd.searchText(), QString());
        QCOMPARE(dd.visibleLabels().size(), 4);
        dd.setSearchText(u"serv"_s);
        // chooseVisible indexes the filtered rows: after serv, row 0 is Servers, value 3, and the
        // pick closes the menu.
        dd.chooseVisible(0);
        QCOMPARE(c.value(), std::optional<int>(3));
        QCOMPARE(dd.shownText(), u"Servers"_s);
        QVERIFY(!dd.isMenuOpen());
    }

    // The open menu takes the keyboard at once and opens at the chosen option,
    // highlighted. The arrows (and the pointer) move the highlight; a change of the
    // search text keeps it while its option is shown, else it goes to the first
    // option shown. Enter picks only a highlighted option: without one it changes
    // nothing and the menu stays open.
    void dropDownKeyboard_data()
    {
        QTest::addColumn<bool>("searchable");
        QTest::addColumn<std::optional<int>>("start");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("pointedRow");  // the shown option under the pointer (-1: none)
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<std::optional<int>>("chosen");
        QTest::addColumn<bool>("stillOpen");
        // Keys are stored in an int list column and cast back to Qt::Key when sent.
        const int down = Qt::Key_Down, up = Qt::Key_Up, enter = Qt::Key_Return;
        const std::optional<int> none;
        const auto v = [](int i) { return std::optional<int>(i); };
        QTest::newRow("search, none chosen: Down, Enter")
            << true << none << QString() << -1 << QList<int>{down, enter} << v(1) << false;
        QTest::newRow("search: Down twice, Up, Enter")
            << true << none << QString() << -1 << QList<int>{down, down, up, enter} << v(1) << false;
        // With nothing highlighted, Up goes to the last row, Servers.
        QTest::newRow("search: Up from none is the last")
            << true << none << QString() << -1 << QList<int>{up, enter} << v(3) << false;
        QTest::newRow("search: Down stops at the last")
            << true << none << QString() << -1 << QList<int>{down, down, down, down, down, enter} << v(3) << false;
        QTest::newRow("search, none chosen: Enter alone changes nothing")
            << true << none << QString() << -1 << QList<int>{enter} << none << true;
        QTest::newRow("search: opens at the chosen one, Enter keeps it")
            << true << v(2) << QString() << -1 << QList<int>{int(Qt::Key_Enter)} << v(2) << false;
        QTest::newRow("search: Down from the chosen one")
            << true << v(2) << QString() << -1 << QList<int>{down, enter} << v(3) << false;
        QTest::newRow("search: typing keeps a highlight still shown")
            << true << v(2) << u"o"_s << -1 << QList<int>{enter} << v(2) << false;
        // Worked row: Servers (3) starts highlighted, typing o leaves Home and Work contacts
        // shown, so the highlight moves to Home and Down reaches Work contacts, value 2.
        QTest::newRow("search: typing that hides the highlight goes to the first shown")
            << true << v(3) << u"o"_s << -1 << QList<int>{down, enter} << v(2) << false;
        QTest::newRow("search, none chosen: typing highlights the first shown")
            << true << none << u"er"_s << -1 << QList<int>{int(Qt::Key_Enter)} << v(3) << false;
        QTest::newRow("search: nothing shown, Enter changes nothing")
            << true << v(2) << u"zzz"_s << -1 << QList<int>{enter} << v(2) << true;
        QTest::newRow("search: the pointer moves the highlight")
            << true << v(1) << QString() << 2 << QList<int>{enter} << v(3) << false;
        QTest::newRow("no search: from the chosen one")
            << false << v(2) << QString() << -1 << QList<int>{down, enter} << v(3) << false;
        QTest::newRow("no search, none chosen: Enter alone changes nothing")
            << false << none << QString() << -1 << QList<int>{enter} << none << true;
        QTest::newRow("no search, none chosen: Down, Enter")
            << false << none << QString() << -1 << QList<int>{down, enter} << v(1) << false;
    }
    void dropDownKeyboard()
    {
        QFETCH(bool, searchable);
        QFETCH(std::optional<int>, start);
        QFETCH(QString, typed);
        QFETCH(int, pointedRow);
        QFETCH(QList<int>, keys);
        QFETCH(std::optional<int>, chosen);
        QFETCH(bool, stillOpen);
        FormFieldController<int> c(start);
        TessaroDropDownOptions look;
        look.isSearchable = searchable;
        TessaroDropDown<int> dd(&c, {1, 2, 3}, {u"Home"_s, u"Work contacts"_s, u"Servers"_s}, nullptr, look);
        dd.show();
        // Waits until the window is exposed, so the menu opened next can take the keyboard focus.
        QVERIFY(QTest::qWaitForWindowExposed(&dd));
        dd.openMenu();
        QVERIFY(dd.isMenuOpen());
        // Values 1 to 3 sit in rows 0 to 2, so the starting highlight is start − 1, or −1 with
        // none.
        QCOMPARE(dd.highlightedRow(), start ? *start - 1 : -1);
        // The focus must already sit inside the menu widget for the typed text to reach it.
        QWidget *keyboard = QApplication::focusWidget();
        QVERIFY(keyboard);
        QVERIFY(dd.menuWidget()->isAncestorOf(keyboard));
        if (!typed.isEmpty())
            QTest::keyClicks(keyboard, typed);
        if (pointedRow >= 0) {
            auto *list = dd.menuWidget()->findChild<QListWidget *>();
            QVERIFY(list);
            // A mouse move built here over the row's centre and sent straight to the list's
            // viewport acts as the pointer.
            const QPoint at = list->visualItemRect(list->item(pointedRow)).center();
            QMouseEvent move(QEvent::MouseMove, at, list->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QApplication::sendEvent(list->viewport(), &move);
            QCOMPARE(dd.highlightedRow(), pointedRow);
        }
        // Each key goes to the current focus widget, looked up again for every key.
        for (int key : keys)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QCOMPARE(c.value(), chosen);
        QCOMPARE(dd.isMenuOpen(), stillOpen);
    }

    void dropDownCodeSetChange()
    {
        FormFieldController<QString> c(u"en"_s);
        QList<std::optional<QString>> heard;
        auto *dd = new TessaroDropDown<QString>(&c, {u"pl"_s, u"en"_s}, {u"Polski"_s, u"English"_s},
                                                [&](const std::optional<QString> &v) { heard << v; }, {});
        QCOMPARE(dd->shownText(), u"English"_s);
        // Setting the same value twice notifies only once.
        c.setValue(u"pl"_s);
        c.setValue(u"pl"_s);
        QCOMPARE(heard, (QList<std::optional<QString>>{u"pl"_s}));
        dd->openMenu();
        dd->chooseVisible(0); // the value already chosen: nothing further
        QCOMPARE(heard.size(), 1);
        // A stored value that is not an option shows the hint and is kept.
        c.setValue(u"de"_s);
        QVERIFY(dd->showsHint());
        QCOMPARE(c.value(), std::optional<QString>(u"de"_s));
        delete dd;
        c.setValue(u"en"_s); // nobody listens any more
        // heard holds pl and de, the two changes made while the drop-down existed.
        QCOMPARE(heard.size(), 2);
    }

    void chipsKeepOrderOfSelection()
    {
        // gone has no chip and is kept as it is; the two vip chips share one state.
        FormFieldController<QStringList> c(QStringList{u"vip"_s, u"gone"_s});
        QList<QStringList> heard;
        TessaroChoiceChips::Options look;
        look.initialized = true;
        TessaroChoiceChips chips({{u"servers"_s}, {u"vip"_s}, {u"office"_s}, {u"vip"_s}},
                                 [&](const QStringList &s) { heard << s; }, &c, look);
        QVERIFY(chips.isChipOn(1));
        QVERIFY(chips.isChipOn(3)); // same label, same state
        chips.toggle(2, true);
        chips.toggle(0, true);
        // Each switch-on appends, so the list keeps the order of selection.
        QCOMPARE(*c.value(), (QStringList{u"vip"_s, u"gone"_s, u"office"_s, u"servers"_s}));
        chips.toggle(3, false);
        QVERIFY(!chips.isChipOn(1));
        // The label no chip has stays through every toggle.
        QCOMPARE(*c.value(), (QStringList{u"gone"_s, u"office"_s, u"servers"_s}));
        chips.toggle(2, false);
        chips.toggle(2, true);
        // One callback per toggle, five in all: 2 on, 0 on, 3 off, 2 off, 2 on; switching office
        // off and on again moves it to the end.
        QCOMPARE(heard.size(), 5);
        QCOMPARE(heard.last(), (QStringList{u"gone"_s, u"servers"_s, u"office"_s}));
        // A click flips chip 0, which is on since its toggle above, back off.
        QTest::mouseClick(chips.chip(0), Qt::LeftButton);
        QVERIFY(!chips.isChipOn(0));
    }

    // A pick in the drop-down and a click on a chip are the user's choice: a
    // read's value no longer replaces them, while code's own changes are no
    // choice and a read still fills the controller after them.
    void userChoiceOutlivesAReadsValue()
    {
        FormFieldController<QString> theme;
        TessaroDropDown<QString> dd(&theme, {u"light"_s, u"dark"_s}, {u"Light"_s, u"Dark"_s}, nullptr, {});
        theme.setValue(u"light"_s);
        QVERIFY(!theme.userSet());
        // fillRead fills only until the user has chosen: true before the pick, false after it, and
        // the chosen value stays.
        QVERIFY(theme.fillRead(u"light"_s));
        dd.openMenu();
        dd.chooseVisible(1);
        QVERIFY(theme.userSet());
        QVERIFY(!theme.fillRead(u"light"_s));
        QCOMPARE(theme.value(), std::optional<QString>(u"dark"_s));
        QCOMPARE(dd.shownText(), u"Dark"_s);

        FormFieldController<QStringList> tags(QStringList{});
        TessaroChoiceChips::Options look;
        look.initialized = true;
        TessaroChoiceChips chips({{u"vip"_s}, {u"office"_s}}, nullptr, &tags, look);
        // The read fills the empty tags; a click then appends vip after office and marks the
        // choice as the user's.
        QVERIFY(tags.fillRead(QStringList{u"office"_s}));
        QTest::mouseClick(chips.chip(0), Qt::LeftButton);
        QVERIFY(tags.userSet());
        QVERIFY(!tags.fillRead(QStringList{}));
        QCOMPARE(*tags.value(), (QStringList{u"office"_s, u"vip"_s}));
    }

    void chipsFirstFrameCall_data()
    {
        QTest::addColumn<QStringList>("initial");
        QTest::addColumn<bool>("initialized");
        QTest::addColumn<int>("calls");
        // Only a first, uninitialized build with a non-empty selection reports it, once; an empty
        // selection or a rebuilt controller reports nothing.
        QTest::newRow("edit screen with tags") << QStringList{u"a"_s} << false << 1;
        QTest::newRow("add screen, empty") << QStringList{} << false << 0;
        QTest::newRow("rebuilt, controller existed") << QStringList{u"a"_s} << true << 0;
    }

    void chipsFirstFrameCall()
    {
        QFETCH(QStringList, initial);
        QFETCH(bool, initialized);
        QFETCH(int, calls);
        FormFieldController<QStringList> c(initial);
        int heard = 0;
        TessaroChoiceChips::Options look;
        look.initialized = initialized;
        TessaroChoiceChips chips({{u"a"_s}, {u"b"_s}}, [&](const QStringList &s) {
            ++heard;
            QCOMPARE(s, initial);
        }, &c, look);
        QCOMPARE(heard, 0); // not before the first frame
        // A short wait lets the event loop run past the first frame.
        QTest::qWait(20);
        QCOMPARE(heard, calls);
    }

    void textFieldValidatesAndToggles()
    {
        TzTextFieldStyle style;
        style.textStyle = TessaroTheme::light().bodyMedium();
        style.labelStyle = TessaroTheme::light().labelMedium();
        TzTextField email(u"Email"_s, style);
        TzTextField password(u"Password"_s, style);
        password.setPasswordToggle(true);
        // Required: an empty text yields the message, and anything else passes.
        const FieldValidator required = [](const QString &t) -> std::optional<QString> {
            return t.isEmpty() ? std::optional<QString>(u"Field is required"_s) : std::nullopt;
        };
        email.setValidator(required);
        password.setValidator(required);
        TzForm form;
        form.addField(&email);
        form.addField(&password);
        email.setText(u"a@b.c"_s);
        // email passes and password fails; the form still validates both, so only password shows a
        // message.
        QVERIFY(!form.validate());
        QCOMPARE(email.errorText(), QString());
        QCOMPARE(password.errorText(), u"Field is required"_s);
        const int withError = password.height();
        password.setText(u"secret"_s);
        QVERIFY(form.validate());
        // With the error gone the field drops its error line and shrinks back.
        QVERIFY(password.height() < withError);

        QVERIFY(password.isObscured());
        QCOMPARE(password.eyeButton()->focusPolicy(), Qt::TabFocus);  // Tab reaches it, a click does not move the focus
        password.show();
        QTest::mouseClick(password.eyeButton(), Qt::LeftButton);
        // The eye runs its toggle as an async action, so the test polls until the echo mode flips.
        QTRY_VERIFY(!password.isObscured());
    }
};

// The generated .moc is included because Gate and WidgetsTest are Q_OBJECT classes defined in this
// .cpp.
QTEST_MAIN(WidgetsTest)
#include "widgets_test.moc"
