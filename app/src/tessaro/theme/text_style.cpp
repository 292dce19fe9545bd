/*
 * Builds text styles and derives new ones from them. override rebuilds a style through
 * TextStyles::make and then copies only the receiver's italic flag, so the receiver's other font
 * attributes are dropped. applyTo pushes a style onto a widget.
 */
#include "tessaro/theme/text_style.h"

#include <QPalette>
#include <QWidget>

TextStyle TextStyles::make(const QString &family, int pixelSize, int weight,
                           const std::optional<QColor> &color)
{
    QFont font(family);
    font.setWeight(static_cast<QFont::Weight>(weight));
    TextStyle style{font, color, pixelSize};
    // Only setFontSize applies the size to the QFont, and only for a positive size; make("Outfit",
    // 0, 500, {}) keeps fontSize() == 0 while the font keeps its default pixel size.
    style.setFontSize(pixelSize);
    return style;
}

void TextStyle::setFontSize(int px)
{
    size = px;
    if (px > 0)
        font.setPixelSize(px);
}

TextStyle TextStyleHelper::override(const TextStyle &receiver, const QString &fontFamily,
                                    const TextStyleOverride &o)
{
    TextStyle out = TextStyles::make(fontFamily, o.fontSize.value_or(receiver.fontSize()),
                                     o.fontWeight.value_or(receiver.fontWeight()),
                                     o.color ? o.color : receiver.color);
    out.font.setItalic(receiver.font.italic());
    out.font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    out.font.setUnderline(o.decoration.value_or(TextDecoration::None) == TextDecoration::Underline);
    return out;
}

TextStyle TextStyle::override(const QString &fontFamily, const TextStyleOverride &o) const
{
    return TextStyleHelper::override(*this, fontFamily, o);
}

void TextStyle::applyTo(QWidget *widget) const
{
    widget->setFont(font);
    if (!color)
        return;
    QPalette pal = widget->palette();
    // Only the Active and Inactive groups are set, so disabled text keeps the palette's own
    // colour.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Active, role, *color), pal.setColor(QPalette::Inactive, role, *color);
    widget->setPalette(pal);
}
