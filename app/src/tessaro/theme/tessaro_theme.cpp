#include "tessaro/theme/tessaro_theme.h"

#include "tessaro/preferences_store.h"
#include "tessaro/theme/fonts.h"

#include <QApplication>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace {
const QString kThemeModeKey = QStringLiteral("__theme_mode__");
const QString kOutfit = QStringLiteral("Outfit");
const QString kManrope = QStringLiteral("Manrope");

PreferencesStore *&themeStore()
{
    static PreferencesStore *store = nullptr;
    return store;
}

// The platform palette, taken before applyTheme() replaces it.
QPalette &platformPalette()
{
    static QPalette palette = QGuiApplication::palette();
    return palette;
}

bool paletteIsDark(const QPalette &p) { return p.color(QPalette::Window).lightness() < 128; }

// The theme applyTheme() installed last; null until it first runs.
const TessaroTheme *&installedTheme()
{
    static const TessaroTheme *theme = nullptr;
    return theme;
}
} // namespace

TextStyle ThemeTypography::displaySmall() const { return TextStyles::make(kOutfit, 36, 600, m_theme.primaryText()); }
TextStyle ThemeTypography::headlineSmall() const { return TextStyles::make(kOutfit, 24, 700, m_theme.primaryText()); }
TextStyle ThemeTypography::titleLarge() const { return TextStyles::make(kOutfit, 22, 500, m_theme.primaryText()); }
TextStyle ThemeTypography::titleMedium() const { return TextStyles::make(kManrope, 16, 500, m_theme.info()); }
TextStyle ThemeTypography::titleSmall() const { return TextStyles::make(kManrope, 14, 500, m_theme.info()); }
TextStyle ThemeTypography::labelLarge() const { return TextStyles::make(kManrope, 16, 500, m_theme.secondaryText()); }
TextStyle ThemeTypography::labelMedium() const { return TextStyles::make(kManrope, 14, 500, m_theme.secondaryText()); }
TextStyle ThemeTypography::bodyLarge() const { return TextStyles::make(kManrope, 16, 500, m_theme.primaryText()); }
TextStyle ThemeTypography::bodyMedium() const { return TextStyles::make(kManrope, 14, 500, m_theme.primaryText()); }

const TessaroTheme &TessaroTheme::light()
{
    static const LightModeTheme theme;
    return theme;
}

const TessaroTheme &TessaroTheme::dark()
{
    static const DarkModeTheme theme;
    return theme;
}

const TessaroTheme &TessaroTheme::of(const QWidget *)
{
    // Not the widget's own palette: Qt hands a new application palette to the
    // widgets only after the change has been announced, and a widget with colours
    // of its own keeps its Window colour. Either would give a screen that redraws
    // on themeChanged() the colours of the theme it is leaving.
    if (const TessaroTheme *theme = installedTheme())
        return *theme;
    return paletteIsDark(QGuiApplication::palette()) ? dark() : light();
}

QPalette TessaroTheme::palette() const
{
    QPalette p;
    const QColor bg = primaryBackground();
    const QColor bg2 = secondaryBackground();
    const QColor text = primaryText();
    const QColor muted = secondaryText();
    p.setColor(QPalette::Window, bg);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, bg);
    p.setColor(QPalette::AlternateBase, bg2);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, bg2);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, accent4());
    p.setColor(QPalette::Highlight, primary());
    p.setColor(QPalette::HighlightedText, accent4());
    p.setColor(QPalette::PlaceholderText, muted);
    p.setColor(QPalette::ToolTipBase, bg2);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Link, primary());
    p.setColor(QPalette::LinkVisited, secondary());
    // Fusion derives bevels from these; keep them close to the backgrounds.
    p.setColor(QPalette::Light, bg2.lighter(110));
    p.setColor(QPalette::Midlight, bg2);
    p.setColor(QPalette::Mid, muted);
    p.setColor(QPalette::Dark, muted.darker(130));
    p.setColor(QPalette::Shadow, QColor(0, 0, 0, isDark() ? 160 : 90));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, muted);
    return p;
}

void TessaroTheme::initialize(PreferencesStore &store) { themeStore() = &store; }
void TessaroTheme::initialize() { initialize(PreferencesStore::instance()); }
void TessaroTheme::resetForTesting() { themeStore() = nullptr; }

ThemeMode TessaroTheme::themeMode()
{
    PreferencesStore *store = themeStore();
    if (!store)
        return ThemeMode::System;
    const std::optional<bool> dark = store->getBool(kThemeModeKey);
    if (!dark)
        return ThemeMode::System;
    return *dark ? ThemeMode::Dark : ThemeMode::Light;
}

void TessaroTheme::saveThemeMode(ThemeMode mode)
{
    PreferencesStore *store = themeStore();
    if (!store)
        return;
    if (mode == ThemeMode::System)
        store->remove(kThemeModeKey);
    else
        store->setBool(kThemeModeKey, mode == ThemeMode::Dark);
    store->sync();
}

bool systemPrefersDark()
{
#ifdef Q_OS_WIN
    QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    const QVariant appsUseLight = personalize.value(QStringLiteral("AppsUseLightTheme"));
    if (appsUseLight.isValid())
        return appsUseLight.toInt() == 0;
#endif
    return paletteIsDark(platformPalette());
}

const TessaroTheme &themeForMode(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::Light:
        return TessaroTheme::light();
    case ThemeMode::Dark:
        return TessaroTheme::dark();
    case ThemeMode::System:
        break;
    }
    return systemPrefersDark() ? TessaroTheme::dark() : TessaroTheme::light();
}

void applyTheme(ThemeMode mode)
{
    platformPalette(); // remember the platform's palette before the first change
    loadBundledFonts();
    if (QApplication::style()->name().compare(u"fusion", Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const TessaroTheme &theme = themeForMode(mode);
    installedTheme() = &theme;
    QApplication::setPalette(theme.palette());
    QApplication::setFont(theme.bodyMedium().font);
    // Qt hands the new palette to the widgets by posted events. Deliver them now, so
    // that screens refreshing on themeChanged() build on the new palette, not on the
    // one being left.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationFontChange);
    Q_EMIT ThemeNotifier::instance().themeChanged();
}

ThemeNotifier &ThemeNotifier::instance()
{
    static ThemeNotifier *notifier = new ThemeNotifier; // lives for the whole run
    return *notifier;
}

const TessaroTheme &ThemeNotifier::current() const { return TessaroTheme::of(nullptr); }
