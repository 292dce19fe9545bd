/*
 * Detects what a screen still shows of a theme it has left, by pixels and by palette.
 * leftoverColours picks the colours to look for, countColour counts exact RGB matches in an image,
 * and leftovers compares the counts on a switched screen with those on a screen built in the new
 * theme, keeping only colours well above the reference. describe turns the result into one failure
 * message. widgetsWithStalePalette checks each visible widget's palette against the same two
 * themes instead of reading pixels.
 */
#include "theme_probe.h"

#include "tessaro/theme/tessaro_theme.h"

#include <QWidget>

namespace themeprobe {

namespace {
// Eleven colour slots of a theme as plain RGB values. Two slots with the same colour give the
// value twice, so callers that need distinct colours check for duplicates themselves.
QList<QRgb> slots(const TessaroTheme &t)
{
    return {t.primary().rgb(),         t.secondary().rgb(),           t.primaryText().rgb(),
            t.secondaryText().rgb(),   t.primaryBackground().rgb(),   t.secondaryBackground().rgb(),
            t.accent1().rgb(),         t.accent3().rgb(),             t.accent4().rgb(),
            t.error().rgb(),           t.info().rgb()};
}
} // namespace

QList<QRgb> leftoverColours(const TessaroTheme &left, const TessaroTheme &now)
{
    const QList<QRgb> kept = slots(now);
    QList<QRgb> out;
    // An old colour is looked for only if no slot of the new theme has it, and only once even when
    // several old slots share it.
    for (QRgb c : slots(left))
        if (!kept.contains(c) && !out.contains(c))
            out << c;
    // The old backgrounds are added even when the new theme uses them too. The comparison with the
    // reference rendering then cancels out the pixels both screens legitimately paint.
    for (QRgb c : {left.primaryBackground().rgb(), left.secondaryBackground().rgb()})
        if (!out.contains(c))
            out << c;
    return out;
}

QImage render(QWidget *widget) { return widget->grab().toImage().convertToFormat(QImage::Format_RGB32); }

int countColour(const QImage &image, QRgb colour)
{
    int n = 0;
    // The alpha byte is forced to opaque on both sides, so only RGB decides. A colour passed as
    // 0x00112233 still matches a pixel stored as 0xFF112233.
    const QRgb wanted = colour | 0xFF000000u;
    for (int y = 0; y < image.height(); ++y) {
        // Reading a scan line as QRgb needs 32 bits per pixel, which images from render have after
        // their conversion to RGB32.
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            n += (line[x] | 0xFF000000u) == wanted;
    }
    return n;
}

QList<LeftoverCount> leftovers(const QImage &switched, const QImage &reference, const TessaroTheme &left,
                               const TessaroTheme &now)
{
    QList<LeftoverCount> out;
    for (QRgb c : leftoverColours(left, now)) {
        // Tolerance example: with 500 reference pixels a colour is reported only above 500 + 60 +
        // 50 = 610, and with none only above 60.
        const LeftoverCount count{c, countColour(switched, c), countColour(reference, c)};
        // A caret or a few antialiased pixels may differ; a heading in the old text
        // colour or a box in the old background is hundreds of pixels or more.
        if (count.switched > count.reference + 60 + count.reference / 10)
            out << count;
    }
    return out;
}

QString describe(const QList<LeftoverCount> &found)
{
    QStringList lines;
    for (const LeftoverCount &c : found)
        lines << QStringLiteral("#%1: %2 pixels (built afresh: %3)")
                     .arg(c.colour & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                     .arg(c.switched)
                     .arg(c.reference);
    return lines.join(QStringLiteral("; "));
}

QStringList widgetsWithStalePalette(QWidget *root, const TessaroTheme &left, const TessaroTheme &now)
{
    const QList<QRgb> kept = slots(now);
    // Unlike leftoverColours, these lists keep duplicates and never include a background the new
    // theme also has. A palette has no reference screen to subtract a shared colour against.
    QList<QRgb> staleText;
    for (QRgb c : slots(left))
        if (!kept.contains(c))
            staleText << c;
    QList<QRgb> staleBackground;
    for (QRgb c : {left.primaryBackground().rgb(), left.secondaryBackground().rgb()})
        if (c != now.primaryBackground().rgb() && c != now.secondaryBackground().rgb())
            staleBackground << c;
    QList<QWidget *> all = root->findChildren<QWidget *>();
    all.prepend(root);
    QStringList out;
    for (QWidget *w : all) {
        // isVisible is false for a widget whose ancestor is hidden, so on a root that is not shown
        // the result is empty.
        if (!w->isVisible())
            continue;
        // Only four roles are read: Window and Base against the old backgrounds, WindowText and
        // Text against the old colours the new theme lacks.
        const QPalette &p = w->palette();
        const bool stale = staleBackground.contains(p.color(QPalette::Window).rgb())
                           || staleBackground.contains(p.color(QPalette::Base).rgb())
                           || staleText.contains(p.color(QPalette::WindowText).rgb())
                           || staleText.contains(p.color(QPalette::Text).rgb());
        if (stale)
            out << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
    }
    return out;
}

} // namespace themeprobe
