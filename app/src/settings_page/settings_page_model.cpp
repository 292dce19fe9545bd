#include "settings_page/settings_page_model.h"

#include "app_state.h"
#include "auth/supabase_auth/supabase_user.h"
#include "backend/build_settings.h"
#include "components/flow/backend_errors.h"
#include "settings_page/settings_page_widget.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/nav/nav.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/ui_host/snack_bar_host.h"
#include "tessaro/utils/utils.h"

#include <QTimer>
#include <QUrl>

void SettingsPageModel::initState(QWidget *)
{
    urlPrefixTextControllerValidator = [](QWidget *, const QString &t) { return validateUrlPrefix(t); };
}

void SettingsPageModel::dispose() { urlPrefixField.clear(); }

bool SettingsPageModel::makesConnectionAddress(const QString &prefix)
{
    // The contact list appends a numeric connection ID and hands the result to the
    // system as it stands, so the check uses one.
    const QUrl url(prefix + QStringLiteral("123456789"), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    // One letter is a drive ("C:"), and local files are never opened.
    return scheme.size() > 1 && scheme != u"file";
}

std::optional<QString> SettingsPageModel::validateUrlPrefix(const QString &text)
{
    if (text.size() < 2)
        return tzText(QStringLiteral("sdh4w7to"));
    if (!makesConnectionAddress(text))
        return invalidPrefixText();
    return std::nullopt;
}

void SettingsPageModel::onThemeChanged(const std::optional<QString> &value)
{
    themeDropDownValue = value;
    setDarkModeSetting(themeModeFromSetting(themeDropDownValue.value_or(QString())));
}

void SettingsPageModel::onLanguageChanged(const std::optional<QString> &value)
{
    languageDropDownValue = value;
    setAppLanguage(languageDropDownValue == QStringLiteral("pl") ? QStringLiteral("pl") : QStringLiteral("en"));
}

QString settingsSavedText()
{
    return tzVariableText(QStringLiteral("Settings saved"), QStringLiteral("Zapisano ustawienia"));
}

QString invalidPrefixText()
{
    return tzVariableText(QStringLiteral("Invalid connection URL prefix"),
                          QStringLiteral("Błędny prefiks połączenia URL"));
}

QString settingsHelpAddress() { return BuildSettings::get().websiteUrl + QStringLiteral("/features/settings"); }

namespace {
QueryFn bySignedInUser()
{
    const QString uid = currentUserUid();
    return [uid](PostgrestQuery q) { return eqOrNull(q, QStringLiteral("id"), QJsonValue(uid)); };
}
// Plain functions that hand back the backend's task: GCC 12 destroys temporaries
// (a lambda's captures) twice when they are built inside a co_await expression.
QCoro::Task<supabase::Result<QList<UserRow>>> querySignedInUserRow() { return UserTable().queryRows(bySignedInUser()); }

QCoro::Task<supabase::Result<QList<UserRow>>> updateSignedInUserRow(const QJsonObject &data)
{
    return UserTable().update(data, bySignedInUser());
}
} // namespace

QCoro::Task<SettingsLoadEnd> runSettingsLoad(QPointer<SettingsPageWidget> page)
{
    const auto rows = co_await querySignedInUserRow();
    if (!page)
        co_return SettingsLoadEnd::Gone;
    if (!readSucceeded(rows))
        co_return SettingsLoadEnd::QueryFailed;
    SettingsPageModel *model = page->model();
    model->userRows = *rows;
    const TzAppState &state = TzAppState::instance();
    // Language first, then theme: each controller's handler applies its value.
    safeSetState(page, [&] {
        if (model->languageDropDownValueController)
            model->languageDropDownValueController->setValue(state.lang());
    });
    safeSetState(page, [&] {
        if (model->themeDropDownValueController)
            model->themeDropDownValueController->setValue(state.theme());
    });
    safeSetState(page, [&] {
        if (!model->urlPrefixField)
            return;
        model->urlPrefixField->setText(rows->isEmpty() ? QString() : rows->first().connectionUrlPrefix());
        QPointer<TzTextField> field = model->urlPrefixField;
        QTimer::singleShot(0, field, [field] { field->lineEdit()->setCursorPosition(field->text().size()); });
    });
    co_return SettingsLoadEnd::Loaded;
}

QCoro::Task<SettingsSaveEnd> runSettingsSave(QPointer<SettingsPageWidget> page)
{
    if (!page)
        co_return SettingsSaveEnd::Gone;
    SettingsPageModel *model = page->model();
    if (!model->formKey || !model->formKey->validate())
        co_return SettingsSaveEnd::Invalid;
    if (!model->themeDropDownValue || !model->languageDropDownValue)
        co_return SettingsSaveEnd::NoChoice;
    // As typed, untrimmed.
    const QString prefix = fieldText(model->urlPrefixField ? model->urlPrefixField->lineEdit() : nullptr);
    const QString theme = *model->themeDropDownValue;
    const QString lang = *model->languageDropDownValue;

    QJsonObject data;
    data.insert(QStringLiteral("connection_url_prefix"), prefix);
    const auto updated = co_await updateSignedInUserRow(data);
    // No row changed is a refusal too (the row is gone, or not this account's).
    if (!changedRows(updated))
        co_return SettingsSaveEnd::UpdateFailed;
    // The backend holds the new prefix: the local state follows it even when the
    // screen has gone meanwhile.
    TzAppState &state = TzAppState::instance();
    state.setConnectionUrlPrefix(prefix);
    safeSetState(page, [] {});
    state.setTheme(theme);
    safeSetState(page, [] {});
    state.setLang(lang);
    safeSetState(page, [] {});
    if (!page)
        co_return SettingsSaveEnd::Gone;
    pushNamed(QStringLiteral("contactListPage"));
    showSuccessSnackBar(settingsSavedText());
    co_return SettingsSaveEnd::Saved;
}
