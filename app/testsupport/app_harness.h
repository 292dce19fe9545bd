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
#include "my_app.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/nav/app_state_notifier.h"
#include "tessaro/nav/nav.h"
#include "tessaro/nav/tz_router.h"
#include "tessaro/preferences_store.h"
#include "tessaro/ui_host/snack_bar_host.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace testsupport {

// A running application: the root (router, signed-in-user stream feeding the
// AppStateNotifier, language and theme switching) in its main window, the
// splash over, at a location.
struct AppHarness
{
    std::unique_ptr<MyApp> app;

    explicit AppHarness(const QString &location = QStringLiteral("/login"), QSize size = {1000, 800})
    {
        AppStateNotifier::resetForTesting();
        TzSnackBarHost::resetForTesting();
        app = std::make_unique<MyApp>();
        app->initState();
        QMainWindow *window = app->createMainWindow();
        window->resize(size);
        window->show();
        AppStateNotifier::instance().stopShowingSplashImage();
        app->router()->go(location);
        QCoreApplication::processEvents();
    }

    // The contact list starts its own queries when it opens; let them answer
    // before the window goes, so no answer arrives for a page that is gone.
    ~AppHarness()
    {
        if (app && app->router() && app->router()->stackLocations().contains(QStringLiteral("/contacts")))
            QTest::qWait(1500);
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
