-- The duplicate checks (the import's one query for all its connection IDs and
-- the contact form's check of one) look contacts up by "cid" among everything the
-- caller can read; without an index each check reads every contact.
create index if not exists contact_cid_idx on public.contact (cid);
