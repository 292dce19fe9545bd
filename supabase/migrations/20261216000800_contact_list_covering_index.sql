-- The contact list pages through "contact_list_view" in alias order (then id).
-- The planner cannot see how few books the read rule's list of visible books
-- holds, so for those pages it walks the alias index through every account's
-- contacts and drops the ones of other books. With every column the view and
-- the read rule need in the index itself, that walk reads the index alone
-- (an index-only scan): a contact of another account costs one index entry
-- instead of a visit to its table row. It serves every lookup the plain
-- (alias, id) index did. Nothing stored and no access rule changes.
--
-- A btree entry holds at most about 2.7 kB, so an alias and an avatar address
-- together longer than that cannot be stored; the app's addresses are short
-- storage links.

create index contact_alias_id_covering_idx on public.contact (alias, id)
    include (book_id, hidden, cid, avatar_url, group_id, favourite, active);
drop index public.contact_alias_id_idx;

analyze public.contact;
