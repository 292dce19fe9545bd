#include "tessaro/localization/tz_localizations.h"

#include "tessaro/localization/qt_translation.h"
#include "tessaro/localization/translations.h"
#include "tessaro/theme/tessaro_theme.h"

#include <QLocale>

TzLocalizations TzLocalizations::current() { return TzLocalizations(TzLanguage::instance().language()); }

QStringList TzLocalizations::languages() { return {QStringLiteral("pl"), QStringLiteral("en")}; }

int TzLocalizations::languageIndex() const
{
    const qsizetype i = languages().indexOf(m_locale);
    return i < 0 ? 0 : int(i);
}

QString TzLocalizations::getText(const QString &key) const
{
    const TranslationsMap &map = kTranslationsMap();
    const auto entry = map.constFind(key);
    if (entry == map.constEnd())
        return {};
    return entry->value(m_locale);
}

QString TzLocalizations::getVariableText(const QString &enText, const QString &plText) const
{
    return languageIndex() == 1 ? enText : plText;
}

bool isSupportedLocale(const QString &localeTextForm)
{
    QString form = localeTextForm;
    if (form.endsWith(u'_'))
        form.chop(1);
    return TzLocalizations::languages().contains(form);
}

QString createLocale(const QString &language)
{
    if (!language.contains(u'_'))
        return language;
    const QString lang = language.section(u'_', 0, 0);
    const QString script = language.section(u'_', -1, -1);
    return script.isEmpty() ? lang : lang + u'_' + script;
}

QString resolveSupportedLocale(const QString &localeTextForm)
{
    if (isSupportedLocale(localeTextForm))
        return localeTextForm.endsWith(u'_') ? localeTextForm.chopped(1) : localeTextForm;
    const QString lang = localeTextForm.section(u'_', 0, 0);
    return TzLocalizations::languages().contains(lang) ? lang : TzLocalizations::languages().first();
}

TzLanguage &TzLanguage::instance()
{
    static TzLanguage *language = new TzLanguage; // lives for the whole run
    return *language;
}

void TzLanguage::setLanguage(const QString &code)
{
    const QString resolved = resolveSupportedLocale(createLocale(code));
    // Also when the language stays: the first choice at start-up is the language
    // the application starts with, and Qt's texts have not followed it yet. Before
    // the signal, so the screens redraw with Qt's texts already switched.
    applyQtTranslation(resolved);
    // Qt's texts follow the translation, its dates and numbers the default
    // locale (date and time edits, calendars, QLocale() in the kit).
    if (QLocale().name() != QLocale(resolved).name())
        QLocale::setDefault(QLocale(resolved));
    if (resolved == m_language)
        return;
    m_language = resolved;
    Q_EMIT languageChanged(m_language);
}

QString tzText(const QString &key) { return TzLocalizations::current().getText(key); }

QString tzVariableText(const QString &enText, const QString &plText)
{
    return TzLocalizations::current().getVariableText(enText, plText);
}

void bindRefresh(QObject *context, std::function<void()> refresh)
{
    refresh();
    QObject::connect(&TzLanguage::instance(), &TzLanguage::languageChanged, context,
                     [refresh] { refresh(); });
    QObject::connect(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged, context,
                     [refresh] { refresh(); });
}
