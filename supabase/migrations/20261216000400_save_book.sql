-- Saving a book is one transaction: the book row, the default flag moving to it
-- from the owner's other books, and (with sharing off) the removal of its named
-- shares. A save that fails anywhere changes nothing, so the owner never ends
-- up without a default book because the second of two writes was refused.

-- book_id: the book to change, or null to add a new one. fields: the columns to
-- write ("name", "description", "password", "default", "shared", "active",
-- "share_user_domain", "share_contact_add", "share_contact_edit",
-- "share_contact_remove"); a change leaves a column out of fields to keep it,
-- so a password the user did not touch never travels. An added book takes the
-- table's defaults for the columns left out.
--
-- The current default book keeps its flag until another book takes it.
-- Runs with the caller's rights: only the caller's own books are written.
-- Errors: P0002 when book_id names no book of the caller; 23505 for a name the
-- caller's other books already carry (constraint book_user_name_key).
create function public.save_book(book_id bigint, fields jsonb) returns bigint
language plpgsql volatile security invoker set search_path = '' as $$
#variable_conflict use_column
declare
    v_uid         uuid := auth.uid();
    v_id          bigint;
    v_was_default boolean := false;
    v_default     boolean;
    v_shared      boolean;
begin
    if v_uid is null then
        raise exception 'Not signed in' using errcode = '42501';
    end if;
    if jsonb_typeof(save_book.fields) is distinct from 'object' then
        raise exception 'fields must be an object' using errcode = '22023';
    end if;

    if save_book.book_id is not null then
        select b."default" into v_was_default
        from public.book b
        where b.id = save_book.book_id and b.user_id = v_uid
        for update;
        if not found then
            raise exception 'The book was not found' using errcode = 'P0002';
        end if;
    end if;

    v_default := coalesce((save_book.fields ->> 'default')::boolean, false) or v_was_default;
    if v_default then
        -- Every book of the owner, locked, so that two saves that each make a
        -- different book the default run one after the other.
        perform 1 from public.book b where b.user_id = v_uid for update;
        update public.book b set "default" = false
        where b.user_id = v_uid and b."default" and b.id is distinct from save_book.book_id;
    end if;

    if save_book.book_id is null then
        insert into public.book (user_id, name, description, password, "default", shared, active,
                                 share_user_domain, share_contact_add, share_contact_edit, share_contact_remove)
        values (v_uid,
                save_book.fields ->> 'name',
                save_book.fields ->> 'description',
                save_book.fields ->> 'password',
                v_default,
                coalesce((save_book.fields ->> 'shared')::boolean, false),
                coalesce((save_book.fields ->> 'active')::boolean, true),
                save_book.fields ->> 'share_user_domain',
                coalesce((save_book.fields ->> 'share_contact_add')::boolean, false),
                coalesce((save_book.fields ->> 'share_contact_edit')::boolean, false),
                coalesce((save_book.fields ->> 'share_contact_remove')::boolean, false))
        returning id, shared into v_id, v_shared;
    else
        update public.book b set
            name = case when save_book.fields ? 'name' then save_book.fields ->> 'name' else b.name end,
            description = case when save_book.fields ? 'description'
                               then save_book.fields ->> 'description' else b.description end,
            password = case when save_book.fields ? 'password'
                            then save_book.fields ->> 'password' else b.password end,
            "default" = v_default,
            shared = coalesce((save_book.fields ->> 'shared')::boolean, b.shared),
            active = coalesce((save_book.fields ->> 'active')::boolean, b.active),
            share_user_domain = case when save_book.fields ? 'share_user_domain'
                                     then save_book.fields ->> 'share_user_domain' else b.share_user_domain end,
            share_contact_add = coalesce((save_book.fields ->> 'share_contact_add')::boolean, b.share_contact_add),
            share_contact_edit = coalesce((save_book.fields ->> 'share_contact_edit')::boolean, b.share_contact_edit),
            share_contact_remove = coalesce((save_book.fields ->> 'share_contact_remove')::boolean,
                                            b.share_contact_remove)
        where b.id = save_book.book_id and b.user_id = v_uid
        returning b.id, b.shared into v_id, v_shared;
        if v_id is null then
            raise exception 'The book was not found' using errcode = 'P0002';
        end if;
    end if;

    -- A book that is not shared is shared with no named account either.
    if not v_shared then
        delete from public.book_share s where s.book_id = v_id;
    end if;
    return v_id;
end
$$;

revoke all on function public.save_book(bigint, jsonb) from public, anon;
grant execute on function public.save_book(bigint, jsonb) to authenticated, service_role;

-- Passwords stored as typed by versions before hashing: keep their hash, and
-- show clients only the marker from now on. The hash goes in first, so that the
-- password trigger takes the marker as "keep the stored password". Returns how
-- many books it changed; running it again changes nothing.
create function private.hash_legacy_book_passwords() returns integer
language plpgsql volatile security definer set search_path = '' as $$
declare
    v_count integer;
begin
    insert into private.book_secret (book_id, hash)
    select b.id, extensions.crypt(b.password, extensions.gen_salt('bf', 10))
    from public.book b
    where coalesce(b.password, '') <> ''
      and b.password <> private.book_password_marker()
      and not exists (select 1 from private.book_secret s where s.book_id = b.id);

    update public.book b set password = private.book_password_marker()
    where coalesce(b.password, '') <> ''
      and b.password <> private.book_password_marker();
    get diagnostics v_count = row_count;
    return v_count;
end
$$;

revoke all on function private.hash_legacy_book_passwords() from public, anon, authenticated;

select private.hash_legacy_book_passwords();
