/*
 * Reads endpoint addresses, keys and contact settings from environment variables. For each one
 * that is unset or empty it falls back to a default compiled into the build. get reads them once,
 * on its first call, and keeps them for the rest of the run, so later changes to the environment
 * have no effect.
 */
#include "backend/build_settings.h"

#include "build_settings_defaults.h"

#include <QProcessEnvironment>

namespace {

QString setting(const QProcessEnvironment &env, const QString &name, const char *compiledDefault)
{
    const QString value = env.value(name);
    // An empty variable counts as unset, so SUPABASE_URL= still gives the compiled default.
    if (!value.isEmpty())
        return value;
    return QString::fromUtf8(compiledDefault);
}

}  // namespace

BuildSettings BuildSettings::read()
{
    const auto env = QProcessEnvironment::systemEnvironment();
    BuildSettings s;
    s.supabaseUrl = setting(env, QStringLiteral("SUPABASE_URL"), VORLUNE_DEFAULT_SUPABASE_URL);
    s.supabaseAnonKey = setting(env, QStringLiteral("SUPABASE_ANON_KEY"), VORLUNE_DEFAULT_SUPABASE_ANON_KEY);
    s.importUrl = setting(env, QStringLiteral("IMPORT_URL"), VORLUNE_DEFAULT_IMPORT_URL);
    s.importToken = setting(env, QStringLiteral("IMPORT_TOKEN"), VORLUNE_DEFAULT_IMPORT_TOKEN);
    s.websiteUrl = setting(env, QStringLiteral("WEBSITE_URL"), VORLUNE_DEFAULT_WEBSITE_URL);
    s.webappUrl = setting(env, QStringLiteral("WEBAPP_URL"), VORLUNE_DEFAULT_WEBAPP_URL);
    s.downloadUrl = setting(env, QStringLiteral("DOWNLOAD_URL"), VORLUNE_DEFAULT_DOWNLOAD_URL);
    s.supportEmail = setting(env, QStringLiteral("SUPPORT_EMAIL"), VORLUNE_DEFAULT_SUPPORT_EMAIL);
    s.photoUrl = setting(env, QStringLiteral("PHOTO_URL"), VORLUNE_DEFAULT_PHOTO_URL);
    return s;
}

const BuildSettings &BuildSettings::get()
{
    // A function-local static, so read runs only once even with callers on several threads.
    static const BuildSettings settings = read();
    return settings;
}
