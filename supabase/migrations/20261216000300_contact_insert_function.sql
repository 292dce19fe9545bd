-- A new contact and its tag links in one transaction.
--
-- Inserting the contact and then one link at a time would leave a contact with
-- part of its tags when a step fails, and the next Save would make a second
-- contact. This function writes all of it or nothing.
--
-- It runs with the caller's rights (security invoker): the row-level security
-- of "contact", "tag" and "tag_contact" applies to every statement inside.

-- The tag ids of a jsonb array, in order and without repeats, after checking
-- that each is a tag the caller owns; a tag removed meanwhile (or another
-- account's) is refused like a missing foreign key, so nothing is written.
-- In "private", which the REST interface does not expose.
create function private.contact_tag_ids(tag_ids jsonb) returns bigint[]
language plpgsql stable security invoker set search_path = '' as $$
declare
    v_ids     bigint[];
    v_missing bigint;
begin
    if contact_tag_ids.tag_ids is null or jsonb_typeof(contact_tag_ids.tag_ids) = 'null' then
        return '{}';
    end if;
    if jsonb_typeof(contact_tag_ids.tag_ids) <> 'array' then
        raise exception 'tag_ids must be an array of tag ids' using errcode = '22023';
    end if;
    select coalesce(array_agg(x.id order by x.first_ord), '{}')
    into v_ids
    from (select e.value::bigint as id, min(e.ord) as first_ord
          from jsonb_array_elements_text(contact_tag_ids.tag_ids) with ordinality as e(value, ord)
          group by e.value::bigint) x;
    -- "tag" shows the caller only its own tags.
    select i into v_missing
    from unnest(v_ids) as i
    where not exists (select 1 from public.tag t where t.id = i)
    limit 1;
    if v_missing is not null then
        raise exception 'A chosen tag does not exist'
            using errcode = '23503',
                  detail = format('Key (tag_id)=(%s) is not present in table "tag".', v_missing);
    end if;
    return v_ids;
end
$$;

-- Inserts the contact from the 13 columns the form writes ("book_id",
-- "group_id", "cid", "alias", "description", "company", "person", "phone",
-- "email", "favourite", "hidden", "active", "avatar_url"; other keys are
-- ignored) and links it to tag_ids (a jsonb array of tag ids). Returns the new
-- contact's id. A contact its author could not read back (a hidden contact in
-- a book shared with the author) is refused by the row-level security.
create function public.insert_contact_with_tags(contact jsonb, tag_ids jsonb default '[]')
returns bigint
language plpgsql volatile security invoker set search_path = '' as $$
declare
    v_tags bigint[] := private.contact_tag_ids(insert_contact_with_tags.tag_ids);
    v_id   bigint;
begin
    if insert_contact_with_tags.contact is null or jsonb_typeof(insert_contact_with_tags.contact) <> 'object' then
        raise exception 'contact must be an object of column values' using errcode = '22023';
    end if;
    insert into public.contact (book_id, group_id, cid, alias, description, company, person, phone, email,
                                favourite, hidden, active, avatar_url)
    select r.book_id, r.group_id, r.cid, r.alias, r.description, r.company, r.person, r.phone, r.email,
           r.favourite, r.hidden, r.active, r.avatar_url
    from jsonb_populate_record(null::public.contact, insert_contact_with_tags.contact) as r
    returning id into v_id;
    insert into public.tag_contact (tag_id, contact_id)
    select t, v_id from unnest(v_tags) as t;
    return v_id;
end
$$;

revoke all on function private.contact_tag_ids(jsonb) from public, anon;
revoke all on function public.insert_contact_with_tags(jsonb, jsonb) from public, anon;
grant execute on function private.contact_tag_ids(jsonb) to authenticated, service_role;
grant execute on function public.insert_contact_with_tags(jsonb, jsonb) to authenticated, service_role;
