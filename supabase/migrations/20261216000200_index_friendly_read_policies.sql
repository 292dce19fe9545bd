-- Read rules the planner can use an index for, on a backend that holds many
-- accounts. Written as "column in (select ...)" a rule is a filter evaluated
-- for every row of every account; written as "column = any (array(select ...))"
-- the list of visible books (or tags) is worked out once per statement and
-- becomes an index condition. Who may read what is unchanged.

alter policy contact_select on public.contact
    using (book_id = any (array(select private.owned_book_ids()))
           or (not hidden and book_id = any (array(select private.unlocked_shared_book_ids()))));

alter policy tag_contact_select on public.tag_contact
    using (tag_id = any (array(select t.id from public.tag t where t.user_id = (select auth.uid()))));

alter policy group_select on public."group"
    using (book_id = any (array(select private.owned_book_ids()))
           or book_id = any (array(select private.shared_book_ids())));

alter policy book_share_select on public.book_share
    using (user_id = (select auth.uid())
           or book_id = any (array(select private.owned_book_ids())));

-- The contact list reads its rows in alias order (then id), page by page: the
-- index hands the first pages over without sorting every visible contact.
create index contact_alias_id_idx on public.contact (alias, id);

-- A contact's tags, found by the contact and filtered by the caller's tags in
-- the index itself. It serves every lookup the single-column index did.
create index tag_contact_contact_tag_idx on public.tag_contact (contact_id, tag_id);
drop index public.tag_contact_contact_idx;

analyze public.contact;
analyze public.tag_contact;
