-- Shares of a book with its own owner: removed by the migration, refused since.
-- Runs in one transaction that is rolled back; the accounts have ids and a
-- domain of their own.
\set ON_ERROR_STOP 1
begin;

create temp table actors (name text primary key, id uuid not null default gen_random_uuid()) on commit drop;
insert into actors (name) values ('owner'), ('other');
insert into auth.users (id, email, email_confirmed_at)
select id, name || '-' || replace(id::text, '-', '') || '@share-owner.test', now() from actors;
create temp table ids (name text primary key, id bigint) on commit drop;
with b as (insert into public.book (user_id, name, shared)
           select id, 'book', true from actors where name = 'owner' returning id)
insert into ids select 'book', id from b;

do $test$
declare
    v_owner uuid := (select id from actors where name = 'owner');
    v_other uuid := (select id from actors where name = 'other');
    v_book  bigint := (select id from ids where name = 'book');
    v_state text;
begin
    perform set_config('request.jwt.claims',
                       json_build_object('sub', v_owner, 'role', 'authenticated')::text, true);
    perform set_config('role', 'authenticated', true);

    insert into public.book_share (book_id, user_id) values (v_book, v_other);

    v_state := null;
    begin
        insert into public.book_share (book_id, user_id) values (v_book, v_owner);
    exception when others then v_state := sqlstate;
    end;
    if v_state is distinct from '23514' then
        raise exception 'a share with the owner: expected 23514, got %', coalesce(v_state, 'no error');
    end if;

    v_state := null;
    begin
        update public.book_share set user_id = v_owner where book_id = v_book and user_id = v_other;
    exception when others then v_state := sqlstate;
    end;
    if v_state is distinct from '23514' then
        raise exception 'a share moved to the owner: expected 23514, got %', coalesce(v_state, 'no error');
    end if;

    update public.book_share set contact_add = true where book_id = v_book and user_id = v_other;
    if not found then
        raise exception 'the rights of a share with another account could not be changed';
    end if;
    perform set_config('role', 'none', true);

    -- A row an older version stored, and the migration's clean-up of it.
    -- The replication role skips the guard for this write without locking the table.
    perform set_config('session_replication_role', 'replica', true);
    insert into public.book_share (book_id, user_id) values (v_book, v_owner);
    perform set_config('session_replication_role', 'origin', true);
    delete from public.book_share s using public.book b where b.id = s.book_id and b.user_id = s.user_id;
    if exists (select 1 from public.book_share where book_id = v_book and user_id = v_owner) then
        raise exception 'the share with the owner was not removed';
    end if;
    if not exists (select 1 from public.book_share where book_id = v_book and user_id = v_other) then
        raise exception 'the clean-up removed a share with another account';
    end if;
    raise notice 'shares with the owner are refused';
end
$test$;

rollback;
