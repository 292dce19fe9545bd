/*
 * Builds the shared form looks from the theme. Each builder starts from a default-constructed
 * style or options struct, sets the fields the forms share, and returns it by value, so a caller
 * can still change its own copy. The editing-screen builders take the theme's text styles and pass
 * them through inFormFont, which swaps only the font family. The sign-in builders build their text
 * from jakarta at fixed sizes and weights. Every builder here that sets a width uses the shared
 * form width constants.
 */
#include "components/frame/form_tokens.h"

#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/widgets/tessaro_drop_down.h"
#include "tessaro/widgets/tz_icon.h"

QString formFontFamily() { return QStringLiteral("Plus Jakarta Sans"); }

TextStyle jakarta(int size, int weight, const QColor &color)
{
    return TextStyles::make(formFontFamily(), size, weight, color);
}

TextStyle inFormFont(const TextStyle &style) { return style.override(formFontFamily()); }

TzTextFieldStyle editFieldStyle(const TessaroTheme &theme)
{
    TzTextFieldStyle s;
    s.textStyle = inFormFont(theme.bodyMedium());
    s.labelStyle = inFormFont(theme.labelMedium());
    s.width = kFormWidth;
    return s;
}

TessaroDropDownOptions editDropDownLook(const TessaroTheme &theme, const QString &hint, const QString &searchHint)
{
    TessaroDropDownOptions o;
    o.hintText = hint;
    o.searchHintText = searchHint;
    o.icon = TzIcon::named(QStringLiteral("keyboard_arrow_down"), 24, theme.secondaryText());
    o.width = kFormWidth;
    o.height = 50;
    o.fillColor = theme.secondaryBackground();
    o.textStyle = inFormFont(theme.bodyMedium());
    // The search box takes a copy of the field text style that was set on the line above, so the
    // search text and the chosen value look the same.
    o.searchTextStyle = o.textStyle;
    o.searchHintTextStyle = inFormFont(theme.labelMedium());
    o.elevation = 2;
    o.borderRadius = 12;
    o.isSearchable = true;
    return o;
}

TzButtonOptions editButtonOptions(const TessaroTheme &theme)
{
    TzButtonOptions o;
    // The style is put in the form font first; a second override then passes the family again
    // together with a white colour for the primary-coloured fill.
    o.textStyle = inFormFont(theme.bodyLarge()).override(formFontFamily(), {.color = QColor(Qt::white)});
    o.elevation = 3;
    o.width = kFormWidth;
    o.height = 44;
    o.color = theme.primary();
    o.borderRadius = 12;
    o.borderSide = BorderSide{Qt::transparent, 1};
    return o;
}

TzTextFieldStyle authFieldStyle(const TessaroTheme &theme)
{
    TzTextFieldStyle s;
    s.textStyle = jakarta(14, 500, theme.primaryText());
    s.labelStyle = jakarta(14, 500, theme.secondaryText());
    s.fillColor = theme.secondaryBackground();
    s.borderColor = theme.secondaryBackground();
    s.focusedBorderColor = theme.secondaryText();
    s.errorBorderColor = theme.primary();
    s.borderWidth = 2;
    s.borderRadius = 12;
    s.width = kAuthFormWidth;
    return s;
}

TzButtonOptions authButtonOptions()
{
    TzButtonOptions o;
    o.textStyle = jakarta(16, 500, Qt::white);
    o.elevation = 3;
    o.width = kAuthFormWidth;
    o.height = 44;
    // Unlike editButtonOptions, the fill is the fixed brand red rather than the theme's primary,
    // which is why this builder takes no theme.
    o.color = kBrandRed;
    o.borderRadius = 12;
    o.borderSide = BorderSide{Qt::transparent, 1};
    return o;
}
