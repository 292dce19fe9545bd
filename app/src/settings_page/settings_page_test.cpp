/*
 * Tests the settings screen against a local backend: the suite skips when no backend is set up,
 * and every test starts with reset application state and a newly signed-up account whose uid picks
 * that account's row in the SQL checks. The tests cover the prefix rule and the order in which an
 * opening applies language, theme and prefix. They also cover picks that take effect before Save,
 * theme switches that must repaint every widget, and the "Load again" notice. The remaining cases
 * are a Save that stores everything, invalid input, picks made before the load, a held read that
 * fails, and a Save run without a window.
 */
#include "app_harness.h"
#include "app_state.h"
#include "components/frame/load_again_notice.h"
#include "held_requests.h"
#include "my_app.h"
#include "screen_pushes.h"
#include "settings_page/settings_page_widget.h"
#include "theme_probe.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/preferences_store.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/utils/utils.h"
#include "tessaro/widgets/tessaro_drop_down.h"
#include "tessaro/widgets/tz_button.h"
#include "test_support.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace testsupport;

class SettingsPageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Every test reads or writes the user row with SQL, so without a database URL the whole
        // suite is skipped.
        if (!startBackend() || BackendEnv::fromEnvironment().databaseUrl.isEmpty())
            QSKIP("local backend not configured (run scripts/test.sh)");
    }
    void cleanupTestCase() { tearDown(); }
    void init()
    {
        // An empty uid would make the SQL where clauses match no row, so the test stops at once if
        // sign-up gave none.
        resetAppState();
        m_account = signUp();
        QVERIFY(!m_account.uid.isEmpty());
    }
    void cleanup()
    {
        // Only a session that is still open is signed out, because some tests never sign in again
        // after the reset.
        if (loggedIn())
            signOut();
    }

    void prefixRule_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("message");
        const QString required = QStringLiteral("Field is required");
        const QString invalid = QStringLiteral("Invalid connection URL prefix");
        QTest::newRow("empty") << QString() << required;
        QTest::newRow("one character") << QStringLiteral("a") << required;
        QTest::newRow("two characters, no scheme") << QStringLiteral("ab") << invalid;
        QTest::newRow("scheme") << QStringLiteral("tessera://") << QString();
        QTest::newRow("scheme without slashes") << QStringLiteral("tz:") << QString();
        QTest::newRow("web address") << QStringLiteral("https://example.com/connect?id=") << QString();
        QTest::newRow("drive letter") << QStringLiteral("C:\\tools\\") << invalid;
        QTest::newRow("local file") << QStringLiteral("file:///usr/bin/") << invalid;
        QTest::newRow("blank in scheme") << QStringLiteral("my app://") << invalid;
        QTest::newRow("leading blank") << QStringLiteral(" tessera://") << invalid;
        QTest::newRow("path only") << QStringLiteral("/usr/bin/") << invalid;
    }
    void prefixRule()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, message);
        // The expected messages are in English, so the language is set before any message is
        // built.
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
        // value_or maps "no error" to an empty string, which matches the empty message of the
        // valid rows.
        QCOMPARE(SettingsPageModel::validateUrlPrefix(prefix).value_or(QString()), message);
    }

    // Opening applies the stored language, then the stored theme, then fills the
    // prefix from the user's row with the caret at its end.
    void loadOrder()
    {
        // Changed on another computer since this one copied it.
        TzAppState::instance().setConnectionUrlPrefix(QStringLiteral("copied://"));
        // The row and the local copy differ, so the test can tell that the opening adopts the
        // row's prefix.
        runSql(QStringLiteral("update public.\"user\" set connection_url_prefix = 'stored://' where id = '%1'")
                   .arg(m_account.uid));
        // The stored language and theme differ from what the app is set to, so the opening has to
        // change both and each change emits a signal.
        TzAppState::instance().setLang(QStringLiteral("en"));
        TzAppState::instance().setTheme(QStringLiteral("dark"));
        AppHarness h(QStringLiteral("/contacts"));
        h.app->setLocale(QStringLiteral("pl"));
        h.app->setThemeMode(ThemeMode::Light);
        QStringList order;
        QPointer<SettingsPageWidget> page;
        // prefixNow records what the field holds at the moment each signal fires, and gives empty
        // when there is no page or field yet.
        auto prefixNow = [&page] { return page && page->urlPrefixField() ? page->urlPrefixField()->text() : QString(); };
        QObject ctx;
        connect(&TzLanguage::instance(), &TzLanguage::languageChanged, &ctx,
                [&](const QString &l) { order << QStringLiteral("lang ") + l + QStringLiteral(" [") + prefixNow() + u']'; });
        connect(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged, &ctx,
                [&] { order << QStringLiteral("theme [") + prefixNow() + u']'; });
        pushNamed(QStringLiteral("settingsPage"));
        QTRY_VERIFY((page = h.page<SettingsPageWidget>()));
        // Before the load: hints and an empty field.
        QVERIFY(page->themeDropDown()->showsHint());
        QVERIFY(page->languageDropDown()->showsHint());
        QCOMPARE(page->urlPrefixField()->text(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(page->isLoaded(), 15000);
        // Both changes happen while the field is still empty, so the prefix is filled in only
        // after language and theme are applied.
        QCOMPARE(order, (QStringList{QStringLiteral("lang en []"), QStringLiteral("theme []")}));
        QCOMPARE(page->urlPrefixField()->text(), QStringLiteral("stored://"));
        // What the screen shows is what Connect opens.
        QCOMPARE(TzAppState::instance().connectionUrlPrefix(), QStringLiteral("stored://"));
        QTRY_COMPARE(page->urlPrefixField()->lineEdit()->cursorPosition(), 9);
        QCOMPARE(h.app->themeMode(), ThemeMode::Dark);
        QCOMPARE(page->themeDropDown()->shownText(), QStringLiteral("Dark"));
        QCOMPARE(page->languageDropDown()->shownText(), QStringLiteral("English"));
        QCOMPARE(page->appBar() != nullptr, true);
        // Light is restored so later tests do not start in dark mode.
        h.app->setThemeMode(ThemeMode::Light);
    }

    // A pick takes effect at once but the state keeps its value until Save.
    void pickingDarkAppliesAtOnce()
    {
        TzAppState::instance().setTheme(QStringLiteral("light"));
        AppHarness h(QStringLiteral("/settings"));
        auto *page = h.page<SettingsPageWidget>();
        QTRY_VERIFY_WITH_TIMEOUT(page->isLoaded(), 15000);
        QCOMPARE(h.app->themeMode(), ThemeMode::Light);
        // The pick changes the running app's mode at once, but the stored theme stays "light"
        // until Save.
        page->model()->themeDropDownValueController->setValue(QStringLiteral("dark"));
        QCOMPARE(h.app->themeMode(), ThemeMode::Dark);
        QCOMPARE(TzAppState::instance().theme(), QStringLiteral("light"));
        // The test expects a value that is not a known option to fall back to Light mode.
        page->model()->themeDropDownValueController->setValue(QStringLiteral("anything"));
        QCOMPARE(h.app->themeMode(), ThemeMode::Light);
    }

    // A switch reaches every widget of the open screen at once: nothing keeps a
    // colour of the theme it left, compared with the screen built in the new one.
    void themeSwitchReachesEveryWidget_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("light to dark") << QStringLiteral("light") << QStringLiteral("dark");
        QTest::newRow("dark to light") << QStringLiteral("dark") << QStringLiteral("light");
    }
    void themeSwitchReachesEveryWidget()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        TzAppState::instance().setTheme(from);
        AppHarness h(QStringLiteral("/settings"));
        auto *page = h.page<SettingsPageWidget>();
        QTRY_VERIFY_WITH_TIMEOUT(page->isLoaded(), 15000);
        // The old theme is kept so the probes can look for colours left over from it.
        const TessaroTheme &left = TessaroTheme::of(page);
        QCOMPARE(left.isDark(), from == u"dark");
        page->model()->themeDropDownValueController->setValue(to);
        // Events are processed so that the updates posted by the switch run before anything is
        // checked.
        QCoreApplication::processEvents();
        const TessaroTheme &now = TessaroTheme::of(page);
        QCOMPARE(now.isDark(), to == u"dark");
        // The drop-down's fill has to follow the new theme's secondary background.
        QCOMPARE(page->themeDropDown()->options().fillColor, std::optional<QColor>(now.secondaryBackground()));
        const QStringList stale = themeprobe::widgetsWithStalePalette(page, left, now);
        QVERIFY2(stale.isEmpty(), qPrintable(stale.join(u' ')));
        const QImage switched = themeprobe::render(page);

        TzAppState::instance().setTheme(to);
        // A page built fresh in the target theme at the same size is the reference: the switched
        // render must show no old-theme colours where the fresh render has none.
        SettingsPageWidget fresh;
        fresh.resize(page->size());
        QTRY_VERIFY_WITH_TIMEOUT(fresh.isLoaded(), 15000);
        const auto found = themeprobe::leftovers(switched, themeprobe::render(&fresh), left, now);
        QVERIFY2(found.isEmpty(), qPrintable(themeprobe::describe(found)));
        h.app->setThemeMode(ThemeMode::Light);
    }

    // After a failed load the notice stands in the form's place and follows a
    // theme switch like the rest of the screen.
    void loadAgainNoticeFollowsTheTheme()
    {
        TzAppState::instance().setTheme(QStringLiteral("light"));
        AppHarness h(QStringLiteral("/settings"));
        auto *page = h.page<SettingsPageWidget>();
        QTRY_VERIFY_WITH_TIMEOUT(page->isLoaded(), 15000);
        // The failure is forced after a successful load, so the notice replaces a form that was
        // already filled.
        page->applyLoadEnd(SettingsLoadEnd::QueryFailed);
        LoadAgainNotice *notice = page->loadAgainNotice();
        QVERIFY(notice->isVisible());
        QVERIFY(page->formBox()->isHidden());
        const TessaroTheme &left = TessaroTheme::of(page);
        QVERIFY(!left.isDark());
        page->model()->themeDropDownValueController->setValue(QStringLiteral("dark"));
        QCoreApplication::processEvents();
        const TessaroTheme &now = TessaroTheme::of(page);
        QVERIFY(now.isDark());
        auto *message = notice->findChild<QLabel *>(QStringLiteral("loadAgainMessage"));
        QVERIFY(message);
        // The notice's message has to take the new theme's secondary text colour, not the colour
        // it was built with.
        QCOMPARE(message->palette().color(QPalette::WindowText), now.secondaryText());
        const QStringList stale = themeprobe::widgetsWithStalePalette(notice, left, now);
        QVERIFY2(stale.isEmpty(), qPrintable(stale.join(u' ')));
        h.app->setThemeMode(ThemeMode::Light);
    }

    // Each row gives the language to pick and the snack bar text expected in that language.
    void saveStoresEverything_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("snack");
        QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("Settings saved");
        QTest::newRow("pl") << QStringLiteral("pl") << QStringLiteral("Zapisano ustawienia");
    }
    void saveStoresEverything()
    {
        QFETCH(QString, lang);
        QFETCH(QString, snack);
        AppHarness h(QStringLiteral("/settings"));
        auto *page = h.page<SettingsPageWidget>();
        QTRY_VERIFY_WITH_TIMEOUT(page->isLoaded(), 15000);
        page->model()->languageDropDownValueController->setValue(lang);
        page->model()->themeDropDownValueController->setValue(QStringLiteral("system"));
        page->urlPrefixField()->setText(QStringLiteral("saved-app://"));
        QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        // A successful Save pushes the contact list, so the route changes once the write has
        // ended.
        QTRY_COMPARE_WITH_TIMEOUT(h.route(), QStringLiteral("contactListPage"), 15000);
        // Settings stays beneath the pushed list.
        QCOMPARE(h.router()->stackLocations().first(), QStringLiteral("/settings"));
        QCOMPARE(snackTexts(), QStringList{snack});
        QCOMPARE(TzSnackBarHost::instance().history().first().durationMs, 3000);
        auto &prefs = PreferencesStore::instance();
        // Save writes the preferences under these keys and the prefix to the database row.
        QCOMPARE(prefs.getString(QStringLiteral("tz_connectionUrlPrefix")), std::optional<QString>(QStringLiteral("saved-app://")));
        QCOMPARE(prefs.getString(QStringLiteral("tz_theme")), std::optional<QString>(QStringLiteral("system")));
        QCOMPARE(prefs.getString(QStringLiteral("tz_lang")), std::optional<QString>(lang));
        QCOMPARE(sqlValue(QStringLiteral("select connection_url_prefix from public.\"user\" where id = '%1'").arg(m_account.uid)),
                 QStringLiteral("saved-app://"));
        // English is restored because the "pl" row switches the running app's language.
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
    }

    void badPrefixWritesNothing()
    {
        runSql(QStringLiteral("update public.\"user\" set connection_url_prefix = 'kept://' where id = '%1'")
                   .arg(m_account.uid));
        TzAppState::instance().setConnectionUrlPrefix(QStringLiteral("kept://"));
        AppHarness h(QStringLiteral("/settings"));
        auto *page = h.page<SettingsPageWidget>();
        QTRY_VERIFY_WITH_TIMEOUT(page->isLoaded(), 15000);
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
        page->urlPrefixField()->setText(QStringLiteral("x"));
        QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        // The error text is read only after the button stops loading, once validation has run.
        QTRY_VERIFY(!page->saveButton()->isLoading());
        QCOMPARE(page->urlPrefixField()->errorText(), QStringLiteral("Field is required"));
        page->urlPrefixField()->setText(QStringLiteral("no scheme here"));
        QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!page->saveButton()->isLoading());
        // "no scheme here" is long enough, so it fails the address rule rather than the required
        // rule.
        QCOMPARE(page->urlPrefixField()->errorText(), QStringLiteral("Invalid connection URL prefix"));
        QCOMPARE(h.route(), QStringLiteral("settingsPage"));
        QVERIFY(snackTexts().isEmpty());
        QCOMPARE(TzAppState::instance().connectionUrlPrefix(), QStringLiteral("kept://"));
        QCOMPARE(sqlValue(QStringLiteral("select connection_url_prefix from public.\"user\" where id = '%1'").arg(m_account.uid)),
                 QStringLiteral("kept://"));
    }

    // A prefix typed before the user's row is read stays in the field.
    void typedBeforeTheLoadStays()
    {
        runSql(QStringLiteral("update public.\"user\" set connection_url_prefix = 'stored://' where id = '%1'")
                   .arg(m_account.uid));
        SettingsPageWidget page;
        QTest::keyClicks(page.urlPrefixField()->lineEdit(), QStringLiteral("typed://"));
        QTRY_VERIFY_WITH_TIMEOUT(page.isLoaded(), 15000);
        QCOMPARE(page.urlPrefixField()->text(), QStringLiteral("typed://"));
    }

    // A theme and a language picked before the user's row is read stay, and a
    // Save pressed then waits for the read and stores the picks with the prefix
    // as read.
    void choicesPickedBeforeTheLoadStay()
    {
        TzAppState::instance().setTheme(QStringLiteral("light"));
        TzAppState::instance().setLang(QStringLiteral("en"));
        runSql(QStringLiteral("update public.\"user\" set connection_url_prefix = 'stored://' where id = '%1'")
                   .arg(m_account.uid));
        ScreenPushes pushes;
        SettingsPageWidget page;
        page.show();
        // The page has only just been shown, so its row has not been read yet.
        QVERIFY(!page.isLoaded());
        const auto pick = [&page](const QString &name, const QString &value, const QStringList &options) {
            auto *dropDown = page.findChild<TessaroDropDownBase *>(name);
            QVERIFY(dropDown);
            dropDown->openMenu();
            // The index comes from the model's option order: "dark" is 1 in themeOptions and "pl"
            // is 0 in languageOptions.
            dropDown->chooseVisible(int(options.indexOf(value)));
            dropDown->closeMenu();
        };
        pick(QStringLiteral("themeDropDown"), QStringLiteral("dark"), SettingsPageModel::themeOptions());
        pick(QStringLiteral("languageDropDown"), QStringLiteral("pl"), SettingsPageModel::languageOptions());
        SignalWaiter saveEnded(&page, &FormPage::saveEnded);
        page.saveButton()->click();
        // Save waits for the pending read, so the button is still loading right after the click.
        QVERIFY(page.saveButton()->isLoading());
        QVERIFY(saveEnded.wait());
        QCOMPARE(page.lastSaveEnd(), std::optional<SettingsSaveEnd>(SettingsSaveEnd::Saved));
        QCOMPARE(page.model()->themeDropDownValue, std::optional<QString>(QStringLiteral("dark")));
        QCOMPARE(page.model()->languageDropDownValue, std::optional<QString>(QStringLiteral("pl")));
        // Nothing was typed into the field, so it shows the prefix from the read and Save stores
        // that prefix.
        QCOMPARE(page.urlPrefixField()->text(), QStringLiteral("stored://"));
        QCOMPARE(TzAppState::instance().theme(), QStringLiteral("dark"));
        QCOMPARE(TzAppState::instance().lang(), QStringLiteral("pl"));
        QCOMPARE(sqlValue(QStringLiteral("select connection_url_prefix from public.\"user\" where id = '%1'")
                              .arg(m_account.uid)),
                 QStringLiteral("stored://"));
        QCOMPARE(pushes.routes(), QStringList{QStringLiteral("contactListPage")});
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
        // Language and theme are reset because the saved picks changed the running app.
        setDarkModeSetting(ThemeMode::Light);
    }

    // A Save that waited for the user's row ends without a write when the read
    // fails: the screen shows "Load again", and the read's error is the one said.
    void saveWaitingForAFailedLoadSavesNothing()
    {
        HeldRequests held;
        if (!held.isReady())
            QSKIP("no second gateway could be started (run the tests with scripts/test.sh)");
        signIn(m_account);
        // Only reads and writes to the user table are held, so sign-in and other requests still
        // pass.
        held.hold([](const QUrl &url, const QStringList &) { return url.path() == QStringLiteral("/rest/v1/user"); });
        SettingsPageWidget page;
        page.show();
        // The test waits until the opening read is held, so the Save that follows has to wait for
        // it.
        QVERIFY(waitUntil([&] { return held.heldCount() >= 1; }));
        clearSnackBars();
        page.urlPrefixField()->setText(QStringLiteral("typed://"));
        SignalWaiter saveEnded(&page, &FormPage::saveEnded);
        page.saveButton()->click();
        QVERIFY(page.saveButton()->isLoading());
        // Failing the held read ends the load that the waiting Save depends on.
        held.failHeld();
        QVERIFY(saveEnded.wait());
        QCOMPARE(page.lastSaveEnd(), std::optional<SettingsSaveEnd>(SettingsSaveEnd::NotLoaded));
        QVERIFY(page.loadAgainNotice()->isVisible());
        // Exactly one snack bar is shown, and it is the read's error; the Save adds none.
        QCOMPARE(snackTexts().size(), 1);
        // coalesce turns a null prefix into an empty string, so an empty result shows the row was
        // never written.
        QCOMPARE(sqlValue(QStringLiteral("select coalesce(connection_url_prefix, '') from public.\"user\" where id = '%1'")
                              .arg(m_account.uid)),
                 QString());
    }

    void saveBeforeLoadDoesNothing()
    {
        TzSnackBarHost::resetForTesting();
        SettingsPageWidget page;
        page.urlPrefixField()->setText(QStringLiteral("tessera://"));
        // waitFor runs the save task to its end. Invalid is checked before NoChoice, so a NoChoice
        // result means the draft passed the form check but has no theme or language yet.
        const auto end = QCoro::waitFor(runSettingsSave(page.guard(), page.saveDraft())).end;
        QCOMPARE(end, SettingsSaveEnd::NoChoice);
        // The snack bar host was reset and the end is never reported, so nothing may be shown.
        QVERIFY(snackTexts().isEmpty());
    }

    // Save over values alone, without a window: the row and the application's
    // state are written; the push and the snack bar are a screen's to do.
    void saveRunsWithoutAWindow()
    {
        TzSnackBarHost::resetForTesting();
        QObject owner;
        SettingsDraft draft;
        draft.formValid = true;
        draft.theme = QStringLiteral("dark");
        draft.lang = QStringLiteral("pl");
        draft.prefix = QStringLiteral("plain-run://");
        // The owner object is alive for the whole call, so the guard never reports the page as
        // gone.
        const SettingsSave save = QCoro::waitFor(runSettingsSave(PageGuard(&owner), draft));
        QCOMPARE(save.end, SettingsSaveEnd::Saved);
        QVERIFY(!save.error);
        // runSettingsSave shows nothing by itself; tellSettingsSaveEnd, which is not called here,
        // is what shows the snack bar.
        QVERIFY(snackTexts().isEmpty());
        QCOMPARE(TzAppState::instance().connectionUrlPrefix(), QStringLiteral("plain-run://"));
        QCOMPARE(TzAppState::instance().theme(), QStringLiteral("dark"));
        QCOMPARE(TzAppState::instance().lang(), QStringLiteral("pl"));
        QCOMPARE(sqlValue(QStringLiteral("select connection_url_prefix from public.\"user\" where id = '%1'").arg(m_account.uid)),
                 QStringLiteral("plain-run://"));
    }

private:
    // Filled by init for each test and used to pick this account's row in the SQL.
    Account m_account;
};

QTEST_MAIN(SettingsPageTest)
#include "settings_page_test.moc"
