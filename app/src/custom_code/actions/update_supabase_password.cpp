/*
 * Changes the signed-in user's password through the shared client and reports whether the service
 * returned a non-empty user.
 */
#include "custom_code/actions/update_supabase_password.h"

#include "backend/supabase/supa_tessaro.h"

QCoro::Task<supabase::Result<bool>> updateSupabasePassword(QString newPassword)
{
    auto r = co_await SupaTessaro::client().auth()->updatePassword(newPassword);
    if (!r)
        co_return r.error();
    co_return !r->isEmpty();
}
