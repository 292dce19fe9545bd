-- Clients never choose the key of a row they write. An insert that names the
-- "id" of another account's book ran the password trigger for that book before
-- the row was thrown away (ON CONFLICT DO NOTHING), and a chosen id ahead of the
-- sequence makes a later insert of any account fail. The API roles keep every
-- other column; the service role keeps all of them.
--
-- A column added to one of these tables later needs its own grant to be
-- writable by signed-in accounts.
do $grants$
declare
    t    text;
    cols text;
begin
    foreach t in array array['book', 'group', 'contact', 'tag', 'session'] loop
        select string_agg(quote_ident(a.attname), ', ' order by a.attnum) into cols
        from pg_attribute a
        where a.attrelid = format('public.%I', t)::regclass
          and a.attnum > 0 and not a.attisdropped and a.attname <> 'id';
        execute format('revoke insert, update on public.%I from authenticated', t);
        execute format('grant insert (%s) on public.%I to authenticated', cols, t);
        -- The history is written once and never changed.
        if t <> 'session' then
            execute format('grant update (%s) on public.%I to authenticated', cols, t);
        end if;
    end loop;
end
$grants$;

-- The password trigger touches the stored secret and the unlocks only for the
-- book the row really is. An insert whose id already has a book (a conflict
-- that is ignored, turned into an update or refused) leaves them alone: the
-- update, if any, runs this trigger again with the stored row.
create or replace function private.protect_book_password() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
    if tg_op = 'UPDATE' and new.password is not distinct from old.password then
        return new;
    end if;
    if tg_op = 'INSERT' and exists (select 1 from public.book b where b.id = new.id) then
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
