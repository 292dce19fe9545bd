/*
 * Qt Test cases that build EditPageFrame instances and check what a screen relies on: how headings
 * are cut and shown as plain text, the app bar's look and its back arrow, focus cleared by
 * background clicks, validation only when the main button's action asks, tab pages keeping their
 * state, where the main button sits, initial focus, and following the theme. Each test makes its
 * own frame. The light theme is applied once before all tests, and followsTheTheme switches back
 * to it at its end. After each test, cleanup empties the hooks for pushing and popping screens so
 * none carries into the next test.
 */
#include "components/frame/edit_page_frame.h"
#include "components/frame/page_app_bar.h"
#include "components/flow/screen_navigation.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/ui_host/snack_bar_host.h"
#include "tessaro/ui_host/snack_bar_view.h"
#include "tessaro/widgets/tessaro_icon_button.h"
#include "tessaro/widgets/tz_button.h"
#include "tessaro/widgets/tz_switch.h"
#include "tessaro/widgets/tz_tabs.h"
#include "manual_clock.h"
#include "screen_pushes.h"
#include "test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

class EditPageFrameTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The light theme is the baseline that appBarLook's pixel check compares against.
    void initTestCase() { applyTheme(ThemeMode::Light); }
    void cleanup()
    {
        setScreenPopperForTesting({});
        setScreenPusherForTesting({});
    }

    void headingOfEditScreens_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("shown");
        // The boundary rows: exactly kHeadingNameLength (15) characters are shown whole, while 16
        // lose the "p" and gain a single U+2026 ellipsis, not three dots.
        QTest::newRow("15 characters whole") << u"abcdefghijklmno"_s << u"book"_s << u"abcdefghijklmno"_s;
        QTest::newRow("16 cut to 15 and an ellipsis")
            << u"abcdefghijklmnop"_s << u"book"_s << u"abcdefghijklmno\u2026"_s;
        QTest::newRow("short") << u"Work"_s << u"book"_s << u"Work"_s;
        // An empty stored name shows the fallback as given; the two fallback rows show it is
        // passed through, not fixed to "book".
        QTest::newRow("empty: the fallback") << QString() << u"book"_s << u"book"_s;
        QTest::newRow("group fallback") << QString() << u"name"_s << u"name"_s;
        // "Zażółć gęślą ja" is 15 characters, each Polish letter a single UTF-16 unit, so it stays
        // whole: the count is in characters, not encoded bytes.
        QTest::newRow("Polish letters count once") << u"Zażółć gęślą ja"_s << u"book"_s << u"Zażółć gęślą ja"_s;
        QTest::newRow("markup shown as text") << u"<b>Team</b>"_s << u"book"_s << u"<b>Team</b>"_s;
        // Markup counts as raw characters: `<img src="x">` is 13 of them, so "12" brings the count
        // to 15 and "345" is cut.
        QTest::newRow("long markup cut") << u"<img src=\"x\">12345"_s << u"tag"_s << u"<img src=\"x\">12\u2026"_s;
    }

    void headingOfEditScreens()
    {
        QFETCH(QString, stored);
        QFETCH(QString, fallback);
        QFETCH(QString, shown);
        // The static helper and the instance setter must give the same text.
        QCOMPARE(EditPageFrame::headingForName(stored, fallback), shown);
        EditPageFrame frame;
        frame.setHeadingName(stored, fallback);
        QCOMPARE(frame.headingText(), shown);
        // The heading's label is found by its text; PlainText makes the markup rows show literally
        // instead of as bold text or an image.
        const auto labels = frame.heading()->findChildren<QLabel *>();
        bool found = false;
        for (QLabel *label : labels) {
            if (label->text() == shown) {
                found = true;
                QCOMPARE(label->textFormat(), Qt::PlainText);
            }
        }
        QVERIFY(found);
    }

    void fixedHeadingAndTitle()
    {
        EditPageFrame frame;
        frame.setTitle(u"Add <b>book</b>"_s);
        frame.setHeadingIcon(u"bookmark_border"_s);
        // Longer than 15 characters on purpose: setHeadingText keeps the whole text, unlike
        // setHeadingName.
        frame.setHeadingText(u"New book, a heading longer than fifteen characters"_s);
        QCOMPARE(frame.title(), u"Add <b>book</b>"_s);
        QCOMPARE(frame.headingText(), u"New book, a heading longer than fifteen characters"_s);
        QCOMPARE(frame.heading()->iconName(), u"bookmark_border"_s);
        // The title label is looked up by its object name; plain text keeps the tags in the title
        // visible as written.
        auto *title = frame.appBar()->findChild<QLabel *>(u"appBarTitle"_s);
        QCOMPARE(title->textFormat(), Qt::PlainText);
        QCOMPARE(title->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    }

    void appBarLook()
    {
        EditPageFrame frame;
        frame.resize(800, 600);
        frame.show();
        // The bar is rendered to an image, and a pixel two in from its top right corner, away from
        // the centred title, must be the theme's primary colour.
        const QImage bar = frame.appBar()->grab().toImage();
        QCOMPARE(bar.pixelColor(bar.width() - 2, 2), TessaroTheme::light().primary());
        QVERIFY(!frame.appBar()->actionButton());
        QCOMPARE(frame.appBar()->backButton()->iconColor(), QColor(Qt::white));
    }

    void backArrowGoesBack()
    {
        // nav records pops and pushed routes, so one pop and no route means the arrow only went
        // back.
        testsupport::ScreenPushes nav;
        EditPageFrame frame;
        frame.show();
        QVERIFY(testsupport::pressAndWait(frame.appBar()->backButton()));
        QCOMPARE(nav.pops(), 1);
        QVERIFY(nav.routes().isEmpty());
    }

    void clicksClearFocus_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("tabs");
        QTest::addColumn<bool>("cleared");
        // Each row names the spot that is clicked; only a click on the field itself keeps the
        // focus.
        QTest::newRow("body background") << u"body"_s << false << true;
        QTest::newRow("tab page background") << u"page"_s << true << true;
        QTest::newRow("heading") << u"heading"_s << false << true;
        QTest::newRow("frame background") << u"frame"_s << false << true;
        QTest::newRow("the field itself") << u"field"_s << false << false;
    }

    void clicksClearFocus()
    {
        QFETCH(QString, where);
        QFETCH(bool, tabs);
        QFETCH(bool, cleared);
        EditPageFrame frame;
        QVBoxLayout *column = tabs ? frame.addTab(u"Details"_s) : frame.body();
        TzTextField *field = frame.addTextField(column, u"Name"_s);
        frame.resize(800, 700);
        frame.show();
        // The frame must be the active window, or setFocus gives no focus and the check before the
        // click fails.
        QApplication::setActiveWindow(&frame);
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        field->lineEdit()->setFocus();
        QVERIFY(field->lineEdit()->hasFocus());
        QWidget *target = nullptr;
        // The heading and the field are clicked at their top left corner; the other targets are
        // clicked 4 pixels inside their bottom right corner, away from the field at the top of the
        // column.
        QPoint at(2, 2);
        if (where == u"body") {
            // The scroll area's widget is the scrolling content, whose empty background is the
            // body.
            target = frame.scrollArea()->widget();
            at = QPoint(target->width() - 4, target->height() - 4);
        } else if (where == u"page") {
            target = frame.tabs()->page(0);
            at = QPoint(target->width() - 4, target->height() - 4);
        } else if (where == u"heading") {
            target = frame.heading();
        } else if (where == u"frame") {
            target = &frame;
            at = QPoint(frame.width() - 4, frame.height() - 4);
        } else {
            target = field->lineEdit();
        }
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
        QCOMPARE(!field->lineEdit()->hasFocus(), cleared);
    }

    void validatesOnlyWhenTheMainButtonAsks()
    {
        EditPageFrame frame;
        int validations = 0;
        // The validator counts its calls and rejects empty text.
        TzTextField *name = frame.addTextField(frame.body(), u"Name"_s, [&validations](const QString &text) {
            ++validations;
            return text.isEmpty() ? std::optional<QString>(u"Field is required"_s) : std::nullopt;
        });
        bool valid = true;
        int runs = 0;
        frame.setMainButton(u"Save"_s, [&]() -> QCoro::Task<void> {
            ++runs;
            valid = frame.validateForm();
            co_return;
        });
        frame.show();
        // Typing and then clearing leaves the field empty after an edit, yet validations stays 0:
        // editing alone never validates.
        QTest::keyClicks(name->lineEdit(), u"x"_s);
        name->lineEdit()->clear();
        QCOMPARE(validations, 0);
        QVERIFY(name->errorText().isEmpty());
        QCOMPARE(frame.mainButton()->shownText(), u"Save"_s);
        QTest::mouseClick(frame.mainButton(), Qt::LeftButton);
        // The action runs as a coroutine after the click, so the check waits until runs reaches 1.
        QTRY_COMPARE(runs, 1);
        // validateForm ran the validator once, rejected the empty field, and left its error text
        // on the field.
        QVERIFY(!valid);
        QCOMPARE(validations, 1);
        QCOMPARE(name->errorText(), u"Field is required"_s);
    }

    // A snack bar over the main button (after a refused save, say) lets a click
    // through: the button under it runs at once, and the bar stays.
    void clickGoesThroughASnackBar()
    {
        ManualClock clock;
        // Starts from a fresh snack bar host so that bars from other tests don't take part.
        TzSnackBarHost::resetForTesting();
        // A plain window holds both the frame and the snack bar view, so the bar can lie over the
        // frame's main button.
        QWidget window;
        window.resize(480, 600);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto *frame = new EditPageFrame(&window);
        column->addWidget(frame);
        frame->addTextField(frame->body(), u"Name"_s);
        int runs = 0;
        frame->setMainButton(u"Save"_s, [&runs]() -> QCoro::Task<void> {
            ++runs;
            co_return;
        });
        auto *bar = new TzSnackBarView(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A long, wrapping message; the QVERIFY2 below makes sure the bar really overlaps the
        // button, or the click would prove nothing.
        showErrorSnackBar(u"A book of that name already exists, with a message long enough to wrap"_s);
        QVERIFY(bar->isVisible());
        const QRect button(frame->mainButton()->mapTo(&window, QPoint(0, 0)), frame->mainButton()->size());
        // The part of the button under the bar, in window coordinates; its centre is where the
        // click lands.
        const QRect covered = button.intersected(bar->geometry());
        QVERIFY2(!covered.isEmpty(), "the snack bar does not cover the button: nothing is shown");
        // Through the window, as a real click arrives, so the widget under the
        // pointer is the one that gets it.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, covered.center());
        QTRY_COMPARE(runs, 1);
        QVERIFY(bar->isVisible());
    }

    void tabsAndFields()
    {
        EditPageFrame frame;
        // There is no tab bar until the first addTab.
        QVERIFY(!frame.tabs());
        QVBoxLayout *main = frame.addTab(u"Main"_s);
        QVBoxLayout *tags = frame.addTab(u"Tags"_s);
        TzTextField *alias = frame.addTextField(main, u"Name"_s);
        TzSwitch *fav = frame.addSwitch(main, u"Favourite"_s, true);
        frame.addSwitch(tags, u"Other"_s, false);
        frame.setMainButton(u"Save"_s, []() -> QCoro::Task<void> { co_return; });
        frame.resize(800, 700);
        frame.show();
        QCOMPARE(frame.tabs()->count(), 2);
        QVERIFY(alias->isVisible());
        QVERIFY(fav->isChecked());
        // At 800 pixels the window has room, so the field is kFormWidth wide and not narrowed.
        QCOMPARE(alias->width(), EditPageFrame::kFormWidth);
        // The text set here must survive a switch to the other tab and back: the field is hidden,
        // not rebuilt.
        alias->setText(u"kept"_s);
        frame.tabs()->setCurrentIndex(1);
        QVERIFY(!alias->isVisible());
        frame.tabs()->setCurrentIndex(0);
        QCOMPARE(alias->text(), u"kept"_s);
        // The main button stays below whichever tab is shown.
        QVERIFY(frame.mainButton()->isVisible());
        QVERIFY(frame.mainButton()->geometry().top() >= frame.scrollArea()->geometry().bottom());
    }

    void mainButtonPlacement_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<bool>("endOfBody");
        QTest::newRow("no main button") << false << false;
        QTest::newRow("below the body") << true << false;
        QTest::newRow("at the end of the body") << true << true;
    }

    void mainButtonPlacement()
    {
        QFETCH(bool, set);
        QFETCH(bool, endOfBody);
        EditPageFrame frame;
        TzTextField *field = frame.addTextField(frame.body(), u"Name"_s);
        if (set)
            frame.setMainButton(u"Save"_s, []() -> QCoro::Task<void> { co_return; });
        if (endOfBody)
            frame.setMainButtonPlacement(EditPageFrame::MainButtonPlacement::EndOfBody);
        frame.resize(800, 700);
        frame.show();
        // mainButton() returns a widget even without setMainButton, and that widget stays hidden.
        QCOMPARE(frame.mainButton()->isVisible(), set);
        if (!set)
            return;
        // EndOfBody moves the button into the scroll content; Bottom leaves it outside.
        const bool inBody = frame.scrollArea()->widget()->isAncestorOf(frame.mainButton());
        QCOMPARE(inBody, endOfBody);
        // At the end of the body it follows the last row; below, it sits under the scroll area.
        QCoreApplication::processEvents();  // the layout request of the moved button
        const QPoint top = frame.mainButton()->mapTo(&frame, QPoint(0, 0));
        if (endOfBody)
            QVERIFY(top.y() > field->mapTo(&frame, QPoint(0, field->height())).y());
        else
            QVERIFY(top.y() >= frame.scrollArea()->geometry().bottom());
    }

    void initialFocus_data()
    {
        QTest::addColumn<bool>("asked");
        QTest::newRow("add screen: the name field") << true;
        QTest::newRow("edit screen: no field") << false;
    }

    void initialFocus()
    {
        QFETCH(bool, asked);
        EditPageFrame frame;
        TzTextField *name = frame.addTextField(frame.body(), u"Name"_s);
        frame.addTextField(frame.body(), u"Description"_s);
        if (asked)
            frame.setInitialFocus(name);
        frame.show();
        QApplication::setActiveWindow(&frame);
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        if (asked) {
            // QTRY, because the focus may be given only after show returns.
            QTRY_VERIFY(name->lineEdit()->hasFocus());
        } else {
            QCoreApplication::processEvents();
            // Without setInitialFocus no line edit takes the focus; the focus widget may be null
            // or a widget other than an edit.
            QVERIFY(!frame.focusWidget() || !qobject_cast<QLineEdit *>(frame.focusWidget()));
        }
    }

    void followsTheTheme()
    {
        EditPageFrame frame;
        frame.show();
        applyTheme(ThemeMode::Dark);
        // The frame's window colour follows each theme's primaryBackground; QTRY waits until the
        // palette is applied again.
        QTRY_COMPARE(frame.palette().color(QPalette::Window), TessaroTheme::dark().primaryBackground());
        // Switching back leaves the light theme in place for the tests that follow.
        applyTheme(ThemeMode::Light);
        QTRY_COMPARE(frame.palette().color(QPalette::Window), TessaroTheme::light().primaryBackground());
    }
};

QTEST_MAIN(EditPageFrameTest)
#include "edit_page_frame_test.moc"
