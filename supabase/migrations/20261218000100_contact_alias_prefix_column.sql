-- Keyed pages of the contact list start where the page before ended, and an
-- index range should take them there directly.
--
-- "alias_prefix" was worked out in the view as left(alias, 64), and the index
-- was built on that expression. Under the read rule a condition of the caller
-- may only be used as an index range when every function in it is leak-proof
-- (it would otherwise see rows the rule hides), and left() is not: the page's
-- bound "alias_prefix >= …" stayed a filter, so every page walked the index
-- from the first entry and cost more the further it lay. Stored as a column,
-- the same 64 characters are compared with the text operators alone, which
-- are leak-proof, and the bound becomes the index range.
--
-- The column is computed by the database from the alias; nobody writes it.
-- It compares by code point ("C"), the order the database's own C.UTF-8
-- gives: what the list shows and its order are unchanged, the comparison
-- needs no locale, and the client may cut the list into parts at texts of its
-- own making, whatever the database's default collation.

alter table public.contact
    add column alias_prefix text collate "C" generated always as (left(alias, 64)) stored;

-- A view's column cannot change its collation in place: the view is made
-- again, with the rights it had.
drop view public.contact_list_view;
create view public.contact_list_view with (security_invoker = true) as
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
       c.alias_prefix
from public.contact c
left join public.tag_contact tc on tc.contact_id = c.id;

revoke all on public.contact_list_view from anon;
grant select on public.contact_list_view to authenticated;

create index contact_alias_prefix_column_idx on public.contact (alias_prefix);
drop index public.contact_alias_prefix_idx;

analyze public.contact;
