#pragma once

#include <supabase/result.h>

#include <QString>

#include <qcoro/qcorotask.h>

// Sets the signed-in user's password. true when the service returned the updated
// user; a failure (nobody signed in, a refused password, no answer) is the error.
QCoro::Task<supabase::Result<bool>> updateSupabasePassword(QString newPassword);
