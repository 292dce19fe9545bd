#include "tessaro/localization/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace {
// Qt's texts are written in English: that language has no catalogue to load.
const auto kSourceLanguage = QStringLiteral("en");

struct Applied
{
    QPointer<QTranslator> translator;  // owned by the application object
    QString language = kSourceLanguage;
};

Applied &applied()
{
    static Applied state;
    return state;
}

void unload(Applied &state)
{
    if (state.translator) {
        QCoreApplication::removeTranslator(state.translator);
        delete state.translator;
    }
    state.language = kSourceLanguage;
}

bool load(Applied &state, const QString &language)
{
    auto *translator = new QTranslator(QCoreApplication::instance());
    // qtbase holds every text of the widgets the application uses.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        delete translator;
        qWarning("Qt's own texts stay English: no catalogue qtbase_%s in %s", qUtf8Printable(language),
                 qUtf8Printable(folder));
        return false;
    }
    QCoreApplication::installTranslator(translator);
    state.translator = translator;
    state.language = language;
    return true;
}
} // namespace

bool applyQtTranslation(const QString &language)
{
    if (!QCoreApplication::instance())
        return true;
    Applied &state = applied();
    // A translator left over from an application object that has gone is gone with it.
    if (!state.translator)
        state.language = kSourceLanguage;
    if (language == state.language)
        return true;
    unload(state);
    return language == kSourceLanguage || load(state, language);
}
