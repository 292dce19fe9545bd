#pragma once

#include <QImage>
#include <QString>

class QWidget;
class TessaroTheme;

// What a screen shows of a theme it should no longer show: the pixels of a
// rendering that carry a colour of the theme it left and none of the theme it is
// in, or the background colours of the theme it left. A screen switched to a new
// theme is compared with a screen built afresh in that theme, so colours both
// legitimately draw (white text on the red bars) do not count.
namespace themeprobe {

struct LeftoverCount
{
    QRgb colour = 0;
    int switched = 0;   // pixels of that colour on the switched screen
    int reference = 0;  // on the screen built in the new theme
};

// The colours to look for: the slots of `left` that `now` lacks, and the two
// backgrounds of `left`.
QList<QRgb> leftoverColours(const TessaroTheme &left, const TessaroTheme &now);

// Renders the widget as it is shown now (children included).
QImage render(QWidget *widget);

int countColour(const QImage &image, QRgb colour);

// The colours whose count on `switched` exceeds that on `reference` by more than a
// little (antialiasing, a caret): empty when the switched screen shows no trace
// of the theme it left.
QList<LeftoverCount> leftovers(const QImage &switched, const QImage &reference, const TessaroTheme &left,
                               const TessaroTheme &now);

// One line per leftover, for a failure message.
QString describe(const QList<LeftoverCount> &found);

// Widgets under `root` (itself included) that are shown with a palette still of
// the theme `left`: its window or base one of `left`'s backgrounds, or its text a
// colour of `left` that `now` lacks. By object name, else class name.
QStringList widgetsWithStalePalette(QWidget *root, const TessaroTheme &left, const TessaroTheme &now);

} // namespace themeprobe
