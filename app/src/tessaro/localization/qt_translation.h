#pragma once

#include <QString>

// Qt's own texts (standard buttons, the file dialogs, a text field's context
// menu) follow the application's language: Polish loads Qt's Polish catalogue
// from the system's Qt translations, English needs none and unloads it. Does
// nothing before the application object exists or when the language is the one
// already applied. False when the catalogue could not be loaded (Qt's texts then
// stay English).
bool applyQtTranslation(const QString &language);
