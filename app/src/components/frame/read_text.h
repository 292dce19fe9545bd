#pragma once

#include <QString>

class TzTextField;

// Puts text that a screen's opening read brought into one of its fields, unless
// the user typed into the field before the read answered: what was typed stays,
// so that neither the read nor a Save that waited for it replaces it. A field the
// user emptied again takes the read text. Switches, drop-downs and chips keep
// the user's value the same way: UserChoices and FormFieldController::fillRead
// (tessaro/model/tessaro_model.h).
void fillReadText(TzTextField *field, const QString &text);
