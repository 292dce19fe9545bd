-- Views the app reads. They run with the caller's rights (security_invoker), so
-- the tables' row-level security applies through them.

create view public.book_list_view with (security_invoker = true) as
select b.id,
       b.name,
       b.description,
       case when coalesce(b.password, '') = '' then b.password
            else private.book_password_marker() end as password,
       b."default",
       b.shared,
       b.active,
       -- Lower case, so that a filter with the lower-cased domain of an address
       -- matches however the owner typed it.
       lower(b.share_user_domain) as share_user_domain,
       b.share_contact_add,
       b.share_contact_edit,
       b.share_contact_remove,
       b.user_id,
       exists (select 1 from public.contact c where c.book_id = b.id) as has_contacts,
       exists (select 1 from public."group" g where g.book_id = b.id) as has_groups
from public.book b;

create view public.book_share_list_view with (security_invoker = true) as
select s.book_id,
       b.name as book_name,
       s.user_id,
       private.share_email(s.book_id, s.user_id) as email,
       case when coalesce(b.password, '') = '' then b.password
            else private.book_password_marker() end as password,
       s.contact_add,
       s.contact_edit,
       s.contact_remove,
       b.shared as book_shared
from public.book_share s
join public.book b on b.id = s.book_id;

-- One row per visible contact and tag of the viewer (tag_id null when it has
-- none); "user_id" is the viewer, so filtering on one's own id lists every
-- contact one may see.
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
       (select auth.uid()) as user_id
from public.contact c
left join public.tag_contact tc on tc.contact_id = c.id;

create view public.group_list_view with (security_invoker = true) as
select g.id,
       g.name,
       g.description,
       g.book_id,
       g.active,
       exists (select 1 from public.contact c where c.group_id = g.id) as has_contacts
from public."group" g;

create view public.session_list_view with (security_invoker = true) as
select s.id,
       s.contact_id,
       s.user_id,
       s.added,
       c.alias,
       c.cid
from public.session s
left join public.contact c on c.id = s.contact_id;

create view public.tag_contact_list_view with (security_invoker = true) as
select tc.tag_id,
       tc.contact_id,
       t.name
from public.tag_contact tc
join public.tag t on t.id = tc.tag_id;

revoke all on public.book_list_view, public.book_share_list_view, public.contact_list_view,
              public.group_list_view, public.session_list_view, public.tag_contact_list_view
    from anon;
grant select on public.book_list_view, public.book_share_list_view, public.contact_list_view,
                public.group_list_view, public.session_list_view, public.tag_contact_list_view
    to authenticated;
