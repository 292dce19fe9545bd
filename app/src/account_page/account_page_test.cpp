/*
 * Qt Test cases for the account screen: signing out against a running backend, its texts in Polish
 * and English, where its four links lead, and the empty address when nobody is signed in.
 * initTestCase replaces the URL opener so clicked links are recorded in m_opened rather than
 * opened. Each case starts from reset application state, and cleanup signs out any account a case
 * left signed in.
 */
#include "account_page/account_page_widget.h"
#include "app_harness.h"
#include "backend/build_settings.h"
#include "components/frame/link_line.h"
#include "components/frame/page_app_bar.h"
#include "my_app.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/utils/utils.h"
#include "tessaro/widgets/tessaro_icon_button.h"
#include "test_support.h"

#include <QLabel>
#include <QTest>

using namespace testsupport;

class AccountPageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Cases that need no backend run without one.
        startBackend();
        // Records the address instead of opening it; the case that reads m_opened clears it first.
        setUrlOpener([this](const QString &address) {
            m_opened << address;
            return true;
        });
    }
    void cleanupTestCase() { tearDown(); }
    void init() { resetAppState(); }
    void cleanup()
    {
        if (loggedIn())
            signOut();
    }

    // Sign-out always ends on the sign-in screen and leaves no saved location,
    // also when one was waiting.
    void signOutEndsOnSignIn_data()
    {
        QTest::addColumn<QString>("savedLocation");
        QTest::newRow("nothing saved") << QString();
        QTest::newRow("a location saved") << QStringLiteral("/settings");
    }
    void signOutEndsOnSignIn()
    {
        QFETCH(QString, savedLocation);
        REQUIRE_BACKEND();
        const Account account = signUp();
        AppHarness h(QStringLiteral("/contacts"));
        QTRY_COMPARE(h.route(), QStringLiteral("contactListPage"));
        pushNamed(QStringLiteral("accountPage"));
        QTRY_COMPARE(h.route(), QStringLiteral("accountPage"));
        auto *page = h.page<AccountPageWidget>();
        QTRY_COMPARE(page->emailLabel()->text(), account.email);
        // Set only after the screen shows the address, so the sign-out, not the navigation above,
        // is what must clear it.
        if (!savedLocation.isEmpty())
            AppStateNotifier::instance().redirectLocation = savedLocation;

        // The app bar's action button carries the sign-out action that AccountPageWidget::build
        // installs.
        QTest::mouseClick(page->appBar()->actionButton(), Qt::LeftButton);
        // Sign-out goes to the backend, hence the long wait.
        QTRY_COMPARE_WITH_TIMEOUT(h.route(), QStringLiteral("loginPage"), 15000);
        // Waits a little more and checks again, so a later move away from the sign-in screen fails
        // the case; a stack depth of 1 means the account and contact screens are no longer beneath
        // it.
        QTest::qWait(50);
        QCOMPARE(h.route(), QStringLiteral("loginPage"));
        QCOMPARE(h.router()->stackDepth(), 1);
        QVERIFY(!loggedIn());
        QCOMPARE(AppStateNotifier::instance().redirectLocation, std::nullopt);
        QVERIFY(AppStateNotifier::instance().notifyOnAuthChange);
    }

    void textsInBothLanguages_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("privacy");
        QTest::addColumn<QString>("terms");
        QTest::newRow("pl") << QStringLiteral("pl") << QStringLiteral("Konto") << QStringLiteral("Polityka prywatności")
                            << QStringLiteral("Regulamin");
        QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("Preferences") << QStringLiteral("Privacy policy")
                            << QStringLiteral("Terms and conditions");
    }
    void textsInBothLanguages()
    {
        QFETCH(QString, lang);
        QFETCH(QString, title);
        QFETCH(QString, privacy);
        QFETCH(QString, terms);
        AccountPageWidget page;
        // The page is built before the language is set, so the comparisons below hold only if the
        // page rewrites its texts on the change.
        TzLanguage::instance().setLanguage(lang);
        QCOMPARE(page.appBar()->title(), title);
        QCOMPARE(page.heading()->text(), title);
        QCOMPARE(page.privacyLink()->text(), privacy);
        QCOMPARE(page.termsLink()->text(), terms);
        // The website and support links show the build settings' values unchanged in both
        // languages.
        QCOMPARE(page.websiteLink()->text(), BuildSettings::get().websiteUrl);
        QCOMPARE(page.supportLink()->text(), BuildSettings::get().supportEmail);
    }

    void linksOpenTheirAddresses()
    {
        AccountPageWidget page;
        // Given a size and shown, so the links are laid out and can take a mouse click.
        page.resize(800, 600);
        page.show();
        m_opened.clear();
        const QString site = BuildSettings::get().websiteUrl;
        // Each click lands at (2, 2) inside a link, in the order website, support, privacy, terms,
        // which is the order m_opened must show.
        for (TextLink *l : {page.websiteLink(), page.supportLink(), page.privacyLink(), page.termsLink()})
            QTest::mouseClick(l, Qt::LeftButton, {}, QPoint(2, 2));
        // The web addresses are passed through QUrl before comparing; the mailto address is
        // compared as built.
        QCOMPARE(m_opened, (QStringList{QUrl(site).toString(),
                                        QStringLiteral("mailto:") + BuildSettings::get().supportEmail,
                                        QUrl(site + QStringLiteral("/privacy-policy")).toString(),
                                        QUrl(site + QStringLiteral("/terms-and-conditions")).toString()}));
    }

    void signedOutShowsNoAddress()
    {
        AccountPageWidget page;
        // QTRY_COMPARE waits past the deferred first refresh, which sets the label from the
        // current user; with nobody signed in it stays empty.
        QTRY_COMPARE(page.emailLabel()->text(), QString());
    }

private:
    QStringList m_opened;
};

QTEST_MAIN(AccountPageTest)
#include "account_page_test.moc"
