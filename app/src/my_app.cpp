/*
 * Keeps a pointer to the running MyApp so free functions can reach it, feeds the backend's user
 * and token streams into the app-state notifier, and builds the main window around the router's
 * view. initState must run before createMainWindow, because createMainWindow reads m_router.
 * setAppLanguage and setDarkModeSetting reach the instance through of() and do nothing when there
 * is none. A language or theme change is stored on the instance and then applied globally; the
 * theme is also saved.
 */
#include "my_app.h"

#include "auth/signed_in_prefix.h"
#include "auth/supabase_auth/user_stream.h"
#include "backend/supabase/supa_tessaro.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/nav/app_state_notifier.h"
#include "tessaro/nav/nav.h"
#include "tessaro/nav/tz_router.h"
#include "tessaro/ui_host/dialog_service.h"
#include "tessaro/ui_host/snack_bar_view.h"
#include "tessaro/utils/tz_timer.h"
#include "tessaro/utils/utils.h"

#include <QMainWindow>
#include <QStackedWidget>

namespace {
// A function-local static QPointer becomes null when the MyApp it points at is destroyed, so of()
// then returns nullptr.
QPointer<MyApp> &root()
{
    static QPointer<MyApp> app;
    return app;
}
} // namespace

// The most recently constructed MyApp becomes the root and replaces any earlier one.
MyApp::MyApp() : m_themeMode(TessaroTheme::themeMode()) { root() = this; }

MyApp::~MyApp()
{
    // The window owns the router's view; let the router go first without it.
    m_router.reset();
    // Without these resets, members would be destroyed in reverse declaration order, so m_window
    // would go before m_router.
    m_window.reset();
}

MyApp *MyApp::of() { return root(); }

void MyApp::initState()
{
    m_appStateNotifier = &AppStateNotifier::instance();
    m_router = createRouter(*m_appStateNotifier);
    m_userStream = new VorluneUserStream(this);
    connect(m_userStream, &VorluneUserStream::user, this,
            [this](BaseAuthUserPtr user) { m_appStateNotifier->update(std::move(user)); });
    // With no initialised client, both streams start with nullptr and no prefix is read.
    supabase::AuthClient *auth = SupaTessaro::isInitialized() ? SupaTessaro::client().auth() : nullptr;
    m_userStream->start(auth);
    JwtTokenStream::instance().start(auth);
    if (auth && sessionRestored(*auth))
        copyRestoredPrefix(this);
    m_splashTimer = createTzTimer();
    m_splashTimer->start(kSplashMs, [this] { m_appStateNotifier->stopShowingSplashImage(); });
}

QMainWindow *MyApp::createMainWindow()
{
    m_window = std::make_unique<QMainWindow>();
    m_window->setObjectName(QStringLiteral("mainWindow"));
    m_window->setWindowTitle(QStringLiteral("Vorlune"));
    m_window->resize(1280, 800);
    m_window->setCentralWidget(m_router->view());
    new TzSnackBarView(m_router->view());
    setDialogHostWindow(m_window.get());
    return m_window.get();
}

void MyApp::setLocale(const QString &language)
{
    m_locale = createLocale(language);
    TzLanguage::instance().setLanguage(*m_locale);
}

void MyApp::setThemeMode(ThemeMode mode)
{
    m_themeMode = mode;
    applyTheme(mode);
    TessaroTheme::saveThemeMode(mode);
}

void setAppLanguage(const QString &language)
{
    if (auto *app = MyApp::of())
        app->setLocale(language);
}

void setDarkModeSetting(ThemeMode mode)
{
    if (auto *app = MyApp::of())
        app->setThemeMode(mode);
}
