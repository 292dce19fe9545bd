#pragma once

#include "backend/supabase/database/tables/user.h"
#include "tessaro/model/tessaro_model.h"
#include "tessaro/widgets/tz_text_field.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class SettingsPageWidget;

enum class SettingsLoadEnd { Loaded, QueryFailed, Gone };
enum class SettingsSaveEnd { Invalid, NoChoice, UpdateFailed, Saved, Gone };

// State of the settings screen: the chosen theme and language with their
// drop-down controllers, the prefix field (a page widget) with its validator,
// and the user's row.
class SettingsPageModel final : public TessaroModel
{
public:
    std::unique_ptr<TzForm> formKey = std::make_unique<TzForm>();
    std::optional<QList<UserRow>> userRows;
    std::optional<QString> themeDropDownValue;
    std::unique_ptr<FormFieldController<QString>> themeDropDownValueController;
    std::optional<QString> languageDropDownValue;
    std::unique_ptr<FormFieldController<QString>> languageDropDownValueController;
    QPointer<TzTextField> urlPrefixField;
    ModelValidator urlPrefixTextControllerValidator;

    void initState(QWidget *context) override;
    void dispose() override;

    // Menu order of the choices, with the keys of their labels.
    static QStringList themeOptions() { return {QStringLiteral("system"), QStringLiteral("dark"), QStringLiteral("light")}; }
    static QStringList themeLabelKeys() { return {QStringLiteral("uksl3uo2"), QStringLiteral("hjenu9aw"), QStringLiteral("rk5tlrah")}; }
    static QStringList languageOptions() { return {QStringLiteral("pl"), QStringLiteral("en")}; }
    static QStringList languageLabelKeys() { return {QStringLiteral("mvjfb9n0"), QStringLiteral("f49v1dej")}; }

    // "Field is required" for fewer than two characters. A longer prefix must also
    // start a well-formed address with a scheme once a connection ID follows it,
    // since it is what the contact list opens; otherwise "Invalid connection URL
    // prefix".
    static std::optional<QString> validateUrlPrefix(const QString &text);
    // Whether prefix + a connection ID is an address the system may be handed.
    static bool makesConnectionAddress(const QString &prefix);

    // The drop-downs' change handlers: apply the choice to the running
    // application; neither writes the application state (Save does).
    void onThemeChanged(const std::optional<QString> &value);
    void onLanguageChanged(const std::optional<QString> &value);
};

// Opening: reads the user's row, then applies the stored language and theme
// through the drop-downs and fills in the stored prefix. A failed read shows the
// error snack bar and fills in nothing: empty values would pass for stored ones.
QCoro::Task<SettingsLoadEnd> runSettingsLoad(QPointer<SettingsPageWidget> page);
// Save: stores the prefix in the user's row, then theme, language and prefix in
// the application state, opens the contact list and says so. An update that
// failed or changed no row shows the error snack bar and writes nothing more.
QCoro::Task<SettingsSaveEnd> runSettingsSave(QPointer<SettingsPageWidget> page);

QString settingsSavedText();
QString invalidPrefixText();
// The "What is it?" page.
QString settingsHelpAddress();
