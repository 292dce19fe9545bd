#pragma once

#include "backend/supabase/database/tables/user.h"
#include "tessaro/model/tessaro_model.h"
#include "tessaro/widgets/async_action.h"
#include "tessaro/widgets/tz_text_field.h"

#include <supabase/result.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

enum class SettingsLoadEnd { Loaded, QueryFailed, Gone };
// NotLoaded: the Save waited for the user's row and its read failed (the screen
// shows "Load again"); nothing was saved.
enum class SettingsSaveEnd { Invalid, NoChoice, UpdateFailed, Saved, Gone, NotLoaded };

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

struct SettingsLoad
{
    SettingsLoadEnd end = SettingsLoadEnd::Gone;
    QList<UserRow> rows;                   // Loaded: the user's row (none when it is missing)
    std::optional<supabase::Error> error;  // QueryFailed
};

// Opening: reads the user's row, whose prefix becomes the application state's
// (adoptAccountPrefix). The screen then applies the stored language and
// theme through the drop-downs and fills in the stored prefix; after a failed
// read it shows the error snack bar (tellSettingsLoadEnd) and fills in nothing:
// empty values would pass for stored ones.
QCoro::Task<SettingsLoad> runSettingsLoad(PageGuard page);
void tellSettingsLoadEnd(const SettingsLoad &load);

// What Save takes: whether the form validated (its messages are shown then),
// the two choices and the prefix as typed (untrimmed).
struct SettingsDraft
{
    bool formValid = false;
    std::optional<QString> theme;
    std::optional<QString> lang;
    QString prefix;
};

struct SettingsSave
{
    SettingsSaveEnd end = SettingsSaveEnd::Gone;
    // UpdateFailed: the failure; none when the update answered but changed no row.
    std::optional<supabase::Error> error;
};

// Save: stores the prefix in the user's row, then theme, language and prefix in
// the application state. The screen opens the contact list and says so, or
// after an update that failed or changed no row shows the error snack bar
// (tellSettingsSaveEnd); nothing more is written then.
QCoro::Task<SettingsSave> runSettingsSave(PageGuard page, SettingsDraft draft);
void tellSettingsSaveEnd(const SettingsSave &save);

QString settingsSavedText();
QString invalidPrefixText();
// The "What is it?" page.
QString settingsHelpAddress();
