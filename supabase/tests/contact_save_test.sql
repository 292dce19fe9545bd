-- Saving a contact with its tag links in one call: rights, refusals and
-- atomicity, as signed-in callers. Everything runs in one transaction that is
-- rolled back, so the database is left as it was.
\set ON_ERROR_STOP 1
begin;

-- Owen owns the books; Sam is in a share of his, Nora is in none.
create temp table actors (actor text primary key, uid uuid) on commit drop;
insert into actors values
    ('owner', '00000000-0000-0000-0000-0000000c5a01'),
    ('sharee', '00000000-0000-0000-0000-0000000c5a02'),
    ('stranger', '00000000-0000-0000-0000-0000000c5a03');
insert into auth.users (id, email, email_confirmed_at) values
    ('00000000-0000-0000-0000-0000000c5a01', 'owen@contact-save.test', now()),
    ('00000000-0000-0000-0000-0000000c5a02', 'sam@contact-save.test', now()),
    ('00000000-0000-0000-0000-0000000c5a03', 'nora@contact-save-other.test', now());

create temp table ids (name text primary key, id bigint) on commit drop;
grant all on ids, actors to authenticated, anon;

with b as (
    insert into public.book (user_id, name, shared, share_contact_add, share_contact_edit) values
    ('00000000-0000-0000-0000-0000000c5a01', 'own', false, false, false),
    ('00000000-0000-0000-0000-0000000c5a01', 'other own', false, false, false),
    ('00000000-0000-0000-0000-0000000c5a01', 'adds', true, false, false),
    ('00000000-0000-0000-0000-0000000c5a01', 'reads', true, false, false),
    ('00000000-0000-0000-0000-0000000c5a01', 'edits', true, false, false),
    ('00000000-0000-0000-0000-0000000c5a02', 'sharee own', false, false, false)
    returning id, name)
insert into ids select 'book ' || name, id from b;
insert into public.book_share (book_id, user_id, contact_add, contact_edit, contact_remove)
select id, '00000000-0000-0000-0000-0000000c5a02', name = 'book adds', name = 'book edits', false
from ids where name in ('book adds', 'book reads', 'book edits');

with g as (insert into public."group" (name, book_id)
           select 'g', id from ids where name in ('book own', 'book other own') returning id, book_id)
insert into ids select 'group ' || (select name from ids i where i.id = g.book_id), g.id from g;

with t as (insert into public.tag (name, user_id) values
           ('a', '00000000-0000-0000-0000-0000000c5a01'),
           ('b', '00000000-0000-0000-0000-0000000c5a01'),
           ('c', '00000000-0000-0000-0000-0000000c5a01'),
           ('gone', '00000000-0000-0000-0000-0000000c5a01'),
           ('s', '00000000-0000-0000-0000-0000000c5a02')
           returning id, name)
insert into ids select 'tag ' || name, id from t;

-- Contacts to edit: one of Owen's own books, three in his shared books.
with c as (
    insert into public.contact (cid, alias, book_id, hidden)
    select 900 + row_number() over (), x.alias, ids.id, x.hidden
    from (values ('mine', 'book own', false), ('shared', 'book edits', false),
                 ('shared hidden', 'book edits', true), ('read only', 'book reads', false)) as x(alias, book, hidden)
    join ids on ids.name = x.book
    returning id, alias)
insert into ids select 'contact ' || alias, id from c;
insert into public.tag_contact (tag_id, contact_id)
select t.id, c.id from ids t, ids c
where (t.name, c.name) in (('tag a', 'contact mine'), ('tag b', 'contact mine'),
                           ('tag a', 'contact shared'), ('tag s', 'contact shared'));

-- A tag removed after the screen read it.
delete from public.tag where id = (select id from ids where name = 'tag gone');

-- The form's 13 columns, with the book, group, ID and hidden flag filled in by each case.
create function pg_temp.form(p_book bigint, p_group bigint, p_cid bigint, p_hidden boolean default false)
returns jsonb language sql immutable as $$
    select jsonb_build_object('book_id', p_book, 'group_id', p_group, 'cid', p_cid, 'alias', 'pc',
                              'description', '', 'company', 'Acme', 'person', '', 'phone', '', 'email', '',
                              'favourite', true, 'hidden', p_hidden, 'active', true,
                              'avatar_url', 'http://x.test/a.png')
$$;
grant execute on function pg_temp.form(bigint, bigint, bigint, boolean) to authenticated, anon;

-- A stored contact as the caller reads it, with its tag names: volatile, so that it
-- sees what the call in its argument has just written.
create function pg_temp.described(p_id bigint) returns text language plpgsql volatile as $$
begin
    return (select format('%s|%s|%s|%s|%s|%s|%s|%s|%s|%s', c.cid, c.alias, c.book_id, c.group_id is not null,
                          c.company, c.favourite, c.hidden, c.active, c.avatar_url,
                          (select coalesce(string_agg(t.name, ',' order by t.name), '-') from public.tag_contact tc
                           join public.tag t on t.id = tc.tag_id where tc.contact_id = c.id))
            from public.contact c where c.id = p_id);
end
$$;
grant execute on function pg_temp.described(bigint) to authenticated, anon;

create temp table cases (
    n        serial,
    title    text,
    actor    text,
    stmt     text,
    expected text,
    keep     boolean default false
) on commit drop;

insert into cases (title, actor, stmt, expected) values
('every column as sent, links for each tag chosen', 'owner',
 $$select pg_temp.described(public.insert_contact_with_tags(pg_temp.form(:book own, :group book own, 42),
                                                           jsonb_build_array(:tag c, :tag a, :tag b)))$$,
 '42|pc|:book own|t|Acme|t|f|t|http://x.test/a.png|a,b,c'),
('no tags: no links', 'owner',
 $$select pg_temp.described(public.insert_contact_with_tags(pg_temp.form(:book own, null, 1), '[]'))$$,
 '1|pc|:book own|f|Acme|t|f|t|http://x.test/a.png|-'),
('tag_ids left out: no links', 'owner',
 $$select pg_temp.described(public.insert_contact_with_tags(pg_temp.form(:book own, null, 1)))$$,
 '1|pc|:book own|f|Acme|t|f|t|http://x.test/a.png|-'),
('a repeated tag is linked once', 'owner',
 $$select pg_temp.described(public.insert_contact_with_tags(pg_temp.form(:book own, null, 1), jsonb_build_array(:tag a, :tag a)))$$,
 '1|pc|:book own|f|Acme|t|f|t|http://x.test/a.png|a'),
('the largest 64-bit ID is stored exactly', 'owner',
 $$select split_part(pg_temp.described(public.insert_contact_with_tags(pg_temp.form(:book own, null, 9223372036854775807))), '|', 1)$$,
 '9223372036854775807'),
-- refusals store nothing
('a removed tag: an error', 'owner',
 $$select public.insert_contact_with_tags(pg_temp.form(:book own, null, 7), jsonb_build_array(:tag a, :tag gone))$$,
 'error 23503'),
('another account''s tag: an error', 'owner',
 $$select public.insert_contact_with_tags(pg_temp.form(:book own, null, 7), jsonb_build_array(:tag s))$$,
 'error 23503'),
('a group of another book: an error', 'owner',
 $$select public.insert_contact_with_tags(pg_temp.form(:book own, :group book other own, 7), '[]')$$,
 'error 23503'),
('tag_ids that is not a list: an error', 'owner',
 $$select public.insert_contact_with_tags(pg_temp.form(:book own, null, 7), '{"a": 1}')$$, 'error 22023'),
('an ID beyond 64 bits: an error', 'owner',
 $$select public.insert_contact_with_tags(pg_temp.form(:book own, null, 1) || '{"cid": 92233720368547758070}', '[]')$$,
 'error 22003'),
-- rights
('a shared book with the add right, with the sharee''s own tag', 'sharee',
 $$select pg_temp.described(public.insert_contact_with_tags(pg_temp.form(:book adds, null, 5), jsonb_build_array(:tag s)))$$,
 '5|pc|:book adds|f|Acme|t|f|t|http://x.test/a.png|s'),
('a hidden contact in a shared book: refused', 'sharee',
 $$select public.insert_contact_with_tags(pg_temp.form(:book adds, null, 5, true), '[]')$$, 'error 42501'),
('a shared book without the add right: refused', 'sharee',
 $$select public.insert_contact_with_tags(pg_temp.form(:book reads, null, 5), '[]')$$, 'error 42501'),
('the owner''s tag for a sharee: an error', 'sharee',
 $$select public.insert_contact_with_tags(pg_temp.form(:book adds, null, 5), jsonb_build_array(:tag a))$$, 'error 23503'),
('a book not shared with the caller: refused', 'stranger',
 $$select public.insert_contact_with_tags(pg_temp.form(:book own, null, 5), '[]')$$, 'error 42501'),
('signed out: refused', 'anon',
 $$select public.insert_contact_with_tags(pg_temp.form(:book own, null, 5), '[]')$$, 'error 42501'),
-- editing: every column, and the caller's links replaced
('an edit writes every column and replaces the links', 'owner',
 $$select pg_temp.described(public.update_contact_with_tags(:contact mine, pg_temp.form(:book other own, :group book other own, 77),
                                                            jsonb_build_array(:tag c, :tag b)))$$,
 '77|pc|:book other own|t|Acme|t|f|t|http://x.test/a.png|b,c'),
('tag_ids null keeps the links', 'owner',
 $$select pg_temp.described(public.update_contact_with_tags(:contact mine, pg_temp.form(:book own, null, 78), null))$$,
 '78|pc|:book own|f|Acme|t|f|t|http://x.test/a.png|a,b'),
('tag_ids left out keeps the links', 'owner',
 $$select pg_temp.described(public.update_contact_with_tags(:contact mine, pg_temp.form(:book own, null, 78)))$$,
 '78|pc|:book own|f|Acme|t|f|t|http://x.test/a.png|a,b'),
('an empty list removes the links', 'owner',
 $$select pg_temp.described(public.update_contact_with_tags(:contact mine, pg_temp.form(:book own, null, 78), '[]'))$$,
 '78|pc|:book own|f|Acme|t|f|t|http://x.test/a.png|-'),
('a removed tag: an error, the contact unchanged', 'owner',
 $$select public.update_contact_with_tags(:contact mine, pg_temp.form(:book own, null, 79), jsonb_build_array(:tag gone))$$,
 'error 23503'),
('no such contact: no row, null', 'owner',
 $$select coalesce(public.update_contact_with_tags(-1, pg_temp.form(:book own, null, 79), '[]')::text, 'null')$$, 'null'),
('without the edit right: no row, null', 'sharee',
 $$select coalesce(public.update_contact_with_tags(:contact read only, pg_temp.form(:book reads, null, 79), '[]')::text, 'null')$$,
 'null'),
('a hidden contact of a shared book: no row, null', 'sharee',
 $$select coalesce(public.update_contact_with_tags(:contact shared hidden, pg_temp.form(:book edits, null, 79), '[]')::text, 'null')$$,
 'null'),
('a shared contact moved into the sharee''s own book: refused', 'sharee',
 $$select public.update_contact_with_tags(:contact shared, pg_temp.form(:book sharee own, null, 79), null)$$, 'error 42501'),
('a stranger: no row, null', 'stranger',
 $$select coalesce(public.update_contact_with_tags(:contact mine, pg_temp.form(:book own, null, 79), '[]')::text, 'null')$$, 'null'),
('signed out: refused', 'anon',
 $$select public.update_contact_with_tags(:contact mine, pg_temp.form(:book own, null, 79), '[]')$$, 'error 42501');

-- Last, as they change the fixture: a sharee with the edit right removes his own
-- link; the owner's link on the same contact stays.
insert into cases (title, actor, stmt, expected, keep) values
('a sharee edits a shared contact and removes his links', 'sharee',
 $$select pg_temp.described(public.update_contact_with_tags(:contact shared, pg_temp.form(:book edits, null, 80), '[]'))$$,
 '80|pc|:book edits|f|Acme|t|f|t|http://x.test/a.png|-', true),
('... the owner''s link stays', 'owner',
 $$select split_part(pg_temp.described(:contact shared), '|', 10)$$, 'a', false);

\ir case_runner.sql

rollback;
