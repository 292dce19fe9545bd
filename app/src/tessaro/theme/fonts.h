#pragma once

#include <QChar>
#include <QFont>
#include <QString>

// Registers the font files shipped inside the application (Manrope, Outfit,
// Plus Jakarta Sans, Material Icons) with Qt's font database, so every machine
// renders the same faces whatever is installed. Safe to call more than once;
// returns false when a file could not be registered.
bool loadBundledFonts();

// The Material Icons font at the given pixel size.
QFont materialIconFont(int pixelSize = 24);

// The glyph of a Material icon by its ligature name ("add", "visibility_off"), or an
// empty string when the name is unknown.
QString materialIcon(const QString &name);
