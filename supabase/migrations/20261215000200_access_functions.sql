-- Helpers behind the row-level security rules, book passwords and account look-up.
--
-- The schema "private" is not exposed through the REST interface; its tables are
-- readable by no client role. The helpers run as their owner (security definer)
-- so that the policies can ask "which books may the caller see" once per
-- statement instead of once per row.

create schema if not exists private;
revoke all on schema private from public;
grant usage on schema private to authenticated, service_role;

-- Salted hashes of book passwords (pgcrypto bcrypt). The key to book is deferred
-- so that the hash can be written while the book row itself is being inserted.
create table private.book_secret (
    book_id bigint primary key
        references public.book (id) on delete cascade deferrable initially deferred,
    hash    text not null
);

-- Books whose password an account entered in one sign-in session.
create table private.book_unlock (
    book_id    bigint not null references public.book (id) on delete cascade,
    user_id    uuid not null references public."user" (id) on delete cascade,
    session_id text not null,
    unlocked_at timestamptz not null default now(),
    primary key (book_id, user_id, session_id)
);

revoke all on all tables in schema private from public, anon, authenticated;

-- The text clients read in "password" while a book has a password. It is not a
-- secret: it only says "set". Writing it back keeps the stored password.
create function private.book_password_marker() returns text
language sql immutable as $$ select '••••••••'::text $$;

-- Domain of the caller's confirmed e-mail address, lower case; null when the
-- caller has no confirmed address or the address has no "@".
create function private.my_domain() returns text
language sql stable security definer set search_path = '' as $$
    select nullif(lower(substring(u.email from '@([^@]*)$')), '')
    from auth.users u
    where u.id = auth.uid() and u.email_confirmed_at is not null
$$;

create function private.my_session_id() returns text
language sql stable as $$
    select nullif(auth.jwt() ->> 'session_id', '')
$$;

-- replaced by 20261216000810_read_rule_helpers_once_per_call.sql
create function private.owned_book_ids() returns setof bigint
language sql stable security definer set search_path = '' as $$
    select b.id from public.book b where b.user_id = auth.uid()
$$;

-- Books of other accounts shared with the caller, by name (a "book_share" row)
-- or by the caller's e-mail domain. Only books still marked shared count.
-- replaced by 20261216000810_read_rule_helpers_once_per_call.sql
create function private.shared_book_ids() returns setof bigint
language sql stable security definer set search_path = '' as $$
    select b.id
    from public.book b
    where b.shared
      and b.user_id <> auth.uid()
      and (exists (select 1 from public.book_share s where s.book_id = b.id and s.user_id = auth.uid())
           or (b.share_user_domain is not null
               and lower(b.share_user_domain) = private.my_domain()))
$$;

create function private.book_is_protected(p_book_id bigint) returns boolean
language sql stable security definer set search_path = '' as $$
    select exists (select 1 from private.book_secret s where s.book_id = p_book_id)
        or exists (select 1 from public.book b
                   where b.id = p_book_id and coalesce(b.password, '') <> ''
                     and b.password <> private.book_password_marker())
$$;

-- Shared books whose contacts the caller may see now: unprotected ones, and
-- protected ones unlocked in the caller's current sign-in session.
-- replaced by 20261216000810_read_rule_helpers_once_per_call.sql
create function private.unlocked_shared_book_ids() returns setof bigint
language sql stable security definer set search_path = '' as $$
    select id from private.shared_book_ids() as id
    where not private.book_is_protected(id)
       or exists (select 1 from private.book_unlock u
                  where u.book_id = id and u.user_id = auth.uid()
                    and u.session_id = private.my_session_id())
$$;

-- The caller's right ('add', 'edit' or 'remove') on contacts of a shared book.
-- A named share's rights win over the book's domain rights.
create function private.shared_right(p_book_id bigint, p_right text) returns boolean
language sql stable security definer set search_path = '' as $$
    select case
        when not exists (select 1 from private.unlocked_shared_book_ids() id where id = p_book_id) then false
        when exists (select 1 from public.book_share s where s.book_id = p_book_id and s.user_id = auth.uid()) then
            (select case p_right when 'add' then s.contact_add
                                 when 'edit' then s.contact_edit
                                 when 'remove' then s.contact_remove else false end
             from public.book_share s where s.book_id = p_book_id and s.user_id = auth.uid())
        else
            (select case p_right when 'add' then b.share_contact_add
                                 when 'edit' then b.share_contact_edit
                                 when 'remove' then b.share_contact_remove else false end
             from public.book b where b.id = p_book_id)
    end
$$;

create function private.book_owner(p_book_id bigint) returns uuid
language sql stable security definer set search_path = '' as $$
    select b.user_id from public.book b where b.id = p_book_id
$$;

-- E-mail of an account, for the owner listing the accounts a book is shared
-- with and for the shared account itself; null for anyone else.
create function private.share_email(p_book_id bigint, p_user_id uuid) returns text
language sql stable security definer set search_path = '' as $$
    select u.email from public."user" u
    where u.id = p_user_id
      and (p_user_id = auth.uid() or private.book_owner(p_book_id) = auth.uid())
$$;

revoke all on all functions in schema private from public, anon;
grant execute on all functions in schema private to authenticated, service_role;

-- A new auth user gets its "user" row; a changed address follows.
create function private.handle_auth_user() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
    if tg_op = 'INSERT' then
        insert into public."user" (id, email, connection_url_prefix)
        values (new.id, new.email, '')
        on conflict (id) do nothing;
    elsif new.email is distinct from old.email then
        update public."user" set email = new.email where id = new.id;
    end if;
    return new;
end
$$;

create trigger on_auth_user_created
    after insert or update of email on auth.users
    for each row execute function private.handle_auth_user();

-- Any plain text written to "book"."password" is replaced by the marker and its
-- bcrypt hash kept in private.book_secret; the marker keeps the stored password,
-- "" or null removes it.
-- replaced by 20261216000110_client_chosen_keys.sql
create function private.protect_book_password() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
    if tg_op = 'UPDATE' and new.password is not distinct from old.password then
        return new;
    end if;
    if new.password is null or new.password = '' then
        delete from private.book_secret where book_id = new.id;
    elsif new.password = private.book_password_marker() then
        if not exists (select 1 from private.book_secret where book_id = new.id) then
            -- Nothing stored to keep: the book has no password.
            new.password := '';
        end if;
    else
        insert into private.book_secret (book_id, hash)
        values (new.id, extensions.crypt(new.password, extensions.gen_salt('bf', 10)))
        on conflict (book_id) do update set hash = excluded.hash;
        delete from private.book_unlock where book_id = new.id;
        new.password := private.book_password_marker();
    end if;
    return new;
end
$$;

create trigger book_protect_password
    before insert or update of password on public.book
    for each row execute function private.protect_book_password();

-- Removal rules for books and groups. They guard direct removals only; the
-- removal of a whole account cascades through them.
create function private.guard_book_delete() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
    if pg_trigger_depth() > 1 then
        return old;
    end if;
    if old."default" then
        raise exception 'The default book cannot be removed'
            using errcode = 'P0001', hint = 'Make another book the default first.';
    end if;
    if exists (select 1 from public.contact c where c.book_id = old.id) then
        raise exception 'The book still has contacts'
            using errcode = '23503', detail = format('Key (id)=(%s) is still referenced from table "contact".', old.id);
    end if;
    if exists (select 1 from public."group" g where g.book_id = old.id) then
        raise exception 'The book still has groups'
            using errcode = '23503', detail = format('Key (id)=(%s) is still referenced from table "group".', old.id);
    end if;
    return old;
end
$$;

create trigger book_guard_delete
    before delete on public.book
    for each row execute function private.guard_book_delete();

create function private.guard_group_delete() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
    if pg_trigger_depth() > 1 then
        return old;
    end if;
    if exists (select 1 from public.contact c where c.group_id = old.id) then
        raise exception 'The group still has contacts'
            using errcode = '23503', detail = format('Key (id)=(%s) is still referenced from table "contact".', old.id);
    end if;
    return old;
end
$$;

create trigger group_guard_delete
    before delete on public."group"
    for each row execute function private.guard_group_delete();

-- An account the book is shared with may edit contacts but not carry them off
-- into a book of another owner.
-- replaced by 20261216000120_contact_move_rights.sql
create function private.guard_contact_move() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
    if new.book_id is distinct from old.book_id
       and private.book_owner(old.book_id) is distinct from auth.uid()
       and private.book_owner(new.book_id) is distinct from private.book_owner(old.book_id)
       and auth.role() is distinct from 'service_role' then
        raise exception 'A contact cannot be moved into a book of another owner'
            using errcode = '42501';
    end if;
    return new;
end
$$;

create trigger contact_guard_move
    before update of book_id on public.contact
    for each row execute function private.guard_contact_move();

-- Public functions callable by signed-in accounts.

-- Checks a book password for an account that may see the book. A correct
-- password unlocks the book's contacts for the caller's current sign-in session.
-- Also accepts a legacy value stored as typed.
create function public.verify_book_password(book_id bigint, password text) returns boolean
language plpgsql volatile security definer set search_path = '' as $$
declare
    v_stored text;
    v_hash   text;
    v_ok     boolean;
    v_session text := private.my_session_id();
begin
    if auth.uid() is null then
        return false;
    end if;
    if not exists (select 1 from private.owned_book_ids() id where id = verify_book_password.book_id)
       and not exists (select 1 from private.shared_book_ids() id where id = verify_book_password.book_id) then
        return false;
    end if;
    select b.password into v_stored from public.book b where b.id = verify_book_password.book_id;
    select s.hash into v_hash from private.book_secret s where s.book_id = verify_book_password.book_id;
    if v_hash is not null then
        v_ok := extensions.crypt(coalesce(verify_book_password.password, ''), v_hash) = v_hash;
    elsif coalesce(v_stored, '') = '' then
        v_ok := true;
    else
        v_ok := v_stored <> private.book_password_marker() and v_stored = verify_book_password.password;
    end if;
    if v_ok and v_session is not null then
        insert into private.book_unlock (book_id, user_id, session_id)
        values (verify_book_password.book_id, auth.uid(), v_session)
        on conflict do nothing;
    end if;
    return v_ok;
end
$$;

-- The id of the account with this e-mail address (exact, case-insensitive), for
-- sharing a book with it; null when there is none or the caller is signed out.
create function public.account_id_by_email(email text) returns uuid
language sql stable security definer set search_path = '' as $$
    select u.id from public."user" u
    where auth.uid() is not null
      and lower(u.email) = lower(account_id_by_email.email)
    limit 1
$$;

revoke all on function public.verify_book_password(bigint, text) from public, anon;
revoke all on function public.account_id_by_email(text) from public, anon;
grant execute on function public.verify_book_password(bigint, text) to authenticated, service_role;
grant execute on function public.account_id_by_email(text) to authenticated, service_role;
