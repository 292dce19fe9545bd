-- A page of the contact list walks the alias order through the contacts of
-- every account: the read rule cannot tell the planner how few books the
-- viewer reads, so each page passes the other accounts' entries in its range,
-- and the index on the prefix alone sent every one of them to the table to be
-- checked. This index holds what the rule reads ("book_id", "hidden") beside
-- the order's first column and the id: the rule is checked on the index
-- entries themselves, and only the viewer's own rows are read from the table,
-- joined back by id. The prefix keeps the entries small whatever the alias's
-- length.
create index contact_list_keys_idx on public.contact (alias_prefix, book_id, hidden, id);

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
       k.alias_prefix
from public.contact k
join public.contact c on c.id = k.id
left join public.tag_contact tc on tc.contact_id = c.id;

-- The new index serves every range the prefix index did.
drop index public.contact_alias_prefix_column_idx;

analyze public.contact;
