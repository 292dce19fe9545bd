-- A book is never shared with its owner: the owner has every right already, so
-- such a share grants nothing, and the list of the book's accounts would show the
-- owner among them. Rows of that kind are removed, and new ones refused.

delete from public.book_share s
using public.book b
where b.id = s.book_id and b.user_id = s.user_id;

create function private.guard_book_share_owner() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
    if new.user_id = private.book_owner(new.book_id) then
        raise exception 'A book cannot be shared with its owner'
            using errcode = '23514', hint = 'Share the book with another account.';
    end if;
    return new;
end
$$;

revoke all on function private.guard_book_share_owner() from public, anon;
grant execute on function private.guard_book_share_owner() to authenticated, service_role;

create trigger book_share_guard_owner
    before insert or update of book_id, user_id on public.book_share
    for each row execute function private.guard_book_share_owner();
