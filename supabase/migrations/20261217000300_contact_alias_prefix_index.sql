-- Names of any length, and a contact list order whose index stays lean.
--
-- The covering alias index held the whole alias and avatar address in every
-- entry, and a btree entry holds at most about 2.7 kB: a longer name could not
-- be saved or imported. Its entries could not share space either (an index
-- with included columns is never deduplicated), so after mass deletions it
-- grew far beyond its live rows and the planner left it for slower plans.
--
-- The list is now ordered by the alias's first 64 characters, then the whole
-- alias: the same order (a text's first characters sort as the text does in
-- the database's code point order), served by an index on those 64 characters
-- alone, whose entries stay small whatever the name and deduplicate. The view
-- shows them as "alias_prefix", so that the list can order and page by them
-- through the REST interface; nothing stored changes.

create or replace view public.contact_list_view with (security_invoker = true) as
select c.id,
       c.cid,
       c.alias,
       c.avatar_url,
       c.book_id,
       c.group_id,
       tc.tag_id,
       c.favourite,
       c.hidden,
       c.active,
       (select auth.uid()) as user_id,
       left(c.alias, 64) as alias_prefix
from public.contact c
left join public.tag_contact tc on tc.contact_id = c.id;

create index contact_alias_prefix_idx on public.contact (left(alias, 64));
drop index public.contact_alias_id_covering_idx;

-- The two foreign keys whose referencing side had no index: removing a group
-- read every contact to clear their "group_id", and removing a contact read
-- the whole connection history. The group index replaces the one on
-- "group_id" alone, which it serves as well.
create index contact_group_book_idx on public.contact (group_id, book_id) where group_id is not null;
drop index public.contact_group_idx;
create index session_contact_idx on public.session (contact_id);

analyze public.contact;
analyze public.session;
