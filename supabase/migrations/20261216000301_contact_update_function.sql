-- An edited contact and the caller's tag links on it in one transaction.
--
-- Deleting every link and then inserting one at a time would lose tags on any
-- failure part-way; an update that row-level security turned into an update of
-- no row (no right, a contact hidden or removed meanwhile) would still write
-- tags. This function writes all of it or nothing, and says when no row changed.
--
-- It runs with the caller's rights (security invoker): the row-level security
-- of "contact", "tag" and "tag_contact" applies to every statement inside.

-- Sets the 13 columns the form writes (as insert_contact_with_tags takes them)
-- on the contact contact_id. tag_ids: null keeps the contact's tag links; a
-- jsonb array of the caller's tag ids replaces the caller's own links by those
-- (other accounts' links on a shared contact stay). Returns contact_id, or null
-- when no row was changed, and then nothing else is written either.
create function public.update_contact_with_tags(contact_id bigint, contact jsonb, tag_ids jsonb default null)
returns bigint
language plpgsql volatile security invoker set search_path = '' as $$
declare
    v_keep_tags boolean := update_contact_with_tags.tag_ids is null
                           or jsonb_typeof(update_contact_with_tags.tag_ids) = 'null';
    v_tags      bigint[] := private.contact_tag_ids(update_contact_with_tags.tag_ids);
    v_id        bigint;
begin
    if update_contact_with_tags.contact is null or jsonb_typeof(update_contact_with_tags.contact) <> 'object' then
        raise exception 'contact must be an object of column values' using errcode = '22023';
    end if;
    update public.contact c
    set book_id = r.book_id, group_id = r.group_id, cid = r.cid, alias = r.alias,
        description = r.description, company = r.company, person = r.person, phone = r.phone,
        email = r.email, favourite = r.favourite, hidden = r.hidden, active = r.active,
        avatar_url = r.avatar_url
    from jsonb_populate_record(null::public.contact, update_contact_with_tags.contact) as r
    where c.id = update_contact_with_tags.contact_id
    returning c.id into v_id;
    if v_id is null then
        return null;
    end if;
    if not v_keep_tags then
        delete from public.tag_contact tc
        where tc.contact_id = v_id
          and tc.tag_id in (select t.id from public.tag t where t.user_id = auth.uid())
          and tc.tag_id <> all (v_tags);
        insert into public.tag_contact (tag_id, contact_id)
        select t, v_id from unnest(v_tags) as t
        on conflict do nothing;
    end if;
    return v_id;
end
$$;

revoke all on function public.update_contact_with_tags(bigint, jsonb, jsonb) from public, anon;
grant execute on function public.update_contact_with_tags(bigint, jsonb, jsonb) to authenticated, service_role;
