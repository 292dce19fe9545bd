#include "app_state.h"
#include "backend/supabase/supa_tessaro.h"
#include "my_app.h"
#include "tessaro/nav/tz_page_host.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/theme/fonts.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/widgets/async_action.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <utility>

namespace {
enum class StartUpEnd { WindowShown };

// Start-up, each step awaited before the next; then the one main window. The
// application object lives until the event loop has ended.
QCoro::Task<StartUpEnd> startUp(MyApp &app)
{
    // The backend client, with the session stored by the previous run installed.
    auto connecting = SupaTessaro::initializeFromBuildSettings();
    co_await std::move(connecting);
    // The theme mode stored by the previous run, so the first frame has it.
    loadBundledFonts();
    ensureImageResources();
    TessaroTheme::initialize();
    applyTheme(TessaroTheme::themeMode());
    auto restoring = TzAppState::instance().initializePersistedState();
    co_await std::move(restoring);
    // With no language applied yet the interface starts in Polish.
    TzLanguage::instance().setLanguage(resolveSupportedLocale(QLocale::system().name()));
    app.initState();
    app.createMainWindow()->show();
    co_return StartUpEnd::WindowShown;
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vorlune"));
    MyApp app;
    // The application object (the toolkit's binding) is ready; start once the event
    // loop runs, since every step talks to it.
    QTimer::singleShot(0, &app, [&app] { launchFlow<StartUpEnd>(&app, startUp(app)); });
    return QApplication::exec();
}
