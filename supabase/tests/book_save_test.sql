-- Saving a book through save_book: the default flag, the named shares, the
-- password and whose books may be written. Runs in one transaction that is
-- rolled back; the accounts have ids and a domain of their own, so the file can
-- run beside the other tests.
--
-- Each case runs one statement that yields one value and compares it with the
-- expected text, or with "error <SQLSTATE>". A case marked keep leaves its
-- changes for the cases after it.
\set ON_ERROR_STOP 1
begin;

create temp table actors (actor text primary key, uid uuid not null default gen_random_uuid()) on commit drop;
insert into actors (actor) values ('a'), ('b');
create temp table ids (name text primary key, id bigint) on commit drop;
grant all on ids to authenticated, anon;

insert into auth.users (id, email, email_confirmed_at)
select uid, actor || '-' || replace(uid::text, '-', '') || '@save-book.test', now() from actors;

with b as (
    insert into public.book (user_id, name, "default", shared, password)
    select a.uid, x.name, x.is_default, x.shared, x.password
    from actors a
    join (values ('a', 'first', true, false, null), ('a', 'second', false, false, null),
                 ('a', 'named', false, true, null), ('a', 'locked', false, true, 'secret'),
                 ('b', 'bob own', true, false, null))
         as x(actor, name, is_default, shared, password) on x.actor = a.actor
    returning id, name)
insert into ids select 'book ' || name, id from b;
insert into public.book_share (book_id, user_id)
select i.id, (select uid from actors where actor = 'b') from ids i where i.name in ('book named', 'book locked');

insert into public.contact (cid, alias, book_id) select 1, 'behind the password', id from ids where name = 'book locked';

-- A book whose password was stored as typed by an older version.
-- Triggers are skipped for this one write by the replication role rather than
-- disabled on the table, which would lock the table against every other test.
set local session_replication_role = replica;
with b as (insert into public.book (user_id, name, shared, password)
           select uid, 'legacy', true, 'plain' from actors where actor = 'a' returning id)
insert into ids select 'book legacy', id from b;
set local session_replication_role = origin;

create temp table cases (
    n        serial,
    title    text,
    actor    text,      -- a, b or anon
    setup    text,      -- run first, as the actor, when given
    stmt     text,      -- yields one value; :name is replaced by the fixture id
    expected text,
    keep     boolean default false
) on commit drop;

insert into cases (title, actor, setup, stmt, expected) values
-- the default flag
('a new default book takes the flag from the old one', 'a', $$select save_book(null, '{"name": "third", "default": true, "password": ""}')$$,
 $$select string_agg(name, ',') from book where "default" and user_id = auth.uid()$$, 'third'),
('... and the other columns take their defaults', 'a', $$select save_book(null, '{"name": "third", "default": true}')$$,
 $$select format('%s %s %s %s', shared, active, share_contact_add, coalesce(password, 'null')) from book where name = 'third'$$, 'f t f null'),
('a new book without the flag leaves the default where it was', 'a', $$select save_book(null, '{"name": "fourth"}')$$,
 $$select string_agg(name, ',') from book where "default" and user_id = auth.uid()$$, 'first'),
('a new book on a name taken by another own book', 'a', null, $$select save_book(null, '{"name": "second", "default": true}')$$, 'error 23505'),
('a book renamed onto a taken name', 'a', null, $$select save_book(:book second, '{"name": "first", "default": true}')$$, 'error 23505'),
('the same name for another account', 'b', null, $$select save_book(null, '{"name": "second"}') > 0$$, 'true'),
('an existing book made the default', 'a', $$select save_book(:book second, '{"default": true}')$$,
 $$select string_agg(name, ',') from book where "default" and user_id = auth.uid()$$, 'second'),
('the default book keeps its flag when saved without it', 'a', $$select save_book(:book first, '{"name": "first again", "default": false}')$$,
 $$select string_agg(name, ',') from book where "default" and user_id = auth.uid()$$, 'first again'),
('another book saved without the flag touches no other book', 'a', $$select save_book(:book second, '{"default": false, "description": "d"}')$$,
 $$select string_agg(name || ':' || coalesce(description, '-'), ',' order by name) from book where user_id = auth.uid() and ("default" or name = 'second')$$, 'first:-,second:d'),
('columns left out are kept', 'a', $$select save_book(:book named, '{"description": "only this"}')$$,
 $$select format('%s %s %s', name, shared, description) from book where id = :book named$$, 'named t only this'),
('the id of the saved book is returned', 'a', null, $$select save_book(:book named, '{}') = :book named$$, 'true'),
-- named shares
('Shared on keeps the named shares', 'a', $$select save_book(:book named, '{"shared": true, "name": "named"}')$$,
 $$select count(*) from book_share where book_id = :book named$$, '1'),
('Shared off removes them in the same save', 'a', $$select save_book(:book named, '{"shared": false}')$$,
 $$select count(*) from book_share where book_id = :book named$$, '0'),
('a save refused for its name removes nothing', 'a', null, $$select save_book(:book named, '{"shared": false, "name": "first"}')$$, 'error 23505'),
-- passwords
('a password left out is kept', 'a', $$select save_book(:book locked, '{"name": "locked"}')$$,
 $$select verify_book_password(:book locked, 'secret')$$, 'true'),
('the marker written back keeps it', 'a', $$select save_book(:book locked, '{"password": "••••••••"}')$$,
 $$select verify_book_password(:book locked, 'secret')$$, 'true'),
('a new password replaces it', 'a', $$select save_book(:book locked, '{"password": "other"}')$$,
 $$select format('%s %s', verify_book_password(:book locked, 'other'), verify_book_password(:book locked, 'secret'))$$, 't f'),
('clients read only the marker', 'a', $$select save_book(:book locked, '{"password": "other"}')$$,
 $$select password from book where id = :book locked$$, '••••••••'),
('an empty password removes it: clients read ""', 'a', $$select save_book(:book locked, '{"password": ""}')$$,
 $$select '[' || password || ']' from book where id = :book locked$$, '[]'),
('a new book with a password', 'a', $$select save_book(null, '{"name": "new locked", "shared": true, "password": "pw"}')$$,
 $$select verify_book_password(id, 'pw') from book where name = 'new locked'$$, 'true'),
('a book of another account', 'b', null, $$select save_book(:book second, '{"name": "taken over"}')$$, 'error P0002'),
('a book of another account made the default', 'b', null, $$select save_book(:book first, '{"default": true}')$$, 'error P0002'),
('a book that does not exist', 'a', null, $$select save_book(-1, '{"name": "x"}')$$, 'error P0002'),
('fields that are not an object', 'a', null, $$select save_book(null, '[1]')$$, 'error 22023'),
('signed-out callers cannot save', 'anon', null, $$select save_book(null, '{"name": "x"}')$$, 'error 42501'),
('nor hash legacy passwords', 'a', null, $$select private.hash_legacy_book_passwords()$$, 'error 42501');

-- A shared account that unlocked the book must unlock it again after a new password.
insert into cases (title, actor, setup, stmt, expected, keep) values
('the shared account unlocks the book', 'b', null, $$select verify_book_password(:book locked, 'secret')$$, 'true', true),
('... and sees its contacts', 'b', null, $$select count(*) from contact where book_id = :book locked$$, '1', false),
('a new password is set', 'a', null, $$select save_book(:book locked, '{"password": "changed"}') = :book locked$$, 'true', true),
('the shared account sees them no more', 'b', null, $$select count(*) from contact where book_id = :book locked$$, '0', false),
('... until it enters the new one', 'b', $$select verify_book_password(:book locked, 'changed')$$,
 $$select count(*) from contact where book_id = :book locked$$, '1', false);

\ir case_runner.sql

-- Legacy passwords, as the migration hashes them.
do $legacy$
declare
    v_book bigint := (select id from ids where name = 'book legacy');
    v_changed integer;
begin
    v_changed := private.hash_legacy_book_passwords();
    if v_changed < 1 then
        raise exception 'the legacy password was not hashed';
    end if;
    if (select password from public.book where id = v_book) is distinct from private.book_password_marker() then
        raise exception 'the legacy password is still stored as typed';
    end if;
    if (select extensions.crypt('plain', hash) = hash from private.book_secret where book_id = v_book) is not true then
        raise exception 'the hash does not check the legacy password';
    end if;
    if private.hash_legacy_book_passwords() <> 0 then
        raise exception 'a second run changed books again';
    end if;
    raise notice 'legacy passwords are hashed';
end
$legacy$;

rollback;
