#include "tessaro/ui_host/dialog_service.h"
#include "tessaro/ui_host/snack_bar_host.h"
#include "tessaro/ui_host/snack_bar_view.h"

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
        for (auto *w : QApplication::topLevelWidgets())
            if (w->objectName() == u"tzDialog" && w->isVisible())
                return qobject_cast<QDialog *>(w);
        return nullptr;
    }

private Q_SLOTS:
    void init() { TzSnackBarHost::resetForTesting(); }

    void snackBarLastsItsDuration()
    {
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
        hideCurrentSnackBar();  // nothing shown: nothing happens
        QCOMPARE(host.history().size(), 2);
    }

    void hideThenShowReplaces()
    {
        ManualClock clock;
        TzSnackBar loading;
        loading.text = QStringLiteral("Uploading");
        loading.showSpinner = true;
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
        auto *view = new TzSnackBarView(&window);
        window.show();
        TzSnackBar bar;
        bar.text = QStringLiteral("Error!");
        bar.backgroundColor = QColor(0xFFEE4444);
        bar.textColor = Qt::white;
        bar.showSpinner = true;
        showSnackBar(bar);
        QVERIFY(view->isVisible());
        QCOMPARE(view->findChild<QLabel *>(QStringLiteral("snackBarText"))->text(), QStringLiteral("Error!"));
        QVERIFY(view->findChild<QWidget *>(QStringLiteral("snackBarSpinner"))->isVisible());
        QCOMPARE(view->palette().color(QPalette::Window), QColor(0xFFEE4444));
        QVERIFY(view->geometry().bottom() < window.height());
        clock.advance(bar.durationMs);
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
        dialogs.service().answer(answer < 0 ? std::nullopt : std::optional<bool>(answer == 1));
        const bool got = QCoro::waitFor(askQuestion(QStringLiteral("Usuń"), QStringLiteral("Na pewno?"),
                                                    QStringLiteral("Anuluj"), QStringLiteral("Usuń")));
        QCOMPARE(got, result);
        QCOMPARE(dialogs.service().asked().size(), 1);
        const auto &asked = dialogs.service().asked().first();
        QCOMPARE(asked.message, QStringLiteral("Na pewno?"));
        QCOMPARE(asked.buttons.size(), 2);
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
        auto run = [&]() -> QCoro::Task<> {
            result = co_await DialogService::instance().show(request);
            done = true;
        };
        auto task = run();
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog()) != nullptr);
        QVERIFY(dialog->isModal());
        dialog->findChild<QAbstractButton *>(QStringLiteral("dialogButton1"))->click();
        QTRY_VERIFY(done);
        QCOMPARE(result, std::optional<bool>(true));
    }
};

QTEST_MAIN(UiHostTest)
#include "ui_host_test.moc"
