-- Moving a contact between books is removing it from one and adding it to the
-- other: moving into a book of another owner needs the add right there, moving
-- out of a shared book needs the remove right on it (the edit right on both is
-- what the update policy already asks). A shared account still never carries a
-- contact off into a book of another owner. Direct database sessions and the
-- service role are not guarded.
create or replace function private.guard_contact_move() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
    v_old_owner uuid;
    v_new_owner uuid;
begin
    if new.book_id is not distinct from old.book_id
       or auth.uid() is null
       or auth.role() is not distinct from 'service_role' then
        return new;
    end if;
    v_old_owner := private.book_owner(old.book_id);
    v_new_owner := private.book_owner(new.book_id);
    if v_old_owner is distinct from auth.uid() and v_new_owner is distinct from v_old_owner then
        raise exception 'A contact cannot be moved into a book of another owner'
            using errcode = '42501';
    end if;
    if v_new_owner is distinct from auth.uid() and not coalesce(private.shared_right(new.book_id, 'add'), false) then
        raise exception 'Moving a contact into this book needs the right to add contacts'
            using errcode = '42501';
    end if;
    if v_old_owner is distinct from auth.uid() and not coalesce(private.shared_right(old.book_id, 'remove'), false) then
        raise exception 'Moving a contact out of this book needs the right to remove contacts'
            using errcode = '42501';
    end if;
    return new;
end
$$;
