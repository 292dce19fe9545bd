-- Saving an edited contact writes only what its editor changed.
--
-- update_contact_with_tags writes all 13 columns of the form and replaces the
-- caller's links by the chosen set, so a save from a screen opened earlier
-- undid what another computer or a sharee had saved since: a rename came back,
-- a cleared hidden flag was set again, a tag linked meanwhile was unlinked.
-- This function takes the changes themselves: the columns to write and the
-- links to add and to remove. A column left out keeps the value stored when the
-- update runs (the newest, also when another save commits first), and links
-- not named stay. update_contact_with_tags stays for clients that still call it.
--
-- It runs with the caller's rights (security invoker): the row-level security
-- of "contact", "tag" and "tag_contact" applies to every statement inside.

-- contact_id: the contact to change. fields: a jsonb object of the columns to
-- write, each only when named; the names allowed are those the form writes
-- ("book_id", "group_id", "cid", "alias", "description", "company", "person",
-- "phone", "email", "favourite", "hidden", "active", "avatar_url"), any other
-- name is refused (22023) before anything is written. A contact's group belongs
-- to its book ("contact_group_in_book_fkey"), so a move names both. tags_added:
-- a jsonb array of the caller's tag ids to link (a tag removed meanwhile, or
-- another account's, is refused: 23503); tags_removed: a jsonb array of tag ids
-- whose links of the caller's own tags go (a link already gone is no error).
-- null for either list changes no links; a tag in both lists is refused (22023).
-- Returns contact_id, or null when row-level security left no row to change
-- (no such contact, no edit right, hidden from the caller), and then nothing
-- else is written either. With no column named, the row is still updated to
-- itself, so the links change only where the caller may edit the contact.
create function public.update_contact_changes(contact_id bigint, fields jsonb,
                                              tags_added jsonb default '[]', tags_removed jsonb default '[]')
returns bigint
language plpgsql volatile security invoker set search_path = '' as $$
declare
    v_columns constant text[] := array['book_id', 'group_id', 'cid', 'alias', 'description', 'company', 'person',
                                       'phone', 'email', 'favourite', 'hidden', 'active', 'avatar_url'];
    v_fields  jsonb := update_contact_changes.fields;
    v_unknown text;
    v_added   bigint[];
    v_removed bigint[];
    v_id      bigint;
begin
    if v_fields is null or jsonb_typeof(v_fields) <> 'object' then
        raise exception 'fields must be an object of column values' using errcode = '22023';
    end if;
    select k into v_unknown from jsonb_object_keys(v_fields) as k where k <> all (v_columns) limit 1;
    if v_unknown is not null then
        raise exception 'fields names a column that cannot be written'
            using errcode = '22023', detail = format('Key %s is not a column of the contact form.', quote_literal(v_unknown));
    end if;
    if update_contact_changes.tags_removed is not null and jsonb_typeof(update_contact_changes.tags_removed) <> 'null'
       and jsonb_typeof(update_contact_changes.tags_removed) <> 'array' then
        raise exception 'tags_removed must be an array of tag ids' using errcode = '22023';
    end if;
    v_added := private.contact_tag_ids(update_contact_changes.tags_added);
    select coalesce(array_agg(distinct e.value::bigint), '{}') into v_removed
    from jsonb_array_elements_text(case jsonb_typeof(update_contact_changes.tags_removed)
                                       when 'array' then update_contact_changes.tags_removed
                                       else '[]' end) as e(value);
    if v_added && v_removed then
        raise exception 'a tag cannot be both added and removed' using errcode = '22023';
    end if;

    update public.contact c
    set book_id     = case when v_fields ? 'book_id' then r.book_id else c.book_id end,
        group_id    = case when v_fields ? 'group_id' then r.group_id else c.group_id end,
        cid         = case when v_fields ? 'cid' then r.cid else c.cid end,
        alias       = case when v_fields ? 'alias' then r.alias else c.alias end,
        description = case when v_fields ? 'description' then r.description else c.description end,
        company     = case when v_fields ? 'company' then r.company else c.company end,
        person      = case when v_fields ? 'person' then r.person else c.person end,
        phone       = case when v_fields ? 'phone' then r.phone else c.phone end,
        email       = case when v_fields ? 'email' then r.email else c.email end,
        favourite   = case when v_fields ? 'favourite' then r.favourite else c.favourite end,
        hidden      = case when v_fields ? 'hidden' then r.hidden else c.hidden end,
        active      = case when v_fields ? 'active' then r.active else c.active end,
        avatar_url  = case when v_fields ? 'avatar_url' then r.avatar_url else c.avatar_url end
    from jsonb_populate_record(null::public.contact, v_fields) as r
    where c.id = update_contact_changes.contact_id
    returning c.id into v_id;
    if v_id is null then
        return null;
    end if;

    delete from public.tag_contact tc
    where tc.contact_id = v_id
      and tc.tag_id = any (v_removed)
      and tc.tag_id in (select t.id from public.tag t where t.user_id = auth.uid());
    insert into public.tag_contact (tag_id, contact_id)
    select t, v_id from unnest(v_added) as t
    on conflict do nothing;
    return v_id;
end
$$;

revoke all on function public.update_contact_changes(bigint, jsonb, jsonb, jsonb) from public, anon;
grant execute on function public.update_contact_changes(bigint, jsonb, jsonb, jsonb) to authenticated, service_role;
