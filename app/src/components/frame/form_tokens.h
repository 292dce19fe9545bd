#pragma once

#include "tessaro/theme/text_style.h"
#include "tessaro/widgets/tz_button.h"
#include "tessaro/widgets/tz_text_field.h"

#include <QColor>
#include <QString>

class TessaroTheme;
struct TessaroDropDownOptions;

// What every form of the application looks like, in one place: the editing
// screens' frame, the sign-in screens and the pieces they share read their
// colour, width, fonts and field and button looks from here.

// The width of a form's column and of its fields where the window has room; in a
// narrower window a column narrows down to kMinFormWidth.
inline constexpr int kFormWidth = 370;
inline constexpr int kMinFormWidth = 240;
// The sign-in screens' column is the same width.
inline constexpr int kAuthFormWidth = kFormWidth;

// The product's red: the sign-in button, the load-again button.
inline const QColor kBrandRed = QColor::fromRgba(0xFFFB4137);

// The font families of the forms.
QString formFontFamily();  // "Plus Jakarta Sans"

// The form font at a size and weight in a colour.
TextStyle jakarta(int size, int weight, const QColor &color);
// A theme's text style in the form font.
TextStyle inFormFont(const TextStyle &style);

// ---- The editing screens -------------------------------------------------------

// Text fields: the form font, labelMedium for the label, bodyMedium for the text.
TzTextFieldStyle editFieldStyle(const TessaroTheme &theme);
// Drop-downs: searchable, as wide as the text fields, in the fields' font.
TessaroDropDownOptions editDropDownLook(const TessaroTheme &theme, const QString &hint, const QString &searchHint);
// The main button: primary colour, white bodyLarge label, 44 high.
TzButtonOptions editButtonOptions(const TessaroTheme &theme);

// ---- The sign-in screens -------------------------------------------------------

// Filled with secondaryBackground, 2 px outline (secondaryBackground idle,
// secondaryText focused, primary in error), text and label Jakarta 14/500.
TzTextFieldStyle authFieldStyle(const TessaroTheme &theme);
// 370 x 44, brand red, elevation 3, radius 12, transparent 1 px outline, white
// Jakarta 16/500 label.
TzButtonOptions authButtonOptions();
