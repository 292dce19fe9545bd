#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// The translation lookup of one locale. A locale is written as its text form:
// language code, then "_" and script code, then "_" and country code where present
// ("pl", "en", "en_US"); only the text forms "pl" and "en" have table texts.
class TzLocalizations
{
public:
    explicit TzLocalizations(QString locale) : m_locale(std::move(locale)) {}

    // The lookup of the application's current language.
    static TzLocalizations current();
    // Screens call this like the rest of the kit; the widget is not needed.
    static TzLocalizations of(const QObject * = nullptr) { return current(); }

    // "pl", "en": Polish first.
    static QStringList languages();

    QString locale() const { return m_locale; }
    QString languageCode() const { return m_locale; }
    // Position of the locale in languages(), 0 (Polish) when it is not there.
    int languageIndex() const;

    // The table's text for the key in this locale; "" for an unknown key or a
    // locale without texts.
    QString getText(const QString &key) const;
    // The text of the current language from an inline pair, English first; Polish
    // for every language but English.
    QString getVariableText(const QString &enText = {}, const QString &plText = {}) const;

private:
    QString m_locale;
};

// Whether the locale's text form (a trailing "_" dropped) is "pl" or "en".
bool isSupportedLocale(const QString &localeTextForm);

// Turns a stored language code into a locale text form: "pl" stays "pl"; a code
// with "_" keeps the part before the first "_" as language and the part after the
// last as script ("en_US" -> "en_US", "a_b_c" -> "a_c").
QString createLocale(const QString &language);

// Settles a locale on one of the supported languages, the way the application picks
// its language: the locale itself when supported, else its language code when
// supported, else Polish.
QString resolveSupportedLocale(const QString &localeTextForm);

// The application's language, with a signal so every open page re-translates at once.
class TzLanguage : public QObject
{
    Q_OBJECT
public:
    static TzLanguage &instance();

    QString language() const { return m_language; }
    // Applies a language code ("pl", "en"; others are settled by
    // resolveSupportedLocale), Qt's own texts with it (applyQtTranslation) and
    // the default QLocale (Qt's dates and numbers). Emits languageChanged() when
    // the language changes.
    void setLanguage(const QString &code);

Q_SIGNALS:
    void languageChanged(const QString &language);

private:
    TzLanguage() = default;
    QString m_language = QStringLiteral("pl");
};

// Shorthand for TzLocalizations::current().getText(key).
QString tzText(const QString &key);
// Shorthand for TzLocalizations::current().getVariableText(en, pl).
QString tzVariableText(const QString &enText, const QString &plText);

// Runs `refresh` now and again after every language or theme change, for as long as
// `context` lives. Pages put their texts and explicit colours in such a function.
void bindRefresh(QObject *context, std::function<void()> refresh);
