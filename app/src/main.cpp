#include "app_state.h"
#include "backend/supabase/supa_tessaro.h"
#include "my_app.h"
#include "tessaro/nav/tz_page_host.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/theme/fonts.h"
#include "tessaro/theme/tessaro_theme.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <qcoro/qcorotask.h>

namespace {
// Start-up, each step awaited before the next; then the one main window.
QCoro::Task<> startUp(MyApp &app)
{
    // The backend client, with the session stored by the previous run installed.
    co_await SupaTessaro::initializeFromBuildSettings();
    // The theme mode stored by the previous run, so the first frame has it.
    loadBundledFonts();
    ensureImageResources();
    TessaroTheme::initialize();
    applyTheme(TessaroTheme::themeMode());
    co_await TzAppState::instance().initializePersistedState();
    // With no language applied yet the interface starts in Polish.
    TzLanguage::instance().setLanguage(resolveSupportedLocale(QLocale::system().name()));
    app.initState();
    app.createMainWindow()->show();
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vorlune"));
    MyApp app;
    // The application object (the toolkit's binding) is ready; start once the event
    // loop runs, since every step talks to it.
    QTimer::singleShot(0, &app, [&app] { startUp(app); });
    return QApplication::exec();
}
