-- Free-text columns get a length limit far above any real use, so that no row
-- can grow without bound: every answer that carries it stays of a known size,
-- and a text past the limit is refused with a check violation (an answer of
-- 400 the app names in its own words) instead of being stored.
--
-- Texts that an index holds whole (book, group and tag names, the sharing
-- domain) get a lower limit: an index entry holds at most about 2,700 bytes,
-- and a longer text failed with an internal error; 500 characters of up to 4
-- bytes each stay below that. The limits are named "<table>_<column>_length",
-- which the app looks for.
--
-- "not valid": rows stored before are kept as they are; every new or changed
-- row is checked.

alter table public.contact
    add constraint contact_alias_length check (char_length(alias) <= 20000) not valid,
    add constraint contact_description_length check (char_length(description) <= 20000) not valid,
    add constraint contact_email_length check (char_length(email) <= 20000) not valid,
    add constraint contact_phone_length check (char_length(phone) <= 20000) not valid,
    add constraint contact_person_length check (char_length(person) <= 20000) not valid,
    add constraint contact_company_length check (char_length(company) <= 20000) not valid,
    add constraint contact_avatar_url_length check (char_length(avatar_url) <= 20000) not valid;

alter table public.book
    add constraint book_name_length check (char_length(name) <= 500) not valid,
    add constraint book_description_length check (char_length(description) <= 20000) not valid,
    add constraint book_share_user_domain_length check (char_length(share_user_domain) <= 500) not valid;

alter table public."group"
    add constraint group_name_length check (char_length(name) <= 500) not valid,
    add constraint group_description_length check (char_length(description) <= 20000) not valid;

alter table public.tag
    add constraint tag_name_length check (char_length(name) <= 500) not valid;

alter table public."user"
    add constraint user_connection_url_prefix_length check (char_length(connection_url_prefix) <= 20000) not valid;
