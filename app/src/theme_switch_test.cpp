// A theme switch as the user makes it in the running application: every screen that
// is open, the one switched on and the ones below it, shows the new theme at once,
// and so does a start with a stored theme mode other than the saved setting.

#include "app_harness.h"
#include "app_state.h"
#include "backend_rows.h"
#include "contact_list_page/contact_list_logic.h"
#include "contact_list_page/contact_list_page_widget.h"
#include "contact_list_page/side_panel/contact_list_side_panel.h"
#include "my_app.h"
#include "settings_page/settings_page_model.h"
#include "settings_page/settings_page_widget.h"
#include "tessaro/nav/nav.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/utils/utils.h"
#include "tessaro/widgets/tz_button.h"
#include "test_support.h"
#include "theme_probe.h"

#include <QTest>

using namespace testsupport;

namespace {
ContactListSidePanel *sidePanelOf(QWidget *page)
{
    for (auto *panel : page->findChildren<ContactListSidePanel *>())
        if (!panel->isDrawerForm())
            return panel;
    return nullptr;
}

// The list has loaded its contacts and every list of its side column.
bool settled(ContactListPageWidget *page)
{
    if (!page || !page->hasFinishedLoading())
        return false;
    ContactListSidePanel *panel = sidePanelOf(page);
    return panel && panel->data() && panel->data()->isIdle();
}

// The sort and view buttons of the open list: coloured in the theme now
// installed, the chosen sort and view marked, as a list opened in it colours them.
void expectPanelButtonsInTheNewTheme(ContactListPageWidget *list, const TessaroTheme &now)
{
    auto &app = TzAppState::instance();
    QList<QPair<TzButtonWidget *, QColor>> shown;
    for (SortField field : {SortField::alias, SortField::cid})
        for (SortOrder order : {SortOrder::ASC, SortOrder::DESC})
            shown.append({list->sortButton(field, order), list->sortButton(field, order)->options().color});
    for (ViewType view : {ViewType::card, ViewType::list, ViewType::grid})
        shown.append({list->viewButton(view), list->viewButton(view)->options().color});
    contactlist::colourViewButtons(app, now, app.viewType);
    contactlist::colourSortButtons(app, now, app.sortField, app.sortOrder);
    list->refreshFromModel();
    for (const auto &[button, colour] : shown)
        QVERIFY2(button->options().color == colour,
                 qPrintable(button->objectName() + QStringLiteral(" kept ") + colour.name()));
    // Marked and unmarked ones differ: the check above compared real colours.
    QVERIFY(list->sortButton(app.sortField, app.sortOrder)->options().color
            != list->sortButton(app.sortField, app.sortOrder == SortOrder::ASC ? SortOrder::DESC : SortOrder::ASC)
                   ->options().color);
}

// Compares an open list with a list pushed afresh in the theme now installed.
void expectListInTheNewTheme(const AppHarness &h, ContactListPageWidget *switched, const TessaroTheme &left)
{
    const TessaroTheme &now = TessaroTheme::of(switched);
    const QStringList stale = themeprobe::widgetsWithStalePalette(switched, left, now);
    QVERIFY2(stale.isEmpty(), qPrintable(stale.join(u' ')));
    const QImage shown = themeprobe::render(switched);
    QPointer<ContactListPageWidget> old(switched);
    // The new list applies the saved setting when it opens; save the theme shown.
    TzAppState::instance().setTheme(now.isDark() ? QStringLiteral("dark") : QStringLiteral("light"));
    pushNamed(QStringLiteral("contactListPage"));
    ContactListPageWidget *fresh = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((fresh = h.page<ContactListPageWidget>()) && fresh != old && settled(fresh), 15000);
    const auto found = themeprobe::leftovers(shown, themeprobe::render(fresh), left, now);
    QVERIFY2(found.isEmpty(), qPrintable(themeprobe::describe(found)));
}
} // namespace

class ThemeSwitchTest : public QObject
{
    Q_OBJECT

    Account m_account;

private Q_SLOTS:
    void initTestCase()
    {
        startBackend();
        REQUIRE_BACKEND();
        resetAppState();
        TessaroTheme::initialize(PreferencesStore::instance());
        m_account = signUp();
        // Something in each part of the side column, and a contact to draw.
        const qint64 book = addBook(QStringLiteral("Main"), {{QStringLiteral("default"), true}});
        addContact(book, {}, QStringLiteral("Alpha"));
        addTag(QStringLiteral("work"));
        TzAppState::instance().listName = QStringLiteral("All contacts");
    }
    void cleanupTestCase()
    {
        applyTheme(ThemeMode::Light);
        tearDown();
    }

    void switchInSettingsReachesTheListBelow_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("light to dark") << QStringLiteral("light") << QStringLiteral("dark");
        QTest::newRow("dark to light") << QStringLiteral("dark") << QStringLiteral("light");
    }
    void switchInSettingsReachesTheListBelow()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        TzAppState::instance().setTheme(from);
        applyTheme(themeModeFromSetting(from));
        AppHarness h(QStringLiteral("/contacts"));
        ContactListPageWidget *list = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((list = h.page<ContactListPageWidget>()) && settled(list), 15000);
        const TessaroTheme &left = TessaroTheme::of(list);
        QCOMPARE(left.isDark(), from == u"dark");
        pushNamed(QStringLiteral("settingsPage"));
        SettingsPageWidget *settings = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((settings = h.page<SettingsPageWidget>()) && settings->isLoaded(), 15000);
        settings->model()->themeDropDownValueController->setValue(to);
        QCOMPARE(TessaroTheme::of(settings).isDark(), to == u"dark");
        safePop();
        QCOMPARE(h.page<ContactListPageWidget>(), list);
        expectPanelButtonsInTheNewTheme(list, TessaroTheme::of(list));
        expectListInTheNewTheme(h, list, left);
    }

    // The previous run stored one theme mode and saved another setting: the list
    // applies the setting when it opens, and all of it shows that theme.
    void startWithAStoredModeOtherThanTheSetting_data()
    {
        QTest::addColumn<int>("storedMode");
        QTest::addColumn<QString>("setting");
        QTest::newRow("stored light, setting dark") << int(ThemeMode::Light) << QStringLiteral("dark");
        QTest::newRow("stored dark, setting light") << int(ThemeMode::Dark) << QStringLiteral("light");
    }
    void startWithAStoredModeOtherThanTheSetting()
    {
        QFETCH(int, storedMode);
        QFETCH(QString, setting);
        TessaroTheme::saveThemeMode(ThemeMode(storedMode));
        TzAppState::instance().setTheme(setting);
        // As start-up does: the stored mode first, then the root and its first page.
        applyTheme(TessaroTheme::themeMode());
        const TessaroTheme &left = TessaroTheme::of(nullptr);
        AppHarness h(QStringLiteral("/"));
        ContactListPageWidget *list = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((list = h.page<ContactListPageWidget>()) && settled(list), 15000);
        QCOMPARE(TessaroTheme::of(list).isDark(), setting == u"dark");
        expectListInTheNewTheme(h, list, left);
    }
};

QTEST_MAIN(ThemeSwitchTest)
#include "theme_switch_test.moc"
