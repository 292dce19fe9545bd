// Compiles every table header once, so a broken column list fails the build
// of the backend library rather than of the first screen that uses it.
#include "backend/supabase/database/database.h"

template class SupabaseTable<BookRow>;
template class SupabaseTable<BookListViewRow>;
template class SupabaseTable<BookShareRow>;
template class SupabaseTable<BookShareListViewRow>;
template class SupabaseTable<ContactRow>;
template class SupabaseTable<ContactListViewRow>;
template class SupabaseTable<GroupRow>;
template class SupabaseTable<GroupListViewRow>;
template class SupabaseTable<SessionRow>;
template class SupabaseTable<SessionListViewRow>;
template class SupabaseTable<SettingsRow>;
template class SupabaseTable<TagRow>;
template class SupabaseTable<TagContactRow>;
template class SupabaseTable<TagContactListViewRow>;
template class SupabaseTable<UserRow>;
