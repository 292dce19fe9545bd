-- The contact import's write, import_contacts(): all contacts or none, under the
-- caller's rights. Runs in one transaction that is rolled back.
--
-- Each case runs one statement that yields one value and compares it with the
-- expected text, or with "error <SQLSTATE>". (concat_ws leaves out nulls.)
\set ON_ERROR_STOP 1
begin;

-- Olga owns the books; Piotr has a named share of "shared" with the add right,
-- and one of "readonly" without it.
create temp table actors (actor text primary key, uid uuid) on commit drop;
insert into actors values
    ('o', '00000000-0000-0000-0016-00000000000a'),
    ('p', '00000000-0000-0000-0016-00000000000b');
insert into auth.users (id, email, email_confirmed_at) values
    ('00000000-0000-0000-0016-00000000000a', 'olga@import-rules.test', now()),
    ('00000000-0000-0000-0016-00000000000b', 'piotr@import-other.test', now());

create temp table ids (name text primary key, id bigint) on commit drop;
grant all on ids to authenticated, anon;

with b as (
    insert into public.book (user_id, name, shared) values
    ('00000000-0000-0000-0016-00000000000a', 'main', false),
    ('00000000-0000-0000-0016-00000000000a', 'other', false),
    ('00000000-0000-0000-0016-00000000000a', 'shared', true),
    ('00000000-0000-0000-0016-00000000000a', 'readonly', true)
    returning id, name)
insert into ids select 'book ' || name, id from b;

insert into public.book_share (book_id, user_id, contact_add, contact_edit, contact_remove)
select id, '00000000-0000-0000-0016-00000000000b', name = 'book shared', false, false
from ids where name in ('book shared', 'book readonly');

with g as (insert into public."group" (name, book_id)
           select 'g', id from ids where name in ('book main', 'book other')
           returning id, book_id)
insert into ids select 'group ' || (select substr(name, 6) from ids i where i.id = g.book_id), g.id from g;

create temp table cases (
    n        serial,
    title    text,
    actor    text,      -- o, p (signed in) or anon
    stmt     text,      -- yields one value; :name is replaced by the fixture id
    expected text,
    keep     boolean    -- keep the statement's changes for the cases after it
) on commit drop;

insert into cases (title, actor, stmt, expected, keep) values
('the owner imports three contacts', 'o',
 $$select import_contacts(:book main, null, 'https://x.test/a.png', '[{"cid":"101","alias":"a","description":"d"},{"cid":"102","alias":"b","description":""},{"cid":"9223372036854775807","alias":"c","description":"e"}]')$$,
 '3', true),
('... stored as sent, with the picture and empty details', 'o',
 $$select string_agg(concat_ws('|', cid, alias, description, group_id, avatar_url, company, person, phone, email, active, favourite, hidden), ';' order by id) from contact where book_id = :book main$$,
 '101|a|d|https://x.test/a.png|||||t|f|f;102|b||https://x.test/a.png|||||t|f|f;9223372036854775807|c|e|https://x.test/a.png|||||t|f|f', false),
('into a group of the book', 'o',
 $$select import_contacts(:book main, :group main, '', '[{"cid":"5","alias":"a","description":""}]')$$, '1', true),
('... the contact is in the group', 'o', $$select string_agg(cid::text, ',') from contact where group_id = :group main$$, '5', false),
('a group of another book stores nothing', 'o',
 $$select import_contacts(:book main, :group other, '', '[{"cid":"5","alias":"a","description":""}]')$$,
 'error 23503', false),
('a bad ID in the middle stores nothing', 'o',
 $$select import_contacts(:book other, null, '', '[{"cid":"1","alias":"a","description":""},{"cid":"-2","alias":"b","description":""}]')$$,
 'error 22023', false),
('an ID beyond 64 bits stores nothing', 'o',
 $$select import_contacts(:book other, null, '', '[{"cid":"1","alias":"a","description":""},{"cid":"9223372036854775808","alias":"b","description":""}]')$$,
 'error 22003', false),
('an ID sent as a number is refused', 'o',
 $$select import_contacts(:book other, null, '', '[{"cid":1,"alias":"a","description":""}]')$$,
 'error 22023', false),
('a name that is not text is refused', 'o',
 $$select import_contacts(:book other, null, '', '[{"cid":"1","alias":7,"description":""}]')$$,
 'error 22023', false),
('not a list', 'o', $$select import_contacts(:book other, null, '', '{"cid":"1"}')$$, 'error 22023', false),
('no book', 'o', $$select import_contacts(null, null, '', '[]')$$, 'error 22004', false),
('an empty list stores nothing', 'o', $$select import_contacts(:book other, null, '', '[]')$$, '0', false),
('nothing was left behind in the other book', 'o', $$select count(*) from contact where book_id = :book other$$, '0', false),
('a shared account with the add right imports', 'p',
 $$select import_contacts(:book shared, null, '', '[{"cid":"7","alias":"a","description":""}]')$$, '1', false),
('a shared account without it is refused', 'p',
 $$select import_contacts(:book readonly, null, '', '[{"cid":"7","alias":"a","description":""}]')$$, 'error 42501', false),
('an account the book is not shared with is refused', 'p',
 $$select import_contacts(:book main, null, '', '[{"cid":"7","alias":"a","description":""}]')$$, 'error 42501', false),
('signed-out callers cannot call it', 'anon',
 $$select import_contacts(:book main, null, '', '[]')$$, 'error 42501', false);

\ir case_runner.sql

rollback;
