#pragma once

#include "tessaro/theme/text_style.h"

#include <QColor>
#include <QObject>
#include <QPalette>

#include <functional>

class PreferencesStore;
class QWidget;
class TessaroTheme;

enum class ThemeMode { System, Light, Dark };

// The nine text styles of a theme, each in one colour slot of that theme.
class ThemeTypography
{
public:
    explicit ThemeTypography(const TessaroTheme &theme) : m_theme(theme) {}
    const TessaroTheme &theme() const { return m_theme; }

    TextStyle displaySmall() const;
    TextStyle headlineSmall() const;
    TextStyle titleLarge() const;
    TextStyle titleMedium() const;
    TextStyle titleSmall() const;
    TextStyle labelLarge() const;
    TextStyle labelMedium() const;
    TextStyle bodyLarge() const;
    TextStyle bodyMedium() const;

private:
    const TessaroTheme &m_theme;
};

// The colour slots and text styles every screen draws with. Screens ask for the
// theme of the widget they draw (`TessaroTheme::of(this)`): the theme applyTheme()
// installed last, so a theme switch is picked up on the next look-up, also by a
// refresh that runs on themeChanged().
class TessaroTheme
{
public:
    virtual ~TessaroTheme() = default;

    // The theme applyTheme() installed; before it first ran, the dark theme when
    // the application's palette is dark. Every widget shares it.
    static const TessaroTheme &of(const QWidget *widget = nullptr);
    static const TessaroTheme &light();
    static const TessaroTheme &dark();

    virtual QColor primary() const = 0;
    virtual QColor secondary() const = 0;
    virtual QColor primaryText() const = 0;
    virtual QColor secondaryText() const = 0;
    virtual QColor primaryBackground() const = 0;
    virtual QColor secondaryBackground() const = 0;
    virtual QColor accent1() const = 0;
    virtual QColor accent3() const = 0;
    virtual QColor accent4() const = 0;
    virtual QColor error() const = 0;
    virtual QColor info() const = 0;
    virtual bool isDark() const = 0;

    ThemeTypography typography() const { return ThemeTypography(*this); }
    TextStyle displaySmall() const { return typography().displaySmall(); }
    TextStyle headlineSmall() const { return typography().headlineSmall(); }
    TextStyle titleLarge() const { return typography().titleLarge(); }
    TextStyle titleMedium() const { return typography().titleMedium(); }
    TextStyle titleSmall() const { return typography().titleSmall(); }
    TextStyle labelLarge() const { return typography().labelLarge(); }
    TextStyle labelMedium() const { return typography().labelMedium(); }
    TextStyle bodyLarge() const { return typography().bodyLarge(); }
    TextStyle bodyMedium() const { return typography().bodyMedium(); }

    // The application palette built from the colour slots.
    QPalette palette() const;

    // Theme mode kept in the preferences store under "__theme_mode__": absent is
    // System, true Dark, false Light. Until initialize() has run the mode reads as
    // System and saving does nothing.
    static void initialize(PreferencesStore &store);
    static void initialize();
    static ThemeMode themeMode();
    static void saveThemeMode(ThemeMode mode);
    // Forgets the store again (tests).
    static void resetForTesting();
};

class LightModeTheme final : public TessaroTheme
{
public:
    QColor primary() const override { return QColor::fromRgba(0xFFFB4137); }
    QColor secondary() const override { return QColor::fromRgba(0xFFB90A00); }
    QColor primaryText() const override { return QColor::fromRgba(0xFF101213); }
    QColor secondaryText() const override { return QColor::fromRgba(0xFF636F81); }
    QColor primaryBackground() const override { return QColor::fromRgba(0xFFFFFFFF); }
    QColor secondaryBackground() const override { return QColor::fromRgba(0xFFF1F4F8); }
    QColor accent1() const override { return QColor::fromRgba(0xFF0000EE); }
    QColor accent3() const override { return QColor::fromRgba(0xFF636F81); }
    QColor accent4() const override { return QColor::fromRgba(0xFFFFFFFF); }
    QColor error() const override { return QColor::fromRgba(0xFFEE4444); }
    QColor info() const override { return QColor::fromRgba(0xFFFB4137); }
    bool isDark() const override { return false; }
};

class DarkModeTheme final : public TessaroTheme
{
public:
    QColor primary() const override { return QColor::fromRgba(0xFFFB4137); }
    QColor secondary() const override { return QColor::fromRgba(0xFFB90A00); }
    QColor primaryText() const override { return QColor::fromRgba(0xFFF1F4F8); }
    QColor secondaryText() const override { return QColor::fromRgba(0xFF919BAB); }
    QColor primaryBackground() const override { return QColor::fromRgba(0xFF161C24); }
    QColor secondaryBackground() const override { return QColor::fromRgba(0xFF212B36); }
    QColor accent1() const override { return QColor::fromRgba(0xFF919BAB); }
    QColor accent3() const override { return QColor::fromRgba(0xFF919BAB); }
    QColor accent4() const override { return QColor::fromRgba(0xFFFFFFFF); }
    QColor error() const override { return QColor::fromRgba(0xFFEE4444); }
    QColor info() const override { return QColor::fromRgba(0xFFFB4137); }
    bool isDark() const override { return true; }
};

// Whether the desktop asks applications for dark colours: the Windows "apps use
// light theme" setting, elsewhere the lightness of the platform's own palette as it
// was before the application installed one.
bool systemPrefersDark();

// Installs the Fusion style, the palette of the mode's theme (System resolved
// through systemPrefersDark()) and the default font on the whole application.
// Every widget that reads TessaroTheme::of() afterwards gets the new colours.
void applyTheme(ThemeMode mode);
// The theme applyTheme(mode) would install.
const TessaroTheme &themeForMode(ThemeMode mode);

// Tells every open page that applyTheme() installed another theme, so widgets that
// were given explicit colours can take them again.
class ThemeNotifier : public QObject
{
    Q_OBJECT
public:
    static ThemeNotifier &instance();
    const TessaroTheme &current() const;

Q_SIGNALS:
    void themeChanged();

private:
    ThemeNotifier() = default;
};
