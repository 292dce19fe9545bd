/*
 * Checks both side panel forms. It compares each form's five name cuts and two minimum header
 * fonts with fixed numbers. It checks that maybeHandleOverflow keeps a name exactly as long as a
 * cut and shortens a longer one. It also checks that keys from both forms give the expected
 * English and Polish texts.
 */
#include "contact_list_page/side_panel/side_panel_form.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/utils/utils.h"

#include <QTest>

class SidePanelFormTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test function, so a test that switches to English leaves the next one back
    // in Polish.
    void cleanup() { TzLanguage::instance().setLanguage(QStringLiteral("pl")); }

    void formLengths_data()
    {
        QTest::addColumn<bool>("drawer");
        QTest::addColumn<QList<int>>("cuts");  // own book, own group, shared header, shared group, tag
        QTest::newRow("column") << false << QList<int>{17, 25, 27, 32, 30};
        QTest::newRow("drawer") << true << QList<int>{13, 19, 21, 26, 21};
    }

    void formLengths()
    {
        QFETCH(bool, drawer);
        QFETCH(QList<int>, cuts);
        const auto &f = SidePanelForm::of(drawer);
        QCOMPARE((QList<int>{f.ownBookCut, f.ownGroupCut, f.sharedHeaderCut, f.sharedGroupCut, f.tagCut}), cuts);
        // A name of exactly the length shows whole, one more character is cut.
        for (int n : cuts) {
            QCOMPARE(maybeHandleOverflow(QString(n, QLatin1Char('x')), n), QString(n, QLatin1Char('x')));
            // U+2026 is the horizontal ellipsis. For the drawer's own-book cut of 13, fourteen x
            // characters come back as thirteen x followed by the ellipsis, 14 characters in all.
            QCOMPARE(maybeHandleOverflow(QString(n + 1, QLatin1Char('x')), n), QString(n, QLatin1Char('x')) + QChar(0x2026));
        }
        QCOMPARE(f.sharedByNameMinFont, drawer ? 16 : 14);
        QCOMPARE(f.sharedByDomainMinFont, 16);
    }

    void formKeys()
    {
        const auto &wide = SidePanelForm::wide();
        const auto &drawer = SidePanelForm::drawerForm();
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
        QCOMPARE(tzText(QString::fromLatin1(wide.favouritesKey)), QStringLiteral("Favourites"));
        QCOMPARE(tzText(QString::fromLatin1(drawer.favouritesKey)), QStringLiteral("Favourites"));
        QCOMPARE(tzText(QString::fromLatin1(wide.addBookKey)), QStringLiteral("Add book"));
        QCOMPARE(tzText(QString::fromLatin1(drawer.historyKey)), QStringLiteral("Connection history"));
        TzLanguage::instance().setLanguage(QStringLiteral("pl"));
        // After the switch to Polish, one key from each form is looked up again.
        QCOMPARE(tzText(QString::fromLatin1(drawer.addTagKey)), QStringLiteral("Dodaj tag"));
        QCOMPARE(tzText(QString::fromLatin1(wide.tagsKey)), QStringLiteral("Tagi"));
    }
};

QTEST_MAIN(SidePanelFormTest)
#include "side_panel_form_test.moc"
