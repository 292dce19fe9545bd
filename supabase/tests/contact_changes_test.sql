-- Saving the changes of an edited contact (update_contact_changes): only the
-- columns named are written, only the links named are added or removed, with
-- the refusals of a full save, as signed-in callers. Everything runs in one
-- transaction that is rolled back, so the database is left as it was.
\set ON_ERROR_STOP 1
begin;

-- Owen owns the books; Sam is in a share of his, Nora is in none.
create temp table actors (actor text primary key, uid uuid) on commit drop;
insert into actors values
    ('owner', '00000000-0000-0000-0000-0000000cc601'),
    ('sharee', '00000000-0000-0000-0000-0000000cc602'),
    ('stranger', '00000000-0000-0000-0000-0000000cc603');
insert into auth.users (id, email, email_confirmed_at) values
    ('00000000-0000-0000-0000-0000000cc601', 'owen@contact-changes.test', now()),
    ('00000000-0000-0000-0000-0000000cc602', 'sam@contact-changes.test', now()),
    ('00000000-0000-0000-0000-0000000cc603', 'nora@contact-changes-other.test', now());

create temp table ids (name text primary key, id bigint) on commit drop;
grant all on ids, actors to authenticated, anon;

with b as (
    insert into public.book (user_id, name, shared, share_contact_add, share_contact_edit) values
    ('00000000-0000-0000-0000-0000000cc601', 'own', false, false, false),
    ('00000000-0000-0000-0000-0000000cc601', 'other own', false, false, false),
    ('00000000-0000-0000-0000-0000000cc601', 'reads', true, false, false),
    ('00000000-0000-0000-0000-0000000cc601', 'edits', true, false, false),
    ('00000000-0000-0000-0000-0000000cc602', 'sharee own', false, false, false)
    returning id, name)
insert into ids select 'book ' || name, id from b;
insert into public.book_share (book_id, user_id, contact_add, contact_edit, contact_remove)
select id, '00000000-0000-0000-0000-0000000cc602', false, name = 'book edits', false
from ids where name in ('book reads', 'book edits');

with g as (insert into public."group" (name, book_id)
           select 'g', id from ids where name in ('book own', 'book other own') returning id, book_id)
insert into ids select 'group ' || (select name from ids i where i.id = g.book_id), g.id from g;

with t as (insert into public.tag (name, user_id) values
           ('a', '00000000-0000-0000-0000-0000000cc601'),
           ('b', '00000000-0000-0000-0000-0000000cc601'),
           ('c', '00000000-0000-0000-0000-0000000cc601'),
           ('gone', '00000000-0000-0000-0000-0000000cc601'),
           ('s', '00000000-0000-0000-0000-0000000cc602')
           returning id, name)
insert into ids select 'tag ' || name, id from t;

-- Contacts to change: one in a book of Owen's own (in its group, hidden), three
-- in his shared books.
with c as (
    insert into public.contact (cid, alias, book_id, group_id, company, phone, description, favourite, hidden)
    select 900 + row_number() over (), x.alias, ids.id,
           (select g.id from ids g where g.name = 'group ' || x.book), 'Acme', '1', 'd', false, x.hidden
    from (values ('mine', 'book own', true), ('shared', 'book edits', false),
                 ('shared hidden', 'book edits', true), ('read only', 'book reads', false)) as x(alias, book, hidden)
    join ids on ids.name = x.book
    returning id, alias)
insert into ids select 'contact ' || alias, id from c;
insert into public.tag_contact (tag_id, contact_id)
select t.id, c.id from ids t, ids c
where (t.name, c.name) in (('tag a', 'contact mine'), ('tag b', 'contact mine'), ('tag gone', 'contact mine'),
                           ('tag a', 'contact shared'), ('tag s', 'contact shared'));

-- A tag removed after the screen read it (its link went with it).
delete from public.tag where id = (select id from ids where name = 'tag gone');

-- A stored contact as the caller reads it, with its tag names: volatile, so that it
-- sees what the call in its argument has just written.
create function pg_temp.described(p_id bigint) returns text language plpgsql volatile as $$
begin
    return (select format('%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s', c.cid, c.alias, c.book_id, c.group_id is not null,
                          c.company, c.phone, c.description, c.favourite, c.hidden, c.active,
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
('the fixture', 'owner', $$select pg_temp.described(:contact mine)$$, '901|mine|:book own|t|Acme|1|d|f|t|t|a,b'),
-- only what is named
('one column: the others keep their values', 'owner',
 $$select pg_temp.described(public.update_contact_changes(:contact mine, '{"phone": "555"}'))$$,
 '901|mine|:book own|t|Acme|555|d|f|t|t|a,b'),
('a cleared flag and a text, nothing else', 'owner',
 $$select pg_temp.described(public.update_contact_changes(:contact mine, '{"hidden": false, "description": ""}'))$$,
 '901|mine|:book own|t|Acme|1||f|f|t|a,b'),
('a text cleared', 'owner',
 $$select pg_temp.described(public.update_contact_changes(:contact mine, '{"company": null}'))$$,
 '901|mine|:book own|t||1|d|f|t|t|a,b'),
('nothing named: nothing changes, the id', 'owner',
 $$select pg_temp.described(public.update_contact_changes(:contact mine, '{}', '[]', '[]'))$$,
 '901|mine|:book own|t|Acme|1|d|f|t|t|a,b'),
('a moved contact: its book and group', 'owner',
 $$select pg_temp.described(public.update_contact_changes(:contact mine,
        jsonb_build_object('book_id', :book other own, 'group_id', :group book other own)))$$,
 '901|mine|:book other own|t|Acme|1|d|f|t|t|a,b'),
('moved without a group', 'owner',
 $$select pg_temp.described(public.update_contact_changes(:contact mine,
        jsonb_build_object('book_id', :book other own, 'group_id', null)))$$,
 '901|mine|:book other own|f|Acme|1|d|f|t|t|a,b'),
('a group of another book: an error', 'owner',
 $$select public.update_contact_changes(:contact mine, jsonb_build_object('group_id', :group book other own))$$,
 'error 23503'),
('an ID beyond 64 bits: an error', 'owner',
 $$select public.update_contact_changes(:contact mine, '{"cid": 92233720368547758070}')$$, 'error 22003'),
-- links: only those named
('a tag added: the other links stay', 'owner',
 $$select pg_temp.described(public.update_contact_changes(:contact mine, '{}', jsonb_build_array(:tag c)))$$,
 '901|mine|:book own|t|Acme|1|d|f|t|t|a,b,c'),
('a tag removed: the other links stay', 'owner',
 $$select pg_temp.described(public.update_contact_changes(:contact mine, '{}', '[]', jsonb_build_array(:tag a)))$$,
 '901|mine|:book own|t|Acme|1|d|f|t|t|b'),
('a tag added that is linked already (elsewhere meanwhile)', 'owner',
 $$select pg_temp.described(public.update_contact_changes(:contact mine, '{}', jsonb_build_array(:tag a, :tag c)))$$,
 '901|mine|:book own|t|Acme|1|d|f|t|t|a,b,c'),
('a removed tag removed: no error', 'owner',
 $$select pg_temp.described(public.update_contact_changes(:contact mine, '{"alias": "x"}', '[]',
                                                          jsonb_build_array(:tag gone, :tag b)))$$,
 '901|x|:book own|t|Acme|1|d|f|t|t|a'),
('null lists change no links', 'owner',
 $$select pg_temp.described(public.update_contact_changes(:contact mine, '{"alias": "x"}', null, null))$$,
 '901|x|:book own|t|Acme|1|d|f|t|t|a,b'),
-- refusals write nothing
('a removed tag added: an error', 'owner',
 $$select public.update_contact_changes(:contact mine, '{"alias": "x"}', jsonb_build_array(:tag c, :tag gone))$$,
 'error 23503'),
('another account''s tag added: an error', 'owner',
 $$select public.update_contact_changes(:contact mine, '{}', jsonb_build_array(:tag s))$$, 'error 23503'),
('a tag both added and removed: an error', 'owner',
 $$select public.update_contact_changes(:contact mine, '{}', jsonb_build_array(:tag c), jsonb_build_array(:tag c))$$,
 'error 22023'),
('a column not allowed: an error', 'owner',
 $$select public.update_contact_changes(:contact mine, '{"alias": "x", "id": 1}')$$, 'error 22023'),
('a column not allowed, as a name of SQL: an error', 'owner',
 $$select public.update_contact_changes(:contact mine, '{"alias = ''x'' --": 1}')$$, 'error 22023'),
('a column the form does not write: an error', 'owner',
 $$select public.update_contact_changes(:contact mine, '{"created_at": "2020-01-01"}')$$, 'error 22023'),
('fields that is not an object: an error', 'owner',
 $$select public.update_contact_changes(:contact mine, '["alias"]')$$, 'error 22023'),
('fields null: an error', 'owner',
 $$select public.update_contact_changes(:contact mine, null)$$, 'error 22023'),
('tags_removed that is not a list: an error', 'owner',
 $$select public.update_contact_changes(:contact mine, '{}', '[]', '{"a": 1}')$$, 'error 22023'),
('tags_added that is not a list: an error', 'owner',
 $$select public.update_contact_changes(:contact mine, '{}', '{"a": 1}')$$, 'error 22023'),
('no such contact: no row, null', 'owner',
 $$select coalesce(public.update_contact_changes(-1, '{"alias": "x"}')::text, 'null')$$, 'null'),
-- rights
('a sharee with the edit right: his column only, the flag kept', 'sharee',
 $$select pg_temp.described(public.update_contact_changes(:contact shared, '{"alias": "renamed"}'))$$,
 '902|renamed|:book edits|f|Acme|1|d|f|f|t|s'),
('a sharee removes his own link', 'sharee',
 $$select pg_temp.described(public.update_contact_changes(:contact shared, '{}', '[]', jsonb_build_array(:tag s)))$$,
 '902|shared|:book edits|f|Acme|1|d|f|f|t|-'),
('the owner''s tag added by a sharee: an error', 'sharee',
 $$select public.update_contact_changes(:contact shared, '{}', jsonb_build_array(:tag a))$$, 'error 23503'),
('without the edit right: no row, null, no link', 'sharee',
 $$select coalesce(public.update_contact_changes(:contact read only, '{"alias": "x"}', jsonb_build_array(:tag s))::text,
                   'null')
          || '|' || (select count(*) from public.tag_contact tc where tc.contact_id = :contact read only)$$,
 'null|0'),
('without the edit right, links only: no row, null', 'sharee',
 $$select coalesce(public.update_contact_changes(:contact read only, '{}', jsonb_build_array(:tag s))::text, 'null')$$,
 'null'),
('a hidden contact of a shared book: no row, null', 'sharee',
 $$select coalesce(public.update_contact_changes(:contact shared hidden, '{"alias": "x"}')::text, 'null')$$, 'null'),
('a shared contact moved into the sharee''s own book: refused', 'sharee',
 $$select public.update_contact_changes(:contact shared, jsonb_build_object('book_id', :book sharee own, 'group_id', null))$$,
 'error 42501'),
('a stranger: no row, null', 'stranger',
 $$select coalesce(public.update_contact_changes(:contact mine, '{"alias": "x"}')::text, 'null')$$, 'null'),
('signed out: refused', 'anon',
 $$select public.update_contact_changes(:contact mine, '{"alias": "x"}')$$, 'error 42501');

-- Last, as they change the fixture: the sharee renames the shared contact (and
-- names the owner's tag for removal, which is not his to unlink), then the
-- owner, whose screen read it before, saves a phone number and a tag: all stay.
insert into cases (title, actor, stmt, expected, keep) values
('the sharee renames', 'sharee',
 $$select split_part(pg_temp.described(public.update_contact_changes(:contact shared, '{"alias": "renamed"}', '[]',
                                                                     jsonb_build_array(:tag a))), '|', 2)$$,
 'renamed', true),
('... the owner saves a phone number: the name stays', 'owner',
 $$select pg_temp.described(public.update_contact_changes(:contact shared, '{"phone": "555"}', jsonb_build_array(:tag b)))$$,
 '902|renamed|:book edits|f|Acme|555|d|f|f|t|a,b', false);

\ir case_runner.sql

rollback;
