/*
 * Tests the theme, text styles and the bundled fonts. initTestCase points the preferences store at
 * a file in a temporary directory before any test runs, so modeRoundTrip writes there and nowhere
 * else. The colour test is data-driven, with one row per mode. The other tests check the
 * typography table, which font attributes an override keeps, how a chosen mode is stored as a bool
 * key, and whether the bundled font families and icon names resolve.
 */
#include "tessaro/preferences_store.h"
#include "tessaro/theme/fonts.h"
#include "tessaro/theme/tessaro_theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

class TessaroThemeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // This must run before anything reads preferences; m_dir lives as long as the test object,
        // so the file stays valid for every test.
        PreferencesStore::setFileForTesting(m_dir.filePath(QStringLiteral("prefs.ini")));
    }

    void colourSlots_data()
    {
        // Each row pairs a mode with the colours expected in the order that colourSlots reads them
        // into `got`: primary, secondary, primaryText, secondaryText, primaryBackground,
        // secondaryBackground, accent1, accent3, accent4, error, info.
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QList<QRgb>>("slots");
        QTest::newRow("light") << false
                               << QList<QRgb>{0xFFFB4137, 0xFFB90A00, 0xFF101213, 0xFF636F81, 0xFFFFFFFF, 0xFFF1F4F8,
                                              0xFF0000EE, 0xFF636F81, 0xFFFFFFFF, 0xFFEE4444, 0xFFFB4137};
        QTest::newRow("dark") << true
                              << QList<QRgb>{0xFFFB4137, 0xFFB90A00, 0xFFF1F4F8, 0xFF919BAB, 0xFF161C24, 0xFF212B36,
                                             0xFF919BAB, 0xFF919BAB, 0xFFFFFFFF, 0xFFEE4444, 0xFFFB4137};
    }

    // The palette installed for a mode decides which theme `of` hands out.
    void colourSlots()
    {
        QFETCH(bool, dark);
        QFETCH(QList<QRgb>, slots);
        applyTheme(dark ? ThemeMode::Dark : ThemeMode::Light);
        QLabel label;
        // The label has no parent, so this checks that of() resolves the theme from a lone widget
        // under the installed palette.
        const TessaroTheme &t = TessaroTheme::of(&label);
        QCOMPARE(t.isDark(), dark);
        const QList<QRgb> got{t.primary().rgba(), t.secondary().rgba(), t.primaryText().rgba(),
                              t.secondaryText().rgba(), t.primaryBackground().rgba(),
                              t.secondaryBackground().rgba(), t.accent1().rgba(), t.accent3().rgba(),
                              t.accent4().rgba(), t.error().rgba(), t.info().rgba()};
        QCOMPARE(got, slots);
        // slots[4] is primaryBackground, so this ties the palette's Window role to that slot in
        // each mode.
        QCOMPARE(label.palette().color(QPalette::Window).rgba(), slots[4]);
        QCOMPARE(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
        // Title styles are drawn in the info colour in both themes.
        QCOMPARE(t.titleMedium().color->rgba(), 0xFFFB4137);
        QCOMPARE(t.titleSmall().color->rgba(), 0xFFFB4137);
        // Unlike the titles, body and label styles follow the mode: bodyMedium takes primaryText
        // (slots[2]) and labelMedium takes secondaryText (slots[3]).
        QCOMPARE(t.bodyMedium().color->rgba(), slots[2]);
        QCOMPARE(t.labelMedium().color->rgba(), slots[3]);
    }

    // Offscreen the platform palette is light, so following the system means light.
    void systemModeFollowsPlatformPalette()
    {
        applyTheme(ThemeMode::Dark);
        // This stays false right after Dark is applied, which shows that systemPrefersDark reads
        // the platform and not the chosen mode.
        QVERIFY(!systemPrefersDark());
        applyTheme(ThemeMode::System);
        // of(nullptr) must give the application-wide theme without any widget.
        QVERIFY(!TessaroTheme::of(nullptr).isDark());
    }

    void typography()
    {
        const ThemeTypography ty = TessaroTheme::light().typography();
        // Each row is checked for family, pixel size and weight in one loop, and every style must
        // be free of underline.
        struct Row { TextStyle s; const char *family; int size; int weight; };
        const Row rows[] = {
            {ty.displaySmall(), "Outfit", 36, 600}, {ty.headlineSmall(), "Outfit", 24, 700},
            {ty.titleLarge(), "Outfit", 22, 500},   {ty.titleMedium(), "Manrope", 16, 500},
            {ty.titleSmall(), "Manrope", 14, 500},  {ty.labelLarge(), "Manrope", 16, 500},
            {ty.labelMedium(), "Manrope", 14, 500}, {ty.bodyLarge(), "Manrope", 16, 500},
            {ty.bodyMedium(), "Manrope", 14, 500},
        };
        for (const Row &r : rows) {
            QCOMPARE(r.s.family(), QString::fromLatin1(r.family));
            QCOMPARE(r.s.fontSize(), r.size);
            QCOMPARE(r.s.fontWeight(), r.weight);
            QVERIFY(!r.s.underlined());
        }
    }

    void overrideKeepsOrReplaces()
    {
        TextStyle base = TessaroTheme::light().bodyMedium();
        base.font.setUnderline(true);
        base.font.setLetterSpacing(QFont::AbsoluteSpacing, 3);
        // Underline, letter spacing 3 and italic are set so the test can tell what an override
        // carries over: only the italic flag survives, while spacing returns to 0 and underline is
        // dropped unless a decoration is given.
        base.font.setItalic(true);

        const TextStyle kept = TextStyleHelper::override(base, QStringLiteral("Plus Jakarta Sans"));
        QCOMPARE(kept.family(), QStringLiteral("Plus Jakarta Sans"));
        QCOMPARE(kept.color, base.color);
        QCOMPARE(kept.fontSize(), 14);
        QCOMPARE(kept.fontWeight(), 500);
        QVERIFY(!kept.underlined());
        QVERIFY(kept.font.italic());
        QCOMPARE(kept.font.letterSpacing(), 0.0);

        const TextStyle changed = base.override(
            QStringLiteral("Outfit"),
            {.color = QColor(Qt::red), .fontSize = 20, .fontWeight = 700, .decoration = TextDecoration::Underline});
        QCOMPARE(changed.color, std::optional<QColor>(QColor(Qt::red)));
        QCOMPARE(changed.fontSize(), 20);
        QCOMPARE(changed.fontWeight(), 700);
        QVERIFY(changed.underlined());
    }

    void modeRoundTrip()
    {
        // After the reset no store is bound, so the save below has nowhere to go and the mode
        // stays System.
        TessaroTheme::resetForTesting();
        QCOMPARE(TessaroTheme::themeMode(), ThemeMode::System);
        TessaroTheme::saveThemeMode(ThemeMode::Dark); // no store yet: nothing happens
        QCOMPARE(TessaroTheme::themeMode(), ThemeMode::System);

        TessaroTheme::initialize();
        PreferencesStore &store = PreferencesStore::instance();
        // With the key absent the store holds no choice, which reads back as System.
        store.remove(QStringLiteral("__theme_mode__"));
        QCOMPARE(TessaroTheme::themeMode(), ThemeMode::System);
        TessaroTheme::saveThemeMode(ThemeMode::Dark);
        // The three modes share one bool key: Dark is stored as true, Light as false, and System
        // as no key at all.
        QCOMPARE(store.getBool(QStringLiteral("__theme_mode__")), std::optional<bool>(true));
        QCOMPARE(TessaroTheme::themeMode(), ThemeMode::Dark);
        TessaroTheme::saveThemeMode(ThemeMode::Light);
        QCOMPARE(store.getBool(QStringLiteral("__theme_mode__")), std::optional<bool>(false));
        QCOMPARE(TessaroTheme::themeMode(), ThemeMode::Light);
        TessaroTheme::saveThemeMode(ThemeMode::System);
        QVERIFY(!store.contains(QStringLiteral("__theme_mode__")));
        QCOMPARE(TessaroTheme::themeMode(), ThemeMode::System);
    }

    void bundledFontsResolve()
    {
        QVERIFY(loadBundledFonts());
        for (const char *family : {"Manrope", "Outfit", "Plus Jakarta Sans", "Material Icons"})
            QVERIFY2(QFontDatabase::families().contains(QString::fromLatin1(family)), family);
        QFont f(QStringLiteral("Outfit"));
        f.setWeight(QFont::DemiBold);
        // QFontInfo reports the family that was actually matched, so a fallback font substituted
        // for DemiBold Outfit would fail here.
        QCOMPARE(QFontInfo(f).family(), QStringLiteral("Outfit"));
        QCOMPARE(materialIcon(QStringLiteral("add")), QString(QChar(0xe145)));
        // An unknown icon name gives an empty string, not a placeholder glyph.
        QVERIFY(materialIcon(QStringLiteral("no_such_icon")).isEmpty());
    }

private:
    // QTemporaryDir removes its directory, and with it prefs.ini, when the test object is
    // destroyed.
    QTemporaryDir m_dir;
};

QTEST_MAIN(TessaroThemeTest)
#include "tessaro_theme_test.moc"
