// Renders registered pages to PNG files, in light and dark, wide (1280x800) and
// narrow (420x800) or at sizes given as WIDTHxHEIGHT, for looking at the screens
// without a display or a backend.
//
//   vorlune-screenshots [--out DIR] [--theme light|dark|both] [--size wide|narrow|both|WxH[,WxH...]]
//                       [--lang pl|en] [--settle MS] [--list] [PAGE ...]
#include "screenshot_registry.h"

#include "tessaro/localization/tz_localizations.h"
#include "tessaro/preferences_store.h"
#include "tessaro/theme/fonts.h"
#include "tessaro/theme/tessaro_theme.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>

#include <memory>

namespace {

// One output size; its name ends the file name, for example "wide" or "360x800".
struct Variant
{
    QString name;
    QSize size;
};

// Returns at once for 0 ms. Otherwise it spins in slices of at most 20 ms until the deadline
// passes, so it takes about `ms` even when nothing is pending.
void settle(int ms)
{
    // Lets pages finish what they start after their first frame (timers, posted work).
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// The page is built after its theme is applied, and a fresh page is built for every theme and
// size. The unique_ptr deletes it on return. Returns false when the factory gives null or the PNG
// cannot be saved.
bool renderOne(const screenshots::PageEntry &page, ThemeMode mode, const Variant &v, const QDir &out,
               int settleMs)
{
    applyTheme(mode);
    std::unique_ptr<QWidget> widget(page.factory());
    if (!widget)
        return false;
    // Lets show() run layout and painting without putting a window on a display.
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    widget->resize(v.size);
    widget->show();
    settle(settleMs);
    widget->resize(v.size); // a page may have changed its size while loading
    // Runs the layout and events posted by the second resize before the grab.
    QCoreApplication::processEvents();
    // For example, page "login" in dark at narrow size gives "login-dark-narrow.png" in the output
    // folder.
    const QString file = out.filePath(QStringLiteral("%1-%2-%3.png")
                                          .arg(page.name, mode == ThemeMode::Dark ? QStringLiteral("dark")
                                                                                  : QStringLiteral("light"),
                                               v.name));
    return widget->grab().save(file);
}

} // namespace

int main(int argc, char *argv[])
{
    // Must be set before QApplication exists. It defaults to the offscreen platform so no display
    // is needed, and a platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vorlune-screenshots"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders application pages to PNG files."));
    parser.addHelpOption();
    const QCommandLineOption outOpt(QStringLiteral("out"), QStringLiteral("Output folder."), QStringLiteral("dir"),
                                    QStringLiteral("screenshots"));
    const QCommandLineOption themeOpt(QStringLiteral("theme"), QStringLiteral("light, dark or both."),
                                      QStringLiteral("theme"), QStringLiteral("both"));
    const QCommandLineOption sizeOpt(QStringLiteral("size"), QStringLiteral("wide, narrow, both, or sizes such as 360x800,434x800."),
                                     QStringLiteral("size"), QStringLiteral("both"));
    const QCommandLineOption langOpt(QStringLiteral("lang"), QStringLiteral("pl or en."), QStringLiteral("lang"),
                                     QStringLiteral("pl"));
    const QCommandLineOption settleOpt(QStringLiteral("settle"), QStringLiteral("Milliseconds to let a page load."),
                                       QStringLiteral("ms"), QStringLiteral("300"));
    const QCommandLineOption listOpt(QStringLiteral("list"), QStringLiteral("List the registered pages."));
    parser.addOptions({outOpt, themeOpt, sizeOpt, langOpt, settleOpt, listOpt});
    parser.addPositionalArgument(QStringLiteral("page"), QStringLiteral("Pages to render (default: all)."));
    // Handles --help and rejects unknown options, exiting before any page is touched.
    parser.process(app);

    QTextStream outText(stdout);
    // Prints names in registry order, which is sorted by name, and quits before preferences, fonts
    // or language are set up.
    if (parser.isSet(listOpt)) {
        for (const auto &p : screenshots::pages())
            outText << p.name << '\n';
        return 0;
    }

    // Pages read and write preferences: keep them away from the user's own.
    QTemporaryDir prefsDir;
    // The temporary folder lives until main returns, so the pages' preference file vanishes with
    // it.
    PreferencesStore::setFileForTesting(prefsDir.filePath(QStringLiteral("prefs.ini")));
    loadBundledFonts();
    TzLanguage::instance().setLanguage(parser.value(langOpt));

    QList<ThemeMode> modes;
    const QString theme = parser.value(themeOpt);
    // Any value other than "dark" adds light, and any value other than "light" adds dark. So
    // "both" or an unknown word renders both, light first.
    if (theme != u"dark")
        modes << ThemeMode::Light;
    if (theme != u"light")
        modes << ThemeMode::Dark;
    QList<Variant> variants;
    const QString size = parser.value(sizeOpt);
    // Any 'x' means explicit sizes. "360x800,434x800" gives two variants named by their text,
    // while "1x2x3", "0x800" or "abcx800" stops with exit code 2 before anything is written.
    if (size.contains(u'x')) {
        for (const QString &item : size.split(u',', Qt::SkipEmptyParts)) {
            const QStringList wh = item.split(u'x');
            const QSize s(wh.value(0).toInt(), wh.value(1).toInt());
            if (wh.size() != 2 || s.isEmpty()) {
                outText << "bad size: " << item << '\n';
                return 2;
            }
            variants << Variant{item, s};
        }
    } else {
        // Same scheme as the theme: "wide" or "narrow" picks one, and anything else gives both,
        // wide first.
        if (size != u"narrow")
            variants << Variant{QStringLiteral("wide"), QSize(1280, 800)};
        if (size != u"wide")
            variants << Variant{QStringLiteral("narrow"), QSize(420, 800)};
    }

    const QStringList wanted = parser.positionalArguments();
    QDir out(parser.value(outOpt));
    // Creates the folder and any missing parents; a relative path is taken from the current
    // directory.
    if (!out.mkpath(QStringLiteral("."))) {
        outText << "cannot create " << out.path() << '\n';
        return 2;
    }
    int written = 0, failed = 0;
    // Pictures are made page by page in name order, then per theme, then per size. A --settle
    // value that is not a number becomes 0, which means no settling.
    for (const auto &page : screenshots::pages()) {
        if (!wanted.isEmpty() && !wanted.contains(page.name))
            continue;
        for (ThemeMode mode : modes)
            for (const Variant &v : variants)
                (renderOne(page, mode, v, out, parser.value(settleOpt).toInt()) ? written : failed)++;
    }
    // Names that match no page are counted as failures after all rendering is done.
    for (const QString &name : wanted) {
        const bool known = std::any_of(screenshots::pages().begin(), screenshots::pages().end(),
                                       [&](const auto &p) { return p.name == name; });
        if (!known) {
            outText << "unknown page: " << name << '\n';
            ++failed;
        }
    }
    outText << written << " pictures written to " << out.absolutePath() << ", " << failed << " failed\n";
    // Exit code 1 when any picture or page name failed. Bad sizes and an unusable folder already
    // returned 2.
    return failed ? 1 : 0;
}
