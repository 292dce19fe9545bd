#pragma once

#include "backend/supabase/database/tables/user.h"

#include <supabase/result.h>

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

// Reads the "user" row of the account just signed in and copies its connection
// prefix into the application state. Without a row, or when the read failed,
// the prefix set before stays; the answer tells which.
QCoro::Task<supabase::Result<QList<UserRow>>> copySignedInPrefix();

// What the user is told when the "user" row of the account just signed in could
// not be read: the connection prefix then stays the one set before, perhaps by
// another account on this computer, until it is checked in the settings.
QString signedInPrefixNotReadText();
