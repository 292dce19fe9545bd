#include "settings_page/settings_page_model.h"

#include "app_state.h"
#include "auth/signed_in_prefix.h"
#include "auth/supabase_auth/supabase_user.h"
#include "backend/build_settings.h"
#include "components/flow/backend_errors.h"
#include "components/flow/save_ends.h"
#include "components/flow/screen_navigation.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/ui_host/snack_bar_host.h"
#include "tessaro/utils/utils.h"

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

// The coroutines here keep the rules of tessaro/widgets/async_action.h.
namespace {
QueryFn bySignedInUser()
{
    const QString uid = currentUserUid();
    return [uid](PostgrestQuery q) { return eqOrNull(q, QStringLiteral("id"), QJsonValue(uid)); };
}
QCoro::Task<supabase::Result<QList<UserRow>>> querySignedInUserRow() { return UserTable().queryRows(bySignedInUser()); }

QCoro::Task<supabase::Result<QList<UserRow>>> updateSignedInUserRow(const QJsonObject &data)
{
    return UserTable().update(data, bySignedInUser());
}
} // namespace

QCoro::Task<SettingsLoad> runSettingsLoad(PageGuard page)
{
    SettingsLoad load;
    const QString uid = currentUserUid();
    auto reading = querySignedInUserRow();
    const auto rows = co_await std::move(reading);
    // The prefix shown is the one Connect opens: the row may have been changed on
    // another computer since this one last read it.
    if (rows)
        adoptAccountPrefix(uid, *rows);
    if (page.gone())
        co_return load;
    if (!rows) {
        load.end = SettingsLoadEnd::QueryFailed;
        load.error = rows.error();
        co_return load;
    }
    load.end = SettingsLoadEnd::Loaded;
    load.rows = *rows;
    co_return load;
}

void tellSettingsLoadEnd(const SettingsLoad &load)
{
    if (load.error)
        showBackendError(*load.error, BackendOperation::Read);
}

QCoro::Task<SettingsSave> runSettingsSave(PageGuard page, SettingsDraft draft)
{
    SettingsSave save;
    if (page.gone())
        co_return save;
    if (!draft.formValid) {
        save.end = SettingsSaveEnd::Invalid;
        co_return save;
    }
    if (!draft.theme || !draft.lang) {
        save.end = SettingsSaveEnd::NoChoice;
        co_return save;
    }

    QJsonObject data;
    data.insert(QStringLiteral("connection_url_prefix"), draft.prefix);
    auto updating = updateSignedInUserRow(data);
    const auto updated = co_await std::move(updating);
    // No row changed is a refusal too (the row is gone, or not this account's).
    // The write's end is told even when the page has gone meanwhile.
    if (!updated || updated->isEmpty()) {
        save.end = SettingsSaveEnd::UpdateFailed;
        if (!updated)
            save.error = updated.error();
        co_return save;
    }
    // The backend holds the new prefix: the local state follows it even when the
    // screen has gone meanwhile.
    TzAppState &state = TzAppState::instance();
    state.setConnectionUrlPrefix(draft.prefix);
    state.setTheme(*draft.theme);
    state.setLang(*draft.lang);
    save.end = SettingsSaveEnd::Saved;
    co_return save;
}

void tellSettingsSaveEnd(const SettingsSave &save)
{
    if (save.end == SettingsSaveEnd::UpdateFailed) {
        if (save.error)
            showBackendError(*save.error, BackendOperation::Write);
        else
            showBackendFailure(BackendFailure::NothingChanged, BackendOperation::Write);
    } else if (save.end == SettingsSaveEnd::Gone) {
        showSaveStopped();
    } else if (save.end == SettingsSaveEnd::Saved) {
        noteStoredWrite();
        pushScreen(QStringLiteral("contactListPage"));
        showSuccessSnackBar(settingsSavedText());
    }
}
