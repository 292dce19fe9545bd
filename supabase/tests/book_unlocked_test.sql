-- Whether an unlock of a protected shared book still holds for a sign-in
-- session: after the right password, not in another session, no longer after
-- the owner sets a new password, again after the new one. Runs in one
-- transaction that is rolled back.
\set ON_ERROR_STOP 1
begin;

create temp table actors (actor text primary key, uid uuid) on commit drop;
insert into actors values
    ('a', '00000000-0000-0000-0000-0000000001a1'),
    ('b', '00000000-0000-0000-0000-0000000001b1'),
    ('c', '00000000-0000-0000-0000-0000000001c1');
insert into auth.users (id, email, email_confirmed_at) values
    ('00000000-0000-0000-0000-0000000001a1', 'owner@unlock-held.test', now()),
    ('00000000-0000-0000-0000-0000000001b1', 'viewer@unlock-held.test', now()),
    ('00000000-0000-0000-0000-0000000001c1', 'stranger@unlock-other.test', now());

create temp table ids (name text primary key, id bigint) on commit drop;
grant all on ids to authenticated, anon;

with b as (
    insert into public.book (user_id, name, shared, password) values
    ('00000000-0000-0000-0000-0000000001a1', 'protected', true, 'first'),
    ('00000000-0000-0000-0000-0000000001a1', 'open', true, ''),
    ('00000000-0000-0000-0000-0000000001a1', 'private', false, 'first')
    returning id, name)
insert into ids select 'book ' || name, id from b;

insert into public.book_share (book_id, user_id)
select id, '00000000-0000-0000-0000-0000000001b1' from ids where name in ('book protected', 'book open');

insert into public.contact (cid, alias, book_id) select 1, 'pc', id from ids where name = 'book protected';

create temp table cases (
    n        serial,
    title    text,
    actor    text,
    session  text,
    stmt     text,
    expected text,
    keep     boolean
) on commit drop;

insert into cases (title, actor, session, stmt, expected, keep) values
('locked before the password', 'b', 's1', $$select book_unlocked(:book protected)$$, 'false', false),
('the right password unlocks', 'b', 's1', $$select verify_book_password(:book protected, 'first')$$, 'true', true),
('the unlock holds in its session', 'b', 's1', $$select book_unlocked(:book protected)$$, 'true', false),
('not in another sign-in', 'b', 's2', $$select book_unlocked(:book protected)$$, 'false', false),
('the marker written back keeps it', 'a', 's1', $$with x as (update book set password = '••••••••' where id = :book protected returning 1) select count(*) from x$$, '1', true),
('still unlocked after the marker', 'b', 's1', $$select book_unlocked(:book protected)$$, 'true', false),
('the owner sets a new password', 'a', 's1', $$with x as (update book set password = 'second' where id = :book protected returning 1) select count(*) from x$$, '1', true),
('the unlock is lost', 'b', 's1', $$select book_unlocked(:book protected)$$, 'false', false),
('and so are the contacts', 'b', 's1', $$select count(*) from contact where book_id = :book protected$$, '0', false),
('the old password no longer opens it', 'b', 's1', $$select verify_book_password(:book protected, 'first')$$, 'false', false),
('the new one does', 'b', 's1', $$select verify_book_password(:book protected, 'second')$$, 'true', true),
('unlocked again', 'b', 's1', $$select book_unlocked(:book protected)$$, 'true', false),
('a shared book without a password is open', 'b', 's1', $$select book_unlocked(:book open)$$, 'true', false),
('the owner''s own book is open to the owner', 'a', 's9', $$select book_unlocked(:book private)$$, 'true', false),
('a book not shared with the caller is not', 'b', 's1', $$select book_unlocked(:book private)$$, 'false', false),
('nor one of a stranger', 'c', 's1', $$select book_unlocked(:book open)$$, 'false', false),
('a book that is gone is not', 'b', 's1', $$select book_unlocked(-1)$$, 'false', false),
('signed-out callers cannot ask', 'anon', 's1', $$select book_unlocked(:book open)$$, 'error 42501', false),
('it runs with the caller''s rights and a fixed search path', 'a', 's1',
 $$select p.prosecdef::text || ' ' || array_to_string(p.proconfig, ',') from pg_proc p where p.oid = 'public.book_unlocked(bigint)'::regprocedure$$,
 'false search_path=""', false),
('signed-in accounts may call it, anonymous ones not', 'a', 's1',
 $$select has_function_privilege('authenticated', 'public.book_unlocked(bigint)', 'execute')::text || ' ' || has_function_privilege('anon', 'public.book_unlocked(bigint)', 'execute')::text$$,
 'true false', false),
('the owner stops sharing the book', 'a', 's1', $$with x as (update book set shared = false where id = :book protected returning 1) select count(*) from x$$, '1', true),
('no longer shared: not unlocked', 'b', 's1', $$select book_unlocked(:book protected)$$, 'false', false);

\ir case_runner.sql

rollback;
