/*
 * Checks three things. The notice's message and button text follow a language switch made after
 * construction. A click on the button runs the reload once and its loading state ends.
 * whenShownAgain fires only when the widget is shown after a hide, whether the hide and show come
 * to the widget itself or to an ancestor. cleanup sets the language back to English after each
 * test, so one data row's language does not leak into the next.
 */
#include "components/frame/load_again_notice.h"

#include "tessaro/localization/tz_localizations.h"
#include "tessaro/widgets/tz_button.h"

#include <QTest>

// The notice's texts in both languages and its button, and when a widget counts
// as shown again.
class LoadAgainNoticeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { TzLanguage::instance().setLanguage(QStringLiteral("en")); }

    void textsFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("button");
        QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("The connection history could not be loaded.")
                            << QStringLiteral("Load again");
        QTest::newRow("pl") << QStringLiteral("pl") << QStringLiteral("Nie udało się wczytać historii połączeń.")
                            << QStringLiteral("Wczytaj ponownie");
    }
    void textsFollowTheLanguage()
    {
        QFETCH(QString, lang);
        QFETCH(QString, message);
        QFETCH(QString, button);
        // The notice is built in the other language first, so the comparisons prove that the texts
        // change with the switch rather than being right from the start.
        TzLanguage::instance().setLanguage(lang == u"en" ? QStringLiteral("pl") : QStringLiteral("en"));
        LoadAgainNotice notice(QStringLiteral("hs7f0lpx"), []() -> QCoro::Task<void> { co_return; });
        TzLanguage::instance().setLanguage(lang);
        QCOMPARE(notice.message(), message);
        QCOMPARE(notice.button()->shownText(), button);
    }

    void buttonRunsTheReload()
    {
        int runs = 0;
        LoadAgainNotice notice(QStringLiteral("st2k8mwv"), [&runs]() -> QCoro::Task<void> {
            ++runs;
            co_return;
        });
        notice.resize(320, 160);
        notice.show();
        QTest::mouseClick(notice.button(), Qt::LeftButton);
        // QTRY polls because the reload runs as an asynchronous task; both the run count and the
        // end of the loading state are waited for.
        QTRY_COMPARE(runs, 1);
        QTRY_VERIFY(!notice.button()->isLoading());
    }

    // Not at the first showing; again after the widget, or a parent of it, was
    // hidden and shown.
    void shownAgain()
    {
        QWidget window;
        auto *holder = new QWidget(&window);
        auto *page = new QWidget(holder);
        int calls = 0;
        whenShownAgain(page, [&calls] { ++calls; });
        window.show();
        // The first showing, through the window, must not count as "again".
        QCOMPARE(calls, 0);
        page->hide();
        page->show();
        QCOMPARE(calls, 1);
        holder->hide();
        // Hiding the holder marks the visible page hidden but does not call; the following show of
        // the holder does.
        QCOMPARE(calls, 1);
        holder->show();
        QCOMPARE(calls, 2);
        // A page never shown is not shown "again" when it first appears.
        auto *later = new QWidget(holder);
        // Hidden before the filter exists, so the filter starts with the page not yet seen.
        later->hide();
        int laterCalls = 0;
        whenShownAgain(later, [&laterCalls] { ++laterCalls; });
        later->show();
        QCOMPARE(laterCalls, 0);
    }
};

QTEST_MAIN(LoadAgainNoticeTest)
#include "load_again_notice_test.moc"
