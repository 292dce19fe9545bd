#pragma once

#include "backend/supabase/database/tables/user.h"

#include <supabase/auth_client.h>
#include <supabase/result.h>

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

class QObject;

// Reads the "user" row of the account signed in and copies its connection
// prefix into the application state. Without a row, or when the read failed,
// the prefix set before stays; the answer tells which.
QCoro::Task<supabase::Result<QList<UserRow>>> copySignedInPrefix();

// Makes the prefix of an account's row (read for uid) the application's, so
// that Connect opens what the account's settings show; only while that account
// is still the one signed in, and not without a row.
void adoptAccountPrefix(const QString &uid, const QList<UserRow> &rows);

// Whether the client's session is one this run restored from the store (perhaps
// renewed since) rather than one it signed in.
bool sessionRestored(const supabase::AuthClient &auth);

// At start-up with a restored session: the prefix may have been changed on
// another computer since this one stored it, so it is copied again as a sign-in
// does, in the background. A read that failed while the account is still signed
// in says so (signedInPrefixNotReadText); owner bounds the run.
void copyRestoredPrefix(QObject *owner);

// What the user is told when the "user" row of the account just signed in could
// not be read: the connection prefix then stays the one set before, perhaps by
// another account on this computer, until it is checked in the settings.
QString signedInPrefixNotReadText();
