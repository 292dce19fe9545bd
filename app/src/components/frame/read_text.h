#pragma once

#include <QString>

class TzTextField;

// Puts text that a screen's opening read brought into one of its fields, unless
// the user typed into the field before the read answered: what was typed stays,
// so that neither the read nor a Save that waited for it replaces it. A field the
// user emptied again takes the read text.
void fillReadText(TzTextField *field, const QString &text);
