#pragma once

#include "tessaro/theme/tessaro_theme.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class AppStateNotifier;
class QMainWindow;
class TzRouter;
class TzTimer;
class VorluneUserStream;

// The root of the application: owns the router and the main window, feeds the
// signed-in-user stream to the AppStateNotifier, ends the splash one second after
// it starts, and is where a change of language or theme reaches every screen.
class MyApp : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSplashMs = 1000;

    MyApp();
    ~MyApp() override;

    // The root of the running application (nullptr before it started).
    static MyApp *of();

    // Builds the router, subscribes to the user and token streams of the backend
    // client (when one is initialised), reads the account's connection prefix
    // again when a stored session was restored, and schedules the end of the splash.
    void initState();
    // The one main window, holding the router's pages and the snack bars.
    QMainWindow *createMainWindow();

    TzRouter *router() const { return m_router.get(); }
    VorluneUserStream *userStream() const { return m_userStream; }

    std::optional<QString> locale() const { return m_locale; }
    ThemeMode themeMode() const { return m_themeMode; }
    void setLocale(const QString &language);
    void setThemeMode(ThemeMode mode);

private:
    std::optional<QString> m_locale;
    ThemeMode m_themeMode;
    AppStateNotifier *m_appStateNotifier = nullptr;
    std::unique_ptr<TzRouter> m_router;
    VorluneUserStream *m_userStream = nullptr;
    std::unique_ptr<TzTimer> m_splashTimer;
    std::unique_ptr<QMainWindow> m_window;
};
