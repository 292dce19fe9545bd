/*
 * Registers the listed font files with Qt's font database and maps icon names to one-character
 * glyph strings read from a codepoints resource. Both paths initialize the resource bundle
 * themselves, because either may run first. Each result is computed once and cached in a static,
 * so loadBundledFonts() never retries a failed file and the icon map is never re-read.
 */
#include "tessaro/theme/fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QLoggingCategory>
#include <QTextStream>

static void initFontResources()
{
    // The resources live in a static library: name them so the linker keeps them.
    Q_INIT_RESOURCE(fonts);
}

namespace {
Q_LOGGING_CATEGORY(lcFonts, "vorlune.fonts")

const char *const kFontFiles[] = {
    ":/fonts/manrope/Manrope-Regular.ttf",
    ":/fonts/manrope/Manrope-Medium.ttf",
    ":/fonts/manrope/Manrope-SemiBold.ttf",
    ":/fonts/manrope/Manrope-Bold.ttf",
    ":/fonts/outfit/Outfit-Regular.ttf",
    ":/fonts/outfit/Outfit-Medium.ttf",
    ":/fonts/outfit/Outfit-SemiBold.ttf",
    ":/fonts/outfit/Outfit-Bold.ttf",
    ":/fonts/plus_jakarta_sans/PlusJakartaSans-Regular.ttf",
    ":/fonts/plus_jakarta_sans/PlusJakartaSans-Medium.ttf",
    ":/fonts/plus_jakarta_sans/PlusJakartaSans-SemiBold.ttf",
    ":/fonts/plus_jakarta_sans/PlusJakartaSans-Bold.ttf",
    ":/fonts/material_icons/MaterialIcons-Regular.ttf",
};

QHash<QString, QString> readCodepoints()
{
    // materialIcon() may be called before loadBundledFonts(), so the resources are initialized
    // here too.
    initFontResources();
    QHash<QString, QString> map;
    QFile file(QStringLiteral(":/fonts/material_icons/codepoints"));
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcFonts) << "icon codepoints missing";
        return map;
    }
    QTextStream in(&file);
    QString name, hex;
    while (!in.atEnd()) {
        in >> name >> hex;
        bool ok = false;
        const char32_t cp = hex.toUInt(&ok, 16);
        if (ok && !name.isEmpty())
            map.insert(name, QString::fromUcs4(&cp, 1));
    }
    return map;
}
} // namespace

bool loadBundledFonts()
{
    // The lambda runs once, on the first call, and its result is kept, so later calls return the
    // first outcome without registering again.
    static const bool loaded = [] {
        initFontResources();
        bool ok = true;
        for (const char *path : kFontFiles) {
            if (QFontDatabase::addApplicationFont(QString::fromLatin1(path)) < 0) {
                qCWarning(lcFonts) << "could not register" << path;
                ok = false;
            }
        }
        return ok;
    }();
    return loaded;
}

QFont materialIconFont(int pixelSize)
{
    QFont font(QStringLiteral("Material Icons"));
    font.setPixelSize(pixelSize);
    // NoFontMerging keeps Qt from drawing a missing glyph with another font.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

QString materialIcon(const QString &name)
{
    // An unknown name gets the empty QString that value() returns for a missing key.
    static const QHash<QString, QString> codepoints = readCodepoints();
    return codepoints.value(name);
}
