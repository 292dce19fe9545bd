-- The contact import stores a whole file at once: every contact or none.
--
-- p_contacts is a JSON array of objects {"cid": text of decimal digits,
-- "alias": text, "description": text}. Every contact goes into p_book_id and,
-- when p_group_id is not null, into that group of the book; it gets p_avatar_url
-- as its picture and empty company, person, phone and e-mail. The function runs
-- with the caller's rights, so the row-level rules decide whether the caller may
-- add to the book, and the group must belong to the book (the contact's
-- composite key). One statement: a refused or malformed contact stores nothing.
-- Returns the number of contacts stored.
create function public.import_contacts(p_book_id bigint, p_group_id bigint, p_avatar_url text,
                                       p_contacts jsonb)
returns bigint
language plpgsql
security invoker
set search_path = ''
as $$
declare
    v_count bigint;
begin
    if p_book_id is null then
        raise exception 'no book to import into' using errcode = '22004';
    end if;
    if jsonb_typeof(p_contacts) is distinct from 'array' then
        raise exception 'contacts must be a JSON array' using errcode = '22023';
    end if;
    if exists (select 1 from jsonb_array_elements(p_contacts) c
               where jsonb_typeof(c) <> 'object'
                  or jsonb_typeof(c -> 'cid') is distinct from 'string'
                  or (c ->> 'cid') !~ '^[0-9]{1,19}$'
                  or jsonb_typeof(c -> 'alias') is distinct from 'string'
                  or jsonb_typeof(c -> 'description') is distinct from 'string') then
        raise exception 'a contact is not {"cid": digits, "alias": text, "description": text}'
            using errcode = '22023';
    end if;

    insert into public.contact (cid, alias, description, book_id, group_id, avatar_url,
                                company, person, phone, email)
    select (c ->> 'cid')::bigint, c ->> 'alias', c ->> 'description', p_book_id, p_group_id,
           p_avatar_url, '', '', '', ''
    from jsonb_array_elements(p_contacts) with ordinality as e(c, n)
    order by e.n;
    get diagnostics v_count = row_count;
    return v_count;
end
$$;

revoke all on function public.import_contacts(bigint, bigint, text, jsonb) from public, anon;
grant execute on function public.import_contacts(bigint, bigint, text, jsonb) to authenticated;
