#pragma once

// The whole application for tests of screens that run inside it (sign-in,
// redirects, language and theme switching), on a preferences file of the test:
//
//   resetAppState();                                 // English, light, fresh state
//   AppHarness harness(QStringLiteral("/settings"));  // the router at a location
//   auto *page = harness.page<SettingsPageWidget>();
//   ...
//   tearDown();                                      // in cleanup()

#include "app_state.h"
#include "auth/supabase_auth/supabase_user.h"
#include "backend/supabase/supa_tessaro.h"
#include "backend_env.h"
#include "contact_list_page/contact_list_page_widget.h"
#include "contact_list_page/side_panel/side_panel_data.h"
#include "my_app.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/nav/app_state_notifier.h"
#include "tessaro/nav/nav.h"
#include "tessaro/nav/tz_router.h"
#include "tessaro/preferences_store.h"
#include "tessaro/ui_host/snack_bar_host.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QPointer>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace testsupport {

// A running application: the root (router, signed-in-user stream feeding the
// AppStateNotifier, language and theme switching) in its main window, the
// splash over, at a location.
struct AppHarness
{
    // Notes every contact list that is shown: its loading starts then.
    struct ShownContactLists : QObject
    {
        QList<QPointer<ContactListPageWidget>> pages;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Show)
                if (auto *page = qobject_cast<ContactListPageWidget *>(watched); page && !pages.contains(page))
                    pages.append(page);
            return false;
        }
    };

    // Declared before the application, so that it is removed after it.
    ShownContactLists m_shownLists;
    std::unique_ptr<MyApp> app;

    explicit AppHarness(const QString &location = QStringLiteral("/login"), QSize size = {1000, 800})
    {
        AppStateNotifier::resetForTesting();
        TzSnackBarHost::resetForTesting();
        QCoreApplication::instance()->installEventFilter(&m_shownLists);
        app = std::make_unique<MyApp>();
        app->initState();
        QMainWindow *window = app->createMainWindow();
        window->resize(size);
        window->show();
        AppStateNotifier::instance().stopShowingSplashImage();
        app->router()->go(location);
        QCoreApplication::processEvents();
    }

    // A contact list starts its own queries when it is first shown, and its side
    // panel its lists; the window goes only once they have all answered, so no
    // answer arrives for a page that is gone, however slow the backend is.
    ~AppHarness()
    {
        if (app && app->router() && !waitUntil([this] { return contactListsSettled(); }))
            qWarning("a contact list was still loading when the window went");
    }

    // Every contact list shown so far and still open has run its loading to the
    // end, and no side panel waits for a list.
    bool contactListsSettled() const
    {
        for (const QPointer<ContactListPageWidget> &page : std::as_const(m_shownLists.pages))
            if (page && !page->hasFinishedLoading())
                return false;
        const QList<SidePanelData *> panels = app->router()->view()->findChildren<SidePanelData *>();
        return std::all_of(panels.begin(), panels.end(), [](const SidePanelData *data) { return data->isIdle(); });
    }

    TzRouter *router() const { return app->router(); }
    template <typename Page>
    Page *page() const
    {
        return qobject_cast<Page *>(app->router()->currentPage());
    }
    QString route() const { return app->router()->currentRouteName(); }
};

// A fresh application state on the test's preferences file, in English and the
// light theme (the sign-in screen applies both when it opens).
inline void resetAppState()
{
    // Never the real preferences of whoever runs the tests.
    static QTemporaryDir prefsDir;
    static const bool once = [] {
        PreferencesStore::setFileForTesting(prefsDir.filePath(QStringLiteral("prefs.ini")));
        return true;
    }();
    Q_UNUSED(once);
    TzAppState::resetForTesting();
    QCoro::waitFor(TzAppState::instance().initializePersistedState());
    TzAppState::instance().setLang(QStringLiteral("en"));
    TzAppState::instance().setTheme(QStringLiteral("light"));
    TzLanguage::instance().setLanguage(QStringLiteral("en"));
}

// The singletons that hold timers and network objects go before the
// application object does.
inline void tearDown()
{
    TzSnackBarHost::resetForTesting();
    AppStateNotifier::resetForTesting();
}

// The mails the confirming gateway wrote for an address, oldest first.
inline QList<QJsonObject> outboxMails(const QString &to)
{
    QList<QJsonObject> out;
    QDir dir(BackendEnv::fromEnvironment().outboxDir);
    for (const QFileInfo &fi : dir.entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Time | QDir::Reversed)) {
        QFile f(fi.absoluteFilePath());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject mail = QJsonDocument::fromJson(f.readAll()).object();
        if (mail.value(QStringLiteral("to")).toString() == to)
            out << mail;
    }
    return out;
}

}  // namespace testsupport
