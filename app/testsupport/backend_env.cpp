/*
 * Fills a BackendEnv from the process environment, one variable per field; a variable that is not
 * set leaves its field empty, and isComplete then reports whether url and anonKey came through.
 */
#include "backend_env.h"

#include <QProcessEnvironment>

BackendEnv BackendEnv::fromEnvironment()
{
    const auto env = QProcessEnvironment::systemEnvironment();
    BackendEnv e;
    e.url = env.value(QStringLiteral("SUPABASE_URL"));
    e.anonKey = env.value(QStringLiteral("SUPABASE_ANON_KEY"));
    e.serviceKey = env.value(QStringLiteral("SUPABASE_SERVICE_KEY"));
    e.confirmUrl = env.value(QStringLiteral("SUPABASE_CONFIRM_URL"));
    e.importUrl = env.value(QStringLiteral("IMPORT_URL"));
    e.importToken = env.value(QStringLiteral("IMPORT_TOKEN"));
    e.databaseUrl = env.value(QStringLiteral("DATABASE_URL"));
    e.outboxDir = env.value(QStringLiteral("OUTBOX_DIR"));
    return e;
}
