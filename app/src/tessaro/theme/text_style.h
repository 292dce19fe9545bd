#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

class QWidget;

// The only decoration the screens ask for.
enum class TextDecoration { None, Underline };

// What an override may change; every unset member is taken from the receiver.
struct TextStyleOverride
{
    std::optional<QColor> color{};
    std::optional<int> fontSize{}; // logical pixels
    std::optional<int> fontWeight{}; // 100..900, same scale as QFont::Weight
    std::optional<TextDecoration> decoration{};
};

// A text style as the screens use it: a font (family, pixel size, weight, italic,
// letter spacing, underline) plus an optional colour. A style without colour leaves
// the colour to the control that draws it (the button draws such a label in white).
struct TextStyle
{
    QFont font{};
    std::optional<QColor> color{};
    // Kept beside the font because a size of 0 (which QFont refuses) means "hidden".
    int size = 14;

    QString family() const { return font.family(); }
    int fontSize() const { return size; }
    void setFontSize(int px);
    int fontWeight() const { return font.weight(); }
    bool underlined() const { return font.underline(); }
    QColor colorOr(const QColor &fallback) const { return color.value_or(fallback); }

    // A new style in fontFamily; see TextStyleHelper::override.
    TextStyle override(const QString &fontFamily, const TextStyleOverride &o = {}) const;

    // The same style without its colour (everything else kept).
    TextStyle withoutColor() const { return TextStyle{font, std::nullopt, size}; }

    // Sets the widget's font and, when the style has one, its text colours.
    void applyTo(QWidget *widget) const;
};

// Builds fonts by family name from the bundled font files (the font provider).
namespace TextStyles {
TextStyle make(const QString &family, int pixelSize, int weight, const std::optional<QColor> &color);
}

struct TextStyleHelper
{
    // A new style in fontFamily with colour, size and weight from `o` where given and
    // from `receiver` otherwise, the receiver's italic flag, letter spacing 0 and the
    // given decoration (none when none is given).
    static TextStyle override(const TextStyle &receiver, const QString &fontFamily,
                              const TextStyleOverride &o = {});
};
