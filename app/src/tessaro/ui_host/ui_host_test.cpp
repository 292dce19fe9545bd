/*
 * Tests of the snack bar queue, its on-screen view and the dialog service, run as one QTest class.
 * The snack bar tests show bars through the free functions, move a ManualClock by hand and read
 * TzSnackBarHost's current bar, waiting count and history. init resets that host before every test
 * function, so counts never carry over from an earlier test. The dialog tests either script
 * answers through ScopedScriptedDialogs or open real TzDialog widgets and drive them with clicks
 * and keys, waiting with QTRY macros because the awaiting coroutine only resumes from the event
 * loop. Several rows check that backend texts show as plain text, never as markup.
 */
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/ui_host/dialog_service.h"
#include "tessaro/ui_host/snack_bar_host.h"
#include "tessaro/ui_host/snack_bar_view.h"
#include "tessaro/widgets/tz_button.h"

#include "manual_clock.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTest>

class UiHostTest : public QObject
{
    Q_OBJECT

    static QDialog *openDialog()
    {
        // A dialog with a parent is still a window, so it is listed among the top-level widgets;
        // hidden ones are skipped so that a dialog that has closed but still exists is not
        // returned.
        for (auto *w : QApplication::topLevelWidgets())
            if (w->objectName() == u"tzDialog" && w->isVisible())
                return qobject_cast<QDialog *>(w);
        return nullptr;
    }

private Q_SLOTS:
    // Runs before each test function and before each data row, so history().size() and
    // waitingCount() start from an empty host every time.
    void init() { TzSnackBarHost::resetForTesting(); }

    void snackBarLastsItsDuration()
    {
        // Time moves only when advance is called, so the 3000 ms expiry is hit exactly: the bar is
        // still current after 2999 ms and gone after 3000.
        ManualClock clock;
        auto &host = TzSnackBarHost::instance();
        showSnackBar(QStringLiteral("Saved"), 3000);
        QCOMPARE(host.current()->text, QStringLiteral("Saved"));
        clock.advance(2999);
        QVERIFY(host.current());
        clock.advance(1);
        QVERIFY(!host.current());
    }

    void laterSnackBarWaitsItsTurn()
    {
        ManualClock clock;
        auto &host = TzSnackBarHost::instance();
        showSnackBar(QStringLiteral("first"));
        showSnackBar(QStringLiteral("second"));
        QCOMPARE(host.current()->text, QStringLiteral("first"));
        QCOMPARE(host.waitingCount(), 1);
        clock.advance(TzSnackBar::kDefaultDurationMs);
        QCOMPARE(host.current()->text, QStringLiteral("second"));
        hideCurrentSnackBar();
        QVERIFY(!host.current());
        // history() records the two bars that were shown, not the hides, so the second hide
        // changes no count.
        hideCurrentSnackBar();  // nothing shown: nothing happens
        QCOMPARE(host.history().size(), 2);
    }

    void hideThenShowReplaces()
    {
        ManualClock clock;
        TzSnackBar loading;
        loading.text = QStringLiteral("Uploading");
        loading.showSpinner = true;
        // A day, so the spinner bar is still current after an hour. Only hideCurrentSnackBar takes
        // it away, and the next bar then becomes current at once instead of waiting behind it.
        loading.durationMs = 86'400'000;
        showSnackBar(loading);
        clock.advance(3600 * 1000);
        QVERIFY(TzSnackBarHost::instance().current()->showSpinner);
        hideCurrentSnackBar();
        showSnackBar(QStringLiteral("Done"));
        QCOMPARE(TzSnackBarHost::instance().current()->text, QStringLiteral("Done"));
    }

    void viewDrawsCurrent()
    {
        ManualClock clock;
        QWidget window;
        window.resize(600, 400);
        // The view is a child of the window and is built before any bar exists; its constructor
        // syncs straight away and stays hidden until a bar is shown.
        auto *view = new TzSnackBarView(&window);
        window.show();
        TzSnackBar bar;
        bar.text = QStringLiteral("Error!");
        bar.backgroundColor = QColor(0xFFEE4444);
        bar.textColor = Qt::white;
        bar.showSpinner = true;
        showSnackBar(bar);
        // The check runs right after showSnackBar with no wait, so the view's sync must run
        // directly from currentChanged.
        QVERIFY(view->isVisible());
        QCOMPARE(view->findChild<QLabel *>(QStringLiteral("snackBarText"))->text(), QStringLiteral("Error!"));
        QVERIFY(view->findChild<QWidget *>(QStringLiteral("snackBarSpinner"))->isVisible());
        QCOMPARE(view->palette().color(QPalette::Window), QColor(0xFFEE4444));
        // place() puts the bar 12 px above the window's bottom edge. With a 400 px high window,
        // geometry().bottom() is 400 - 12 - 1 = 387.
        QVERIFY(view->geometry().bottom() < window.height());
        clock.advance(bar.durationMs);
        // Once the bar's duration has passed, the host has no current bar and sync hides the view.
        QVERIFY(!view->isVisible());
    }

    void scriptedAnswers_data()
    {
        QTest::addColumn<int>("answer");  // -1: dismissed
        QTest::addColumn<bool>("result");
        QTest::newRow("yes") << 1 << true;
        QTest::newRow("no") << 0 << false;
        QTest::newRow("no value counts as no") << -1 << false;
    }
    void scriptedAnswers()
    {
        QFETCH(int, answer);
        QFETCH(bool, result);
        ScopedScriptedDialogs dialogs;
        // Maps the row's int to the scripted answer: 1 to true, 0 to false, -1 to no value.
        dialogs.service().answer(answer < 0 ? std::nullopt : std::optional<bool>(answer == 1));
        // waitFor runs an event loop until the task ends. The scripted service answers without
        // opening any widget and records what was asked.
        const bool got = QCoro::waitFor(askQuestion(QStringLiteral("Usuń"), QStringLiteral("Na pewno?"),
                                                    QStringLiteral("Anuluj"), QStringLiteral("Usuń")));
        QCOMPARE(got, result);
        QCOMPARE(dialogs.service().asked().size(), 1);
        const auto &asked = dialogs.service().asked().first();
        QCOMPARE(asked.message, QStringLiteral("Na pewno?"));
        QCOMPARE(asked.buttons.size(), 2);
        // askQuestion puts the cancel button first with false and the confirm button second with
        // true. The no-value row still yields false, so askQuestion turns no value into false.
        QCOMPARE(asked.buttons[0].value, std::optional<bool>(false));
        QCOMPARE(asked.buttons[1].value, std::optional<bool>(true));
    }

    void noticeHasOneOkButton()
    {
        ScopedScriptedDialogs dialogs;
        QCoro::waitFor(showNotice(QStringLiteral("Błąd"), QStringLiteral("Brak uprawnień")));
        const auto &asked = dialogs.service().asked().first();
        QCOMPARE(asked.buttons.size(), 1);
        QCOMPARE(asked.buttons[0].text, QStringLiteral("Ok"));
        // showNotice gives its one "Ok" button no value.
        QVERIFY(!asked.buttons[0].value);
    }

    void widgetDialogClosesWithPressedValue()
    {
        std::optional<bool> result;
        bool done = false;
        // Built outside the coroutine: GCC 12 cannot take string literals into
        // a coroutine frame's temporaries.
        TzDialogRequest request{QStringLiteral("T"), QStringLiteral("M"),
                                {{QStringLiteral("Nie"), false}, {QStringLiteral("Tak"), true}}};
        // The lambda captures result and done by reference; both outlive the task, which is held
        // in task until the test ends.
        auto run = [&]() -> QCoro::Task<> {
            result = co_await DialogService::instance().show(request);
            done = true;
        };
        auto task = run();
        QDialog *dialog = nullptr;
        // QTRY_VERIFY spins the event loop until the dialog appears or the timeout passes; the
        // assignment inside keeps the dialog it found.
        QTRY_VERIFY((dialog = openDialog()) != nullptr);
        QVERIFY(dialog->isModal());
        // dialogButton1 is the second button, "Tak", whose value is true.
        dialog->findChild<QAbstractButton *>(QStringLiteral("dialogButton1"))->click();
        QTRY_VERIFY(done);
        QCOMPARE(result, std::optional<bool>(true));
    }

    // Dialogs belong to the registered main window even when no window is active
    // (another application has the focus, or a dialog has just closed): two
    // questions in a row each cover that window, block it and sit in its middle.
    void dialogsBelongToTheMainWindow()
    {
        QWidget window;
        window.setGeometry(200, 150, 900, 640);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        setDialogHostWindow(&window);
        const QString title = QStringLiteral("Duplicate");
        const QString message = QStringLiteral("Import anyway?");
        const QString cancel = QStringLiteral("Skip");
        const QString confirm = QStringLiteral("Import");
        QList<bool> answers;
        auto run = [&]() -> QCoro::Task<> {
            answers.append(co_await askQuestion(title, message, cancel, confirm));
            // Clearing the active window between the two questions recreates the moment right
            // after a dialog closes; the second dialog must still find the registered window.
            QApplication::setActiveWindow(nullptr);
            answers.append(co_await askQuestion(title, message, cancel, confirm));
        };
        QApplication::setActiveWindow(nullptr);
        QVERIFY(!QApplication::activeWindow());
        auto task = run();
        for (int i = 0; i < 2; ++i) {
            TzDialog *dialog = nullptr;
            QTRY_VERIFY((dialog = qobject_cast<TzDialog *>(openDialog())) != nullptr);
            QCOMPARE(dialog->parentWidget(), &window);
            QVERIFY(dialog->isModal());
            QVERIFY(dialog->windowModality() != Qt::NonModal);
            QVERIFY(QApplication::activeModalWidget() == dialog);
            // The dialog is a barrier with exactly the host window's geometry.
            QCOMPARE(dialog->geometry(), window.geometry());
            // The card is centred to within 1 px, which allows for rounding when the free space is
            // an odd number of pixels.
            QVERIFY(qAbs(dialog->cardRect().center().x() - dialog->rect().center().x()) <= 1);
            QVERIFY(qAbs(dialog->cardRect().center().y() - dialog->rect().center().y()) <= 1);
            // Round 0 presses button 0 (cancel, false) and round 1 presses button 1 (confirm,
            // true), which gives the expected {false, true}.
            QTest::mouseClick(dialog->buttons().at(i), Qt::LeftButton);
            QTRY_COMPARE(answers.size(), i + 1);
        }
        QCOMPARE(answers, (QList<bool>{false, true}));
        QTRY_VERIFY(!openDialog());
        // Unregisters the window so later tests fall back to whatever window is visible.
        setDialogHostWindow(nullptr);
    }

    void dialogHostFallsBackToAVisibleWindow()
    {
        setDialogHostWindow(nullptr);
        QWidget window;
        window.show();
        QApplication::setActiveWindow(nullptr);
        // With nothing registered and no active window, the shown window is handed out.
        QCOMPARE(dialogHostWindow(), &window);
        {
            // This widget is destroyed when the block ends, before the last check runs.
            QWidget registered;
            setDialogHostWindow(&registered);
            QCOMPARE(dialogHostWindow(), &registered);
        }
        // A registered window that is gone is never handed out.
        QCOMPARE(dialogHostWindow(), &window);
    }

    // How a question closes: only its confirm button says yes.
    void questionAnswers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("answer");
        QTest::newRow("click outside the card") << QStringLiteral("outside") << false;
        QTest::newRow("Escape") << QStringLiteral("escape") << false;
        QTest::newRow("cancel button") << QStringLiteral("cancel") << false;
        QTest::newRow("confirm button") << QStringLiteral("confirm") << true;
        // For this row the test first checks that the click leaves the dialog open, then presses
        // confirm, so the expected answer is true.
        QTest::newRow("click on the card itself") << QStringLiteral("card") << true;
    }

    void questionAnswers()
    {
        QFETCH(QString, how);
        QFETCH(bool, answer);
        QWidget window;
        window.resize(800, 600);
        window.show();
        QApplication::setActiveWindow(&window);
        std::optional<bool> result;
        const QString title = QStringLiteral("Remove book");
        const QString message = QStringLiteral("Are you sure?");
        const QString cancel = QStringLiteral("Cancel");
        const QString confirm = QStringLiteral("Remove");
        auto run = [&]() -> QCoro::Task<> { result = co_await askQuestion(title, message, cancel, confirm); };
        auto task = run();
        TzDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = qobject_cast<TzDialog *>(openDialog())) != nullptr);
        QVERIFY(dialog->isModal());
        // The barrier covers the window; the card sits in its middle.
        QCOMPARE(dialog->size(), window.size());
        window.resize(900, 700);
        // The barrier follows a resize of the window through events, hence QTRY_COMPARE rather
        // than QCOMPARE.
        QTRY_COMPARE(dialog->size(), window.size());
        QVERIFY(dialog->rect().contains(dialog->cardRect()));
        QVERIFY(dialog->cardRect().width() < dialog->width());
        if (how == u"outside") {
            // The card is centred and narrower than the dialog, so (5, 5) lies on the barrier,
            // outside the card.
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
        } else if (how == u"escape") {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else if (how == u"cancel") {
            QTest::mouseClick(dialog->buttons().at(0), Qt::LeftButton);
        } else if (how == u"card") {
            // A click on the card's own background keeps the dialog open.
            QTest::mouseClick(dialog, Qt::LeftButton, {}, dialog->cardRect().topLeft() + QPoint(4, 4));
            // Processes pending events, so a close caused by the click would already have happened
            // before the checks.
            QTest::qWait(0);
            QVERIFY(!result);
            QVERIFY(openDialog());
            QTest::mouseClick(dialog->buttons().at(1), Qt::LeftButton);
        } else {
            QTest::mouseClick(dialog->buttons().at(1), Qt::LeftButton);
        }
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, answer);
        QTRY_VERIFY(!openDialog());
    }

    void noticeClosedOutsideHasNoValue()
    {
        // Starts as true so that the final check proves the value was overwritten with no value,
        // not left untouched.
        std::optional<bool> result = true;
        bool done = false;
        TzDialogRequest request{QStringLiteral("Ok?"), QStringLiteral("M"), {{QStringLiteral("Ok"), std::nullopt}}};
        auto run = [&]() -> QCoro::Task<> {
            result = co_await DialogService::instance().show(request);
            done = true;
        };
        auto task = run();
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog()) != nullptr);
        // (2, 2) is on the barrier, outside the card; closing there gives no value.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
        QTRY_VERIFY(done);
        QVERIFY(!result.has_value());
    }

    // Backend texts (a book's name, the import endpoint's message) go into dialogs
    // as they are and show as text.
    void dialogShowsMarkupLiterally_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("bold") << QStringLiteral("<b>Team</b>");
        QTest::newRow("link") << QStringLiteral("<a href=\"https://x.test\">click</a>");
        QTest::newRow("image") << QStringLiteral("<img src=\"file:///etc/passwd\">");
        QTest::newRow("entity") << QStringLiteral("&lt;&amp;");
    }

    void dialogShowsMarkupLiterally()
    {
        QFETCH(QString, text);
        // The same text is used as title, message and button, and the dialog is built directly on
        // the stack without the service.
        TzDialog dialog(TzDialogRequest{text, text, {{text, std::nullopt}}});
        for (const char *name : {"dialogTitle", "dialogMessage"}) {
            auto *label = dialog.findChild<QLabel *>(QString::fromLatin1(name));
            QVERIFY(label);
            QCOMPARE(label->textFormat(), Qt::PlainText);
            QCOMPARE(label->text(), text);
        }
        QCOMPARE(dialog.buttons().at(0)->shownText(), text);
    }

    void snackBarViewShowsMarkupLiterally()
    {
        ManualClock clock;
        QWidget window;
        window.resize(600, 400);
        auto *view = new TzSnackBarView(&window);
        window.show();
        // Mixes tags and an entity: a plain-text label keeps "&amp;" as five characters instead of
        // showing "&".
        const QString text = QStringLiteral("Book <b>Team</b> &amp; <img src=\"file:///x\">");
        showErrorSnackBar(text);
        auto *label = view->findChild<QLabel *>(QStringLiteral("snackBarText"));
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->text(), text);
    }

    void screenSnackBars_data()
    {
        QTest::addColumn<bool>("success");
        QTest::addColumn<bool>("dark");
        QTest::newRow("success, light") << true << false;
        QTest::newRow("success, dark") << true << true;
        QTest::newRow("error, light") << false << false;
        QTest::newRow("error, dark") << false << true;
    }

    void screenSnackBars()
    {
        QFETCH(bool, success);
        QFETCH(bool, dark);
        applyTheme(dark ? ThemeMode::Dark : ThemeMode::Light);
        const QString text = QStringLiteral("<i>Saved</i>");
        success ? showSuccessSnackBar(text) : showErrorSnackBar(text);
        // history() keeps the bar with the colours chosen when it was shown.
        const TzSnackBar bar = TzSnackBarHost::instance().history().last();
        const TessaroTheme &theme = dark ? TessaroTheme::dark() : TessaroTheme::light();
        QCOMPARE(bar.text, text);
        QCOMPARE(bar.textColor, QColor(Qt::white));
        QCOMPARE(bar.durationMs, 3000);
        // A success bar uses the theme's accent3 colour and an error bar its error colour; both
        // use white text and last 3000 ms.
        QCOMPARE(bar.backgroundColor, success ? theme.accent3() : theme.error());
        QVERIFY(!bar.showSpinner);
        applyTheme(ThemeMode::Light);
    }
};

// QTEST_MAIN creates the application object that widget tests need and runs every private slot in
// order.
QTEST_MAIN(UiHostTest)
#include "ui_host_test.moc"
