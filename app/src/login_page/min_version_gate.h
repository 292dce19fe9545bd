#pragma once

#include "backend/supabase/database/tables/settings.h"

#include <supabase/result.h>

#include <QList>

// The version number of this build, checked against the backend's "MIN_VERSION".
inline constexpr qint64 kBuiltInAppVersion = 5;

enum class VersionGate {
    Allowed,      // the minimum is at most this build's version
    TooLow,       // the minimum is above it: refuse with the version dialog
    Unknown,      // no "MIN_VERSION" row, or no number in it: refuse the same way
    QueryFailed,  // the backend did not answer the query: stop, nothing shown
};

// What the answer of the "MIN_VERSION" query means for a sign-in. A missing
// row or value refuses: a build that cannot prove it is new enough does not sign
// in (the "integer" column is declared non-null, so a row without a number comes
// back from the table layer as a decoding error).
VersionGate minVersionGate(const supabase::Result<QList<SettingsRow>> &rows);
