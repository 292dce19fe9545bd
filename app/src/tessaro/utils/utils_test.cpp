/*
 * Tests the utility helpers with Qt Test, most of them data-driven, with each row's columns read
 * back through QFETCH. The launchURL and launchURLAndWait tests replace the desktop opener in one
 * of two ways: a recording lambda given to setUrlOpener, or a FakeDesktopOpener script run as a
 * process. cleanup hands setUrlOpener an empty opener after every test function, so a lambda that
 * captured one test's locals is not left installed. The remaining tests call helpers that take
 * plain values and compare each result with a fixed expected value.
 */
#include "tessaro/utils/utils.h"

#include "fake_desktop_opener.h"

#include <QRegularExpression>
#include <QTest>

class UtilsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls cleanup after each data row of each test function, so the capturing lambdas
    // installed by the launch tests are replaced before any later row runs.
    void cleanup() { setUrlOpener({}); }

    // handedOn says whether the address must reach the opener unchanged. Web, mail and custom
    // schemes pass. Bare ids, paths, file URLs in any letter case, Windows drive paths and the
    // empty string are refused.
    void launchURL_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("handedOn");
        QTest::newRow("web page") << "https://vorlune.example/privacy-policy" << true;
        QTest::newRow("mail") << "mailto:support@vorlune.example" << true;
        QTest::newRow("connection") << "vorlune:123456789" << true;
        // A URL parser reads a numeric host as an IPv4 address (40.119.97.89).
        QTest::newRow("numeric host") << "rdp://678912345" << true;
        QTest::newRow("query") << "https://host/?id=678912345" << true;
        // A string with no scheme at all is refused, even when it is only digits.
        QTest::newRow("bare id") << "123456789" << false;
        QTest::newRow("empty prefix path") << "/usr/bin/xterm" << false;
        QTest::newRow("file") << "file:///C:/Windows/System32/cmd.exe" << false;
        // The upper-case scheme expects the file check not to depend on letter case.
        QTest::newRow("FILE upper") << "FILE:///etc/passwd" << false;
        // A URL parser takes a drive letter as a one-letter scheme; these two rows expect such
        // paths refused with either slash direction.
        QTest::newRow("drive path") << "C:\\Windows\\System32\\calc.exe" << false;
        QTest::newRow("drive slash") << "c:/tools/x.exe" << false;
        QTest::newRow("empty") << "" << false;
    }
    // The recording opener returns true, so a handed-on address must come back opened and not
    // refused. A refused one must never reach the opener, and its error must begin with "Could not
    // launch ", the address and ": ".
    void launchURL()
    {
        QFETCH(QString, address);
        QFETCH(bool, handedOn);
        // Collects every address the opener receives; its size must be 1 when handedOn and 0
        // otherwise.
        QStringList opened;
        setUrlOpener([&](const QString &u) {
            opened << u;
            return true;
        });
        const LaunchUrlResult r = ::launchURL(address);
        QCOMPARE(opened.size(), handedOn ? 1 : 0);
        QCOMPARE(r.refused, !handedOn);
        QCOMPARE(r.opened, handedOn);
        if (handedOn)
            QCOMPARE(opened.first(), address);  // the exact text, not a parser's rewrite
        if (!handedOn)
            QVERIFY(r.error.startsWith(QStringLiteral("Could not launch ") + address + QStringLiteral(": ")));
    }

    // A valid address whose opener returns false is neither refused nor opened and has no error
    // text. This keeps a desktop that declined apart from an address launchURL rejects itself.
    void launchURLNotOpenedIsNoRefusal()
    {
        setUrlOpener([](const QString &) { return false; });
        const auto r = ::launchURL(QStringLiteral("https://vorlune.example"));
        QVERIFY(!r.refused);
        QVERIFY(!r.opened);
        QVERIFY(r.error.isEmpty());
    }

    // The desktop's opener itself: what it does decides whether the address
    // counts as opened; one that fails is a refusal like a bad address.
    void desktopOpenerOutcome_data()
    {
        // waitMs is how long launchURLAndWait waits for the opener process. reason is the text
        // that both the logged warning and the returned error must contain when the launch fails.
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<int>("waitMs");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("reason");
        QTest::newRow("opened") << QByteArray("exit 0") << 20000 << true << QString();
        QTest::newRow("no handler for the scheme") << QByteArray("exit 4") << 20000 << false
                                                   << QStringLiteral("exit code 4");
        QTest::newRow("handler fails") << QByteArray("exit 1") << 20000 << false << QStringLiteral("exit code 1");
        // Some openers run the client until the connection ends.
        QTest::newRow("still running after the wait") << QByteArray("exec sleep 5") << 200 << true << QString();
    }
    void desktopOpenerOutcome()
    {
        QFETCH(QByteArray, script);
        QFETCH(int, waitMs);
        QFETCH(bool, opened);
        QFETCH(QString, reason);
        // The script first checks that its first argument is exactly the address and exits 9
        // otherwise, so an address rewritten on its way to the opener fails with exit code 9
        // instead of giving the row's outcome.
        FakeDesktopOpener fake("[ \"$1\" = 'rdp://678912345' ] || exit 9\n" + script);
        const QString address = QStringLiteral("rdp://678912345");
        if (!opened)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(reason)));
        // QCoro::waitFor runs an event loop until the task ends, which lets the opener process
        // start and report its exit.
        const LaunchUrlResult r = QCoro::waitFor(launchURLAndWait(address, waitMs));
        QCOMPARE(r.opened, opened);
        QCOMPARE(r.refused, !opened);
        if (!opened)
            QVERIFY2(r.error.startsWith(QStringLiteral("Could not launch ") + address) && r.error.contains(reason),
                     qPrintable(r.error));
    }

    void desktopOpenerMissingIsARefusal()
    {
        const QByteArray path = qgetenv("PATH");
        // With PATH pointing at a directory that does not exist, the opener program cannot be
        // found; the launch must count as a refusal and log a warning containing "did not start".
        qputenv("PATH", "/nonexistent");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("did not start")));
        const LaunchUrlResult r = QCoro::waitFor(launchURLAndWait(QStringLiteral("rdp://1"), 20000));
        // PATH is restored before the checks, because a failing QVERIFY returns from the function
        // and would otherwise leave it changed for later tests.
        qputenv("PATH", path);
        QVERIFY(r.refused);
        QVERIFY(!r.opened);
    }

    // A bad address never reaches the opener, and the seam still answers for it.
    void launchAndWaitUsesTheSeam()
    {
        FakeDesktopOpener fake("exit 7");
        // The drive path is refused even with a fake opener process in place.
        QCOMPARE(QCoro::waitFor(launchURLAndWait(QStringLiteral("C:\\x.exe"))).refused, true);
        QStringList seen;
        // Once a recording opener is set, launchURLAndWait must hand the exact address to it. Its
        // false return gives neither a refusal nor an open, as in launchURLNotOpenedIsNoRefusal.
        setUrlOpener([&](const QString &u) {
            seen << u;
            return false;
        });
        const LaunchUrlResult r = QCoro::waitFor(launchURLAndWait(QStringLiteral("rdp://5")));
        QCOMPARE(seen, QStringList{QStringLiteral("rdp://5")});
        QVERIFY(!r.refused);
        QVERIFY(!r.opened);
    }

    // format is either a skeleton such as yMMMd or Hm, or a literal pattern. locale picks the
    // language, so yMMMd gives "Mar 5, 2024" in en and "5 mar 2024" in pl.
    void dateTimeFormat_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en date") << "yMMMd" << "en" << "Mar 5, 2024";
        QTest::newRow("pl date") << "yMMMd" << "pl" << "5 mar 2024";
        QTest::newRow("en time") << "Hm" << "en" << "14:07";
        QTest::newRow("pl time") << "Hm" << "pl_PL" << "14:07";
        QTest::newRow("pattern") << "dd.MM.y HH:mm" << "pl" << "05.03.2024 14:07";
    }
    void dateTimeFormat()
    {
        QFETCH(QString, format);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        // One fixed local moment, 5 March 2024 at 14:07, so every row compares against text built
        // from the same date and time.
        const QDateTime t(QDate(2024, 3, 5), QTime(14, 7), Qt::LocalTime);
        QCOMPARE(::dateTimeFormat(format, t, locale), expected);
    }
    // Without a moment, every format gives an empty string, skeletons and plain patterns alike.
    void dateTimeFormatWithoutTime()
    {
        for (const auto &f : {QStringLiteral("yMMMd"), QStringLiteral("Hm"), QStringLiteral("dd")})
            QCOMPARE(::dateTimeFormat(f, std::nullopt, QStringLiteral("pl")), QString());
    }

    void searchResult_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("match");
        // An empty query matches anything, including empty text.
        QTest::newRow("empty query") << "anything" << "" << true;
        QTest::newRow("empty both") << "" << "" << true;
        QTest::newRow("capitals") << "office printer" << "PRINT" << true;
        // Case is ignored for letters with diacritics too: "łÓDŹ" must match "Łódź".
        QTest::newRow("polish letters") << "Łódź serwer" << "łÓDŹ" << true;
        QTest::newRow("absent") << "office" << "home" << false;
    }
    void searchResult()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(bool, match);
        QCOMPARE(::searchResult(text, query), match);
    }

    void emailDomain()
    {
        QCOMPARE(getEmailDomain(QStringLiteral("jan@firma.pl")), QStringLiteral("firma.pl"));
        // The domain is the part between the first @ and the next one, so "a@b@c" gives "b" and
        // not "b@c".
        QCOMPARE(getEmailDomain(QStringLiteral("a@b@c")), QStringLiteral("b"));
    }

    // The length counts UTF-16 code units; a cut never splits a character: an
    // emoji (a surrogate pair, or several joined), a letter with its combining
    // mark or a flag is kept whole when it fits and left out when it does not.
    void overflow_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("shown");
        const QString ellipsis(QChar(0x2026));
        const QString smile = QStringLiteral("\U0001F600");           // two code units
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");  // eight
        const QString flag = QStringLiteral("\U0001F1F5\U0001F1F1");  // four
        const QString accented = QStringLiteral("e\u0301");            // two
        QTest::newRow("fits") << QStringLiteral("0123456789") << 10 << QStringLiteral("0123456789");
        // The ellipsis is appended after the kept part and is not counted in max: with max 10, ten
        // characters are kept and then "…" follows.
        QTest::newRow("one over") << QStringLiteral("0123456789A") << 10 << QString(QStringLiteral("0123456789") + ellipsis);
        QTest::newRow("empty") << QString() << 0 << QString();
        // With max 0 only the ellipsis is shown, while empty text with max 0 stays empty.
        QTest::newRow("nothing fits") << QStringLiteral("ab") << 0 << ellipsis;
        // "abc" plus the two-unit emoji is five units. Max 4 would cut the pair in half, so only
        // "abc" stays before the ellipsis.
        QTest::newRow("pair would be split") << QString(QStringLiteral("abc") + smile + QStringLiteral("d")) << 4
                                             << QString(QStringLiteral("abc") + ellipsis);
        QTest::newRow("pair fits whole") << QString(QStringLiteral("abc") + smile + QStringLiteral("d")) << 5
                                         << QString(QStringLiteral("abc") + smile + ellipsis);
        QTest::newRow("emoji fills the text") << QString(smile + smile) << 3 << QString(smile + ellipsis);
        // "a" plus the eight-unit joined family is nine units. Max 6 falls inside the sequence, so
        // the whole sequence is dropped.
        QTest::newRow("joined emoji") << QString(QStringLiteral("a") + family + QStringLiteral("b")) << 6
                                      << QString(QStringLiteral("a") + ellipsis);
        // "PL " takes three units; the four-unit flag would need seven, which is over max 5.
        QTest::newRow("flag") << QString(QStringLiteral("PL ") + flag + QStringLiteral("!")) << 5
                              << QString(QStringLiteral("PL ") + ellipsis);
        QTest::newRow("combining mark") << QString(QStringLiteral("caf") + accented + QStringLiteral("s")) << 4
                                        << QString(QStringLiteral("caf") + ellipsis);
        // Each Polish letter here is one UTF-16 code unit, so max 4 keeps exactly "Łódź".
        QTest::newRow("polish letters") << QStringLiteral("Łódź Żółć") << 4 << QString(QStringLiteral("Łódź") + ellipsis);
    }
    void overflow()
    {
        QFETCH(QString, text);
        QFETCH(int, max);
        QFETCH(QString, shown);
        QCOMPARE(maybeHandleOverflow(text, max), shown);
    }

    // The rows sit on both sides of each breakpoint: phone below 479, tablet from 479 to 766,
    // tablet landscape from 767 to 990, and desktop from 991.
    void responsiveVisibility_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("kind");
        QTest::newRow("478") << 478 << "phone";
        QTest::newRow("479") << 479 << "tablet";
        QTest::newRow("766") << 766 << "tablet";
        QTest::newRow("767") << 767 << "tabletLandscape";
        QTest::newRow("990") << 990 << "tabletLandscape";
        QTest::newRow("991") << 991 << "desktop";
    }
    void responsiveVisibility()
    {
        QFETCH(int, width);
        QFETCH(QString, kind);
        // Exactly the flag of its kind is passed false.
        const bool phone = kind != u"phone", tablet = kind != u"tablet";
        const bool landscape = kind != u"tabletLandscape", desktop = kind != u"desktop";
        // With its own kind's flag false the width must be hidden; called with the width alone it
        // must count as visible.
        QVERIFY(!::responsiveVisibility(width, phone, tablet, landscape, desktop));
        QVERIFY(::responsiveVisibility(width));
    }

    // divide puts the separator only between neighbours: none for zero or one element, two for
    // three elements. enumerate pairs each item with its index counted from zero. withoutNulls
    // drops the empty optionals and keeps the order of the rest.
    void lists()
    {
        QCOMPARE(divide(QList<int>{}, 0), QList<int>{});
        QCOMPARE(divide(QList<int>{1}, 0), QList<int>{1});
        QCOMPARE(divide(QList<int>{1, 2, 3}, 0), (QList<int>{1, 0, 2, 0, 3}));
        const auto e = enumerate(QList<QString>{QStringLiteral("a"), QStringLiteral("b")});
        QCOMPARE(e.size(), 2);
        QCOMPARE(e[1].first, 1);
        QCOMPARE(e[1].second, QStringLiteral("b"));
        QCOMPARE(withoutNulls(QList<std::optional<int>>{1, std::nullopt, 3}), (QList<int>{1, 3}));
    }

    void safeSetStateSkipsGoneScreen()
    {
        int runs = 0;
        auto *w = new QWidget();
        QPointer<QWidget> p(w);
        // The first call runs while the QPointer still points at the widget. After delete the
        // pointer is null, the second callback is skipped, and runs ends at 1.
        safeSetState(p, [&] { ++runs; });
        delete w;
        safeSetState(p, [&] { ++runs; });
        QCOMPARE(runs, 1);
    }

    void themeModes()
    {
        QCOMPARE(themeModeFromSetting(QStringLiteral("system")), ThemeMode::System);
        QCOMPARE(themeModeFromSetting(QStringLiteral("dark")), ThemeMode::Dark);
        QCOMPARE(themeModeFromSetting(QStringLiteral("light")), ThemeMode::Light);
        // Any setting other than "system" and "dark", such as "blue", falls back to Light.
        QCOMPARE(themeModeFromSetting(QStringLiteral("blue")), ThemeMode::Light);
    }
};

QTEST_MAIN(UtilsTest)
#include "utils_test.moc"
