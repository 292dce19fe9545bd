/*
 * Turns the MIN_VERSION answer into a gate. Decode errors, no rows or no number give Unknown;
 * other errors give QueryFailed. Only the first row counts: a minimum of 6 against build 5 gives
 * TooLow.
 */
#include "login_page/min_version_gate.h"

VersionGate minVersionGate(const supabase::Result<QList<SettingsRow>> &rows)
{
    if (!rows)
        return rows.error().kind == supabase::ErrorKind::Decode ? VersionGate::Unknown : VersionGate::QueryFailed;
    if (rows->isEmpty())
        return VersionGate::Unknown;
    const auto minimum = rows->first().getField<qint64>(QStringLiteral("integer"));
    if (!minimum)
        return VersionGate::Unknown;
    return *minimum > kBuiltInAppVersion ? VersionGate::TooLow : VersionGate::Allowed;
}
