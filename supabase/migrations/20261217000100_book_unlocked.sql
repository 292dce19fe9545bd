-- Whether the caller may see the contacts of a book now: its own books, shared
-- books without a password, and protected shared books whose password was
-- entered in this sign-in session since it was last set (a new password drops
-- the unlocks). A client that counts a book as unlocked asks this when it opens
-- the book, so that a dropped unlock is asked for again instead of showing an
-- empty list. A book the caller cannot see is never unlocked.
create function public.book_unlocked(book_id bigint) returns boolean
language sql stable security invoker set search_path = '' as $$
    select exists (select 1 from private.owned_book_ids() id where id = book_unlocked.book_id)
        or exists (select 1 from private.unlocked_shared_book_ids() id where id = book_unlocked.book_id)
$$;

revoke all on function public.book_unlocked(bigint) from public, anon;
grant execute on function public.book_unlocked(bigint) to authenticated, service_role;
