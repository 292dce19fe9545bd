-- The text limits are checked only where a text is new or changed. As "not
-- valid" check constraints they were checked on every row an update wrote, so
-- a row stored before the limits with a longer text could no longer be changed
-- at all, not even in its other columns (a contact with a long description
-- could not be made a favourite). A trigger per table now checks each limited
-- text of an inserted row, and of an updated row only when it differs from the
-- stored one, and refuses it as the constraint did: SQLSTATE 23514
-- (check_violation), the constraint name "<table>_<column>_length" (which the
-- app looks for in the message) and PostgreSQL's own wording.
--
-- Cost: the triggers fire only for updates that set a limited column, and
-- call their function only for a row with a text of more bytes than the limit
-- (below); the usual row costs a few length tests.

create function private.contact_text_limits() returns trigger
language plpgsql security invoker set search_path = '' as $$
declare
    col text;
begin
    col := case
        when octet_length(new.alias) > 20000 and char_length(new.alias) > 20000
             and (tg_op = 'INSERT' or new.alias is distinct from old.alias) then 'alias'
        when octet_length(new.description) > 20000 and char_length(new.description) > 20000
             and (tg_op = 'INSERT' or new.description is distinct from old.description) then 'description'
        when octet_length(new.email) > 20000 and char_length(new.email) > 20000
             and (tg_op = 'INSERT' or new.email is distinct from old.email) then 'email'
        when octet_length(new.phone) > 20000 and char_length(new.phone) > 20000
             and (tg_op = 'INSERT' or new.phone is distinct from old.phone) then 'phone'
        when octet_length(new.person) > 20000 and char_length(new.person) > 20000
             and (tg_op = 'INSERT' or new.person is distinct from old.person) then 'person'
        when octet_length(new.company) > 20000 and char_length(new.company) > 20000
             and (tg_op = 'INSERT' or new.company is distinct from old.company) then 'company'
        when octet_length(new.avatar_url) > 20000 and char_length(new.avatar_url) > 20000
             and (tg_op = 'INSERT' or new.avatar_url is distinct from old.avatar_url) then 'avatar_url'
    end;
    if col is not null then
        raise exception using errcode = 'check_violation', schema = 'public', table = 'contact', column = col,
            constraint = 'contact_' || col || '_length',
            message = format('new row for relation "contact" violates check constraint "contact_%s_length"', col);
    end if;
    return new;
end
$$;

create function private.book_text_limits() returns trigger
language plpgsql security invoker set search_path = '' as $$
declare
    col text;
begin
    col := case
        when octet_length(new.name) > 500 and char_length(new.name) > 500
             and (tg_op = 'INSERT' or new.name is distinct from old.name) then 'name'
        when octet_length(new.description) > 20000 and char_length(new.description) > 20000
             and (tg_op = 'INSERT' or new.description is distinct from old.description) then 'description'
        when octet_length(new.share_user_domain) > 500 and char_length(new.share_user_domain) > 500
             and (tg_op = 'INSERT' or new.share_user_domain is distinct from old.share_user_domain)
            then 'share_user_domain'
    end;
    if col is not null then
        raise exception using errcode = 'check_violation', schema = 'public', table = 'book', column = col,
            constraint = 'book_' || col || '_length',
            message = format('new row for relation "book" violates check constraint "book_%s_length"', col);
    end if;
    return new;
end
$$;

create function private.group_text_limits() returns trigger
language plpgsql security invoker set search_path = '' as $$
declare
    col text;
begin
    col := case
        when octet_length(new.name) > 500 and char_length(new.name) > 500
             and (tg_op = 'INSERT' or new.name is distinct from old.name) then 'name'
        when octet_length(new.description) > 20000 and char_length(new.description) > 20000
             and (tg_op = 'INSERT' or new.description is distinct from old.description) then 'description'
    end;
    if col is not null then
        raise exception using errcode = 'check_violation', schema = 'public', table = 'group', column = col,
            constraint = 'group_' || col || '_length',
            message = format('new row for relation "group" violates check constraint "group_%s_length"', col);
    end if;
    return new;
end
$$;

create function private.tag_text_limits() returns trigger
language plpgsql security invoker set search_path = '' as $$
begin
    if octet_length(new.name) > 500 and char_length(new.name) > 500
       and (tg_op = 'INSERT' or new.name is distinct from old.name) then
        raise exception using errcode = 'check_violation', schema = 'public', table = 'tag', column = 'name',
            constraint = 'tag_name_length',
            message = 'new row for relation "tag" violates check constraint "tag_name_length"';
    end if;
    return new;
end
$$;

create function private.user_text_limits() returns trigger
language plpgsql security invoker set search_path = '' as $$
begin
    if octet_length(new.connection_url_prefix) > 20000 and char_length(new.connection_url_prefix) > 20000
       and (tg_op = 'INSERT' or new.connection_url_prefix is distinct from old.connection_url_prefix) then
        raise exception using errcode = 'check_violation', schema = 'public', table = 'user',
            column = 'connection_url_prefix', constraint = 'user_connection_url_prefix_length',
            message = 'new row for relation "user" violates check constraint "user_connection_url_prefix_length"';
    end if;
    return new;
end
$$;

-- BEFORE triggers run in the order of their names: these sort after the
-- tables' others, so that the texts are checked as they will be stored. The
-- condition calls the function only for a row with a text of more bytes than
-- its limit; every other row costs a few length tests (of the stored size,
-- without reading a long text).
create trigger contact_text_limits
    before insert or update of alias, description, email, phone, person, company, avatar_url on public.contact
    for each row
    when (octet_length(new.alias) > 20000 or octet_length(new.description) > 20000
          or octet_length(new.email) > 20000 or octet_length(new.phone) > 20000
          or octet_length(new.person) > 20000 or octet_length(new.company) > 20000
          or octet_length(new.avatar_url) > 20000)
    execute function private.contact_text_limits();
create trigger book_text_limits
    before insert or update of name, description, share_user_domain on public.book
    for each row
    when (octet_length(new.name) > 500 or octet_length(new.description) > 20000
          or octet_length(new.share_user_domain) > 500)
    execute function private.book_text_limits();
create trigger group_text_limits
    before insert or update of name, description on public."group"
    for each row
    when (octet_length(new.name) > 500 or octet_length(new.description) > 20000)
    execute function private.group_text_limits();
create trigger tag_text_limits
    before insert or update of name on public.tag
    for each row
    when (octet_length(new.name) > 500)
    execute function private.tag_text_limits();
create trigger user_text_limits
    before insert or update of connection_url_prefix on public."user"
    for each row
    when (octet_length(new.connection_url_prefix) > 20000)
    execute function private.user_text_limits();

alter table public.contact
    drop constraint contact_alias_length,
    drop constraint contact_description_length,
    drop constraint contact_email_length,
    drop constraint contact_phone_length,
    drop constraint contact_person_length,
    drop constraint contact_company_length,
    drop constraint contact_avatar_url_length;

alter table public.book
    drop constraint book_name_length,
    drop constraint book_description_length,
    drop constraint book_share_user_domain_length;

alter table public."group"
    drop constraint group_name_length,
    drop constraint group_description_length;

alter table public.tag
    drop constraint tag_name_length;

alter table public."user"
    drop constraint user_connection_url_prefix_length;
