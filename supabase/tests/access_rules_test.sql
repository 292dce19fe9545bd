-- Access rules of the schema, checked as the signed-in and anonymous roles with
-- the JWT claims set the way the REST gateway sets them. Everything runs in one
-- transaction that is rolled back, so the database is left as it was.
--
-- Each case runs one statement that yields one value (a count, a boolean, an id)
-- and compares it with the expected text, or with "error <SQLSTATE>".
\set ON_ERROR_STOP 1
begin;

-- Accounts. Alice owns every book; Bob and Eve are of Alice's domain (Eve typed
-- it in capitals), Carol is not, Ursula has not confirmed her address.
create temp table actors (actor text primary key, uid uuid) on commit drop;
insert into actors values
    ('a', '00000000-0000-0000-0000-00000000000a'),
    ('b', '00000000-0000-0000-0000-00000000000b'),
    ('c', '00000000-0000-0000-0000-00000000000c'),
    ('e', '00000000-0000-0000-0000-00000000000e'),
    ('u', '00000000-0000-0000-0000-0000000000ff');
insert into auth.users (id, email, email_confirmed_at) values
    ('00000000-0000-0000-0000-00000000000a', 'alice@rules-acme.test', now()),
    ('00000000-0000-0000-0000-00000000000b', 'bob@rules-acme.test', now()),
    ('00000000-0000-0000-0000-00000000000c', 'carol@rules-other.test', now()),
    ('00000000-0000-0000-0000-00000000000e', 'eve@RULES-ACME.TEST', now()),
    ('00000000-0000-0000-0000-0000000000ff', 'ursula@rules-acme.test', null);

create temp table ids (name text primary key, id bigint) on commit drop;
grant all on ids to authenticated, anon;

with b as (
    insert into public.book (user_id, name, "default", shared, share_user_domain,
                             share_contact_add, share_contact_edit, share_contact_remove, password) values
    ('00000000-0000-0000-0000-00000000000a', 'default', true, false, null, false, false, false, null),
    ('00000000-0000-0000-0000-00000000000a', 'named', false, true, null, true, true, true, ''),
    ('00000000-0000-0000-0000-00000000000a', 'domain', false, true, 'Rules-Acme.Test', false, true, false, null),
    ('00000000-0000-0000-0000-00000000000a', 'both', false, true, 'rules-acme.test', true, true, true, null),
    ('00000000-0000-0000-0000-00000000000a', 'private', false, false, null, true, true, true, null),
    ('00000000-0000-0000-0000-00000000000a', 'protected', false, true, null, false, false, false, 'secret'),
    ('00000000-0000-0000-0000-00000000000a', 'unshared', false, false, null, true, true, true, null),
    ('00000000-0000-0000-0000-00000000000a', 'empty', false, false, null, false, false, false, null),
    ('00000000-0000-0000-0000-00000000000a', 'groups only', false, false, null, false, false, false, null),
    ('00000000-0000-0000-0000-00000000000b', 'bob own', true, false, null, false, false, false, null)
    returning id, name)
insert into ids select 'book ' || name, id from b;

-- Named shares with Bob: "named" (add only), "both" (nothing: wins over the
-- domain rights), "protected", and a stale row of the unshared book.
insert into public.book_share (book_id, user_id, contact_add, contact_edit, contact_remove)
select id, '00000000-0000-0000-0000-00000000000b', r.a, r.e, r.r
from ids join (values ('book named', true, false, false), ('book both', false, false, false),
                      ('book protected', false, false, false), ('book unshared', true, true, true))
               as r(n, a, e, r) on ids.name = r.n;

with g as (insert into public."group" (name, book_id)
           select 'g', id from ids where name in ('book named', 'book groups only')
           returning id, book_id)
insert into ids select 'group ' || (select name from ids i where i.id = g.book_id), g.id from g;

with c as (
    insert into public.contact (cid, alias, book_id, hidden)
    select 100 + row_number() over (), x.alias, ids.id, x.hidden
    from (values ('named visible', 'book named', false), ('named hidden', 'book named', true),
                 ('domain', 'book domain', false), ('both', 'book both', false),
                 ('private', 'book private', false), ('protected', 'book protected', false),
                 ('unshared', 'book unshared', false), ('default', 'book default', false))
         as x(alias, book, hidden)
    join ids on ids.name = x.book
    returning id, alias)
insert into ids select 'contact ' || alias, id from c;
update public.contact set group_id = (select id from ids where name = 'group book named')
where id = (select id from ids where name = 'contact named visible');

with t as (insert into public.tag (name, user_id) values
           ('bob tag', '00000000-0000-0000-0000-00000000000b'),
           ('alice tag', '00000000-0000-0000-0000-00000000000a') returning id, name)
insert into ids select 'tag ' || name, id from t;
insert into public.tag_contact (tag_id, contact_id) values
    ((select id from ids where name = 'tag bob tag'), (select id from ids where name = 'contact named visible')),
    ((select id from ids where name = 'tag alice tag'), (select id from ids where name = 'contact named visible'));

-- A book whose password was stored as typed before passwords were hashed.
-- The replication role skips the password trigger for this one write; disabling
-- the trigger on the table would lock the table against every test running beside.
set local session_replication_role = replica;
with b as (insert into public.book (user_id, name, shared, password)
           values ('00000000-0000-0000-0000-00000000000a', 'legacy', true, 'plain') returning id)
insert into ids select 'book legacy', id from b;
set local session_replication_role = origin;
insert into public.book_share (book_id, user_id) select id, '00000000-0000-0000-0000-00000000000b' from ids where name = 'book legacy';

create temp table cases (
    n        serial,
    title    text,
    actor    text,      -- a, b, c, e, u (signed in), anon or service (the service role)
    session  text,      -- the token's session_id
    stmt     text,      -- yields one value; :name is replaced by the fixture id
    expected text,
    keep     boolean    -- keep the statement's changes for the cases after it
) on commit drop;

insert into cases (title, actor, session, stmt, expected, keep) values
-- who sees which contacts
('owner sees all contacts, hidden and protected ones included', 'a', 's1', $$select count(*) from contact$$, '8', false),
('shared account: named and domain books, no hidden, protected still locked', 'b', 's1', $$select count(*) from contact$$, '3', false),
('other domain sees nothing', 'c', 's1', $$select count(*) from contact$$, '0', false),
('domain compared without regard to case', 'e', 's1', $$select count(*) from contact$$, '2', false),
('unconfirmed address gets no domain share', 'u', 's1', $$select count(*) from contact$$, '0', false),
('stale share of an unshared book grants nothing', 'b', 's1', $$select count(*) from contact where book_id = :book unshared$$, '0', false),
('shared account sees the shared books', 'b', 's1', $$select string_agg(name, ',' order by name) from book where user_id <> auth.uid()$$, 'both,domain,legacy,named,protected', false),
('groups of a shared book are readable', 'b', 's1', $$select count(*) from "group"$$, '1', false),
-- book passwords
('a shared account reads only the marker', 'b', 's1', $$select password from book where id = :book protected$$, '••••••••', false),
('the view shows the marker too', 'b', 's1', $$select password from book_share_list_view where book_id = :book protected$$, '••••••••', false),
('the legacy value is masked in the view', 'b', 's1', $$select password from book_list_view where id = :book legacy$$, '••••••••', false),
('hashes are out of reach', 'b', 's1', $$select count(*) from private.book_secret$$, 'error 42501', false),
('a wrong password is refused', 'b', 's1', $$select verify_book_password(:book protected, 'nope')$$, 'false', false),
('an empty password is refused', 'b', 's1', $$select verify_book_password(:book protected, '')$$, 'false', false),
('the right password is accepted', 'b', 's1', $$select verify_book_password(:book protected, 'secret')$$, 'true', true),
('unlocked in this session', 'b', 's1', $$select count(*) from contact where book_id = :book protected$$, '1', false),
('still locked in another session', 'b', 's2', $$select count(*) from contact where book_id = :book protected$$, '0', false),
('a legacy value stored as typed is accepted', 'b', 's1', $$select verify_book_password(:book legacy, 'plain')$$, 'true', false),
('a book one cannot see is never verified', 'c', 's1', $$select verify_book_password(:book protected, 'secret')$$, 'false', false),
('the marker written back keeps the password', 'a', 's1', $$with x as (update book set password = '••••••••' where id = :book protected returning 1) select verify_book_password(:book protected, 'secret')$$, 'true', false),
('signed-out callers cannot verify', 'anon', 's1', $$select verify_book_password(:book protected, 'secret')$$, 'error 42501', false),
-- an insert naming another account's book id: never allowed, and the password
-- trigger leaves the stored book alone even where the insert is (service role)
('clients cannot choose a book id', 'c', 's1', $$with x as (insert into book (id, user_id, name, password) values (:book protected, auth.uid(), 'x', '') on conflict do nothing returning 1) select count(*) from x$$, 'error 42501', true),
('nor change one', 'a', 's1', $$with x as (update book set id = id + 1000000 where id = :book empty returning 1) select count(*) from x$$, 'error 42501', false),
('nor choose a contact id', 'a', 's1', $$with x as (insert into contact (id, cid, alias, book_id) values (999999999, 1, 'x', :book default) returning 1) select count(*) from x$$, 'error 42501', false),
('an ignored conflicting insert keeps the password', 'service', 's1', $$with x as (insert into book (id, user_id, name, password) values (:book protected, '00000000-0000-0000-0000-00000000000c', 'x', 'stolen') on conflict do nothing returning 1) select count(*) from x$$, '0', true),
('... and the password''s removal is ignored too', 'service', 's1', $$with x as (insert into book (id, user_id, name, password) values (:book protected, '00000000-0000-0000-0000-00000000000c', 'x', '') on conflict do nothing returning 1) select count(*) from x$$, '0', true),
('the stored password still works', 'b', 's3', $$select verify_book_password(:book protected, 'secret')$$, 'true', false),
('the other one does not', 'b', 's3', $$select verify_book_password(:book protected, 'stolen')$$, 'false', false),
('the unlock of the session is kept', 'b', 's1', $$select count(*) from contact where book_id = :book protected$$, '1', false),
('a fresh session is still locked', 'b', 's4', $$select count(*) from contact where book_id = :book protected$$, '0', false),
-- rights of shared accounts
('add with the named add right', 'b', 's1', $$with x as (insert into contact (cid, alias, book_id) values (1, 'x', :book named) returning 1) select count(*) from x$$, '1', false),
('no add without the right', 'b', 's1', $$with x as (insert into contact (cid, alias, book_id) values (1, 'x', :book domain) returning 1) select count(*) from x$$, 'error 42501', false),
('no edit without the right', 'b', 's1', $$with x as (update contact set alias = 'y' where id = :contact named visible returning 1) select count(*) from x$$, '0', false),
('edit with the domain edit right', 'b', 's1', $$with x as (update contact set alias = 'y' where id = :contact domain returning 1) select count(*) from x$$, '1', false),
('the named share wins over domain rights', 'b', 's1', $$with x as (update contact set alias = 'y' where id = :contact both returning 1) select count(*) from x$$, '0', false),
('the domain rights apply without a named share', 'e', 's1', $$with x as (update contact set alias = 'y' where id = :contact both returning 1) select count(*) from x$$, '1', false),
('no remove without the right', 'b', 's1', $$with x as (delete from contact where id = :contact named visible returning 1) select count(*) from x$$, '0', false),
('hidden contacts cannot be edited by a shared account', 'e', 's1', $$with x as (update contact set alias = 'y' where id = :contact named hidden returning 1) select count(*) from x$$, '0', false),
-- hiding is the owner's: the rules check the row as written, with or without an answer
('a shared editor cannot hide every contact at once', 'e', 's1', $$with x as (update contact set hidden = true) select 'done'$$, 'error 42501', false),
('a shared editor cannot hide one contact', 'e', 's1', $$with x as (update contact set hidden = true where id = :contact domain returning 1) select count(*) from x$$, 'error 42501', false),
('a shared editor still writes hidden = false', 'e', 's1', $$with x as (update contact set hidden = false, alias = 'y' where id = :contact domain returning 1) select count(*) from x$$, '1', false),
('a shared adder cannot add a hidden contact, even without an answer', 'b', 's1', $$with x as (insert into contact (cid, alias, book_id, hidden) values (1, 'x', :book named, true)) select 'done'$$, 'error 42501', false),
('a shared adder adds a visible contact without an answer', 'b', 's1', $$with x as (insert into contact (cid, alias, book_id, hidden) values (1, 'x', :book named, false)) select 'done'$$, 'done', false),
('the owner hides a contact of a shared book', 'a', 's1', $$with x as (update contact set hidden = true where id = :contact domain returning 1) select count(*) from x$$, '1', false),
('no move into a book of another owner', 'b', 's1', $$with x as (update contact set book_id = :book bob own where id = :contact domain returning 1) select count(*) from x$$, 'error 42501', false),
('no add for an account it is not shared with', 'c', 's1', $$with x as (insert into contact (cid, alias, book_id) values (1, 'x', :book named) returning 1) select count(*) from x$$, 'error 42501', false),
('shared accounts cannot change the book', 'b', 's1', $$with x as (update book set name = 'mine' where id = :book named returning 1) select count(*) from x$$, '0', false),
('shared accounts cannot remove the book', 'b', 's1', $$with x as (delete from book where id = :book named returning 1) select count(*) from x$$, '0', false),
('shared accounts cannot add groups', 'b', 's1', $$with x as (insert into "group" (name, book_id) values ('x', :book named) returning 1) select count(*) from x$$, 'error 42501', false),
('nobody inserts a book for someone else', 'b', 's1', $$with x as (insert into book (name, user_id) values ('x', '00000000-0000-0000-0000-00000000000a') returning 1) select count(*) from x$$, 'error 42501', false),
('a new book belongs to its creator by default', 'b', 's1', $$with x as (insert into book (name) values ('fresh') returning user_id) select user_id::text from x$$, '00000000-0000-0000-0000-00000000000b', false),
-- removals and uniqueness
('the default book cannot be removed', 'a', 's1', $$with x as (delete from book where id = :book default returning 1) select count(*) from x$$, 'error P0001', false),
('a book with contacts cannot be removed', 'a', 's1', $$with x as (delete from book where id = :book private returning 1) select count(*) from x$$, 'error 23503', false),
('a book with groups cannot be removed', 'a', 's1', $$with x as (delete from book where id = :book groups only returning 1) select count(*) from x$$, 'error 23503', false),
('an empty book can be removed', 'a', 's1', $$with x as (delete from book where id = :book empty returning 1) select count(*) from x$$, '1', false),
('a group with contacts cannot be removed', 'a', 's1', $$with x as (delete from "group" where id = :group book named returning 1) select count(*) from x$$, 'error 23503', false),
('duplicate book name', 'a', 's1', $$with x as (insert into book (name) values ('named') returning 1) select count(*) from x$$, 'error 23505', false),
('a second default book', 'a', 's1', $$with x as (insert into book (name, "default") values ('second', true) returning 1) select count(*) from x$$, 'error 23505', false),
('duplicate group name in one book', 'a', 's1', $$with x as (insert into "group" (name, book_id) values ('g', :book named) returning 1) select count(*) from x$$, 'error 23505', false),
('duplicate tag name', 'b', 's1', $$with x as (insert into tag (name) values ('bob tag') returning 1) select count(*) from x$$, 'error 23505', false),
('the same tag name for another account', 'a', 's1', $$with x as (insert into tag (name) values ('bob tag') returning 1) select count(*) from x$$, '1', false),
('a contact''s group belongs to its book', 'a', 's1', $$with x as (insert into contact (cid, alias, book_id, group_id) values (1, 'x', :book default, :group book named) returning 1) select count(*) from x$$, 'error 23503', false),
-- tags, history, accounts
('tags are private', 'b', 's1', $$select count(*) from tag$$, '1', false),
('no tag link to a contact one cannot see', 'b', 's1', $$with x as (insert into tag_contact (tag_id, contact_id) values (:tag bob tag, :contact private) returning 1) select count(*) from x$$, 'error 42501', false),
('no link with another account''s tag', 'b', 's1', $$with x as (insert into tag_contact (tag_id, contact_id) values (:tag alice tag, :contact domain) returning 1) select count(*) from x$$, 'error 42501', false),
('history for a visible contact', 'b', 's1', $$with x as (insert into session (contact_id) values (:contact domain) returning 1) select count(*) from x$$, '1', false),
('no history for an invisible contact', 'b', 's1', $$with x as (insert into session (contact_id) values (:contact private) returning 1) select count(*) from x$$, 'error 42501', false),
('an account reads only its own user row', 'b', 's1', $$select count(*) from "user"$$, '1', false),
('the prefix can be changed', 'b', 's1', $$with x as (update "user" set connection_url_prefix = 'rd://' where id = auth.uid() returning 1) select count(*) from x$$, '1', false),
('the e-mail column cannot', 'b', 's1', $$with x as (update "user" set email = 'x@y.z' where id = auth.uid() returning 1) select count(*) from x$$, 'error 42501', false),
('nor another account''s row', 'b', 's1', $$with x as (update "user" set connection_url_prefix = 'x' where id = '00000000-0000-0000-0000-00000000000a' returning 1) select count(*) from x$$, '0', false),
('look-up by e-mail, any case', 'b', 's1', $$select account_id_by_email('ALICE@rules-acme.test')::text$$, '00000000-0000-0000-0000-00000000000a', false),
('look-up of an unknown address', 'b', 's1', $$select coalesce(account_id_by_email('nobody@rules-acme.test')::text, 'null')$$, 'null', false),
('no look-up while signed out', 'anon', 's1', $$select account_id_by_email('alice@rules-acme.test')::text$$, 'error 42501', false),
('signed out: the settings are readable', 'anon', 's1', $$select count(*) >= 0 from settings$$, 'true', false),
('signed out: nothing else', 'anon', 's1', $$select count(*) from book$$, 'error 42501', false),
('signed out: no contact list', 'anon', 's1', $$select count(*) from contact_list_view$$, 'error 42501', false),
-- views
('the contact list of the viewer: one row per contact and own tag', 'b', 's1', $$select count(*) from contact_list_view where user_id = auth.uid()$$, '4', false),
('the viewer''s own tag shows in the list', 'b', 's1', $$select count(*) from contact_list_view where tag_id = :tag bob tag$$, '1', false),
('derived flags are never null', 'a', 's1', $$select count(*) from book_list_view where has_contacts is null or has_groups is null$$, '0', false),
('domain books by the lower-cased domain', 'e', 's1', $$select count(*) from book_list_view where shared and share_user_domain = 'rules-acme.test'$$, '2', false),
('named shares of the viewer with the viewer''s address', 'b', 's1', $$select string_agg(book_name || ':' || email, ',' order by book_name) from book_share_list_view where user_id = auth.uid() and book_shared$$, 'both:bob@rules-acme.test,legacy:bob@rules-acme.test,named:bob@rules-acme.test,protected:bob@rules-acme.test', false),
('the owner sees the shared account''s address', 'a', 's1', $$select email from book_share_list_view where book_id = :book named$$, 'bob@rules-acme.test', false),
('a third account sees no shares', 'c', 's1', $$select count(*) from book_share_list_view$$, '0', false),
-- avatar pictures
('upload under img/', 'b', 's1', $$with x as (insert into storage.objects (bucket_id, name, owner) values ('avatar', 'img/1.png', auth.uid()) returning 1) select count(*) from x$$, '1', false),
('no upload elsewhere', 'b', 's1', $$with x as (insert into storage.objects (bucket_id, name, owner) values ('avatar', 'other/1.png', auth.uid()) returning 1) select count(*) from x$$, 'error 42501', false),
('no upload while signed out', 'anon', 's1', $$with x as (insert into storage.objects (bucket_id, name) values ('avatar', 'img/2.png') returning 1) select count(*) from x$$, 'error 42501', false),
-- removal last: it changes the fixture
('history before the removal', 'a', 's1', $$with s as (insert into session (contact_id) values (:contact named visible) returning 1) select count(*) from s$$, '1', true),
('removing a contact', 'a', 's1', $$with x as (delete from contact where id = :contact named visible returning 1) select count(*) from x$$, '1', true),
('... removes its tag links and history', 'a', 's1', $$select (select count(*) from tag_contact where contact_id = :contact named visible) + (select count(*) from session where contact_id = :contact named visible)$$, '0', false),
-- moving contacts between books: add right where they go, remove right where
-- they leave a shared book (also changes the fixture)
('an owner moves between own books', 'a', 's1', $$with x as (update contact set book_id = :book unshared where id = :contact private returning 1) select count(*) from x$$, '1', false),
('bob''s own contact', 'b', 's1', $$with x as (insert into contact (cid, alias, book_id) values (7, 'moved by bob', :book bob own) returning 1) select count(*) from x$$, '1', true),
('edit without add: no move of one''s own contact into the shared book', 'b', 's1', $$with x as (update contact set book_id = :book domain where alias = 'moved by bob' returning 1) select count(*) from x$$, 'error 42501', false),
('eve''s own book', 'e', 's1', $$with x as (insert into book (name) values ('eve own') returning 1) select count(*) from x$$, '1', true),
('eve''s own contact', 'e', 's1', $$with x as (insert into contact (cid, alias, book_id) select 8, 'moved by eve', id from book where name = 'eve own' and user_id = auth.uid() returning 1) select count(*) from x$$, '1', true),
('with the add and edit rights the move in is allowed', 'e', 's1', $$with x as (update contact set book_id = :book both where alias = 'moved by eve' returning 1) select count(*) from x$$, '1', false),
('edit without remove: no move out of a shared book', 'e', 's1', $$with x as (update contact set book_id = :book both where id = :contact domain returning 1) select count(*) from x$$, 'error 42501', false),
('no move into a shared book without the add right', 'e', 's1', $$with x as (update contact set book_id = :book domain where id = :contact both returning 1) select count(*) from x$$, 'error 42501', false);

\ir case_runner.sql

rollback;
