-- The reader's sort key that orders the contact list and the side panel's
-- lists is one fold, private.reader_sort_key, and it gives every text the key
-- that the contact's column first gave it (the expression of the migration
-- that added "contact"."sort_key", read from that file as it landed): every
-- code point of the basic plane alone and between other letters, some of the
-- other planes, texts around the 64 characters the key keeps, and mixed texts
-- of ASCII, accented, Greek and Cyrillic letters and any other characters.
-- The columns of the contact, the book, the group and the tag hold that key.
-- Runs in one transaction that is rolled back.
\set ON_ERROR_STOP 1
\set landed `sed -n '/generated always as (/,/) stored;/{/generated always as (/d; s/) stored;$//; p}' "$SQL_TEST_DIR/../migrations/20261220000100_contact_list_reader_order.sql"`
begin;

select set_config('reader_sort_key_test.landed', :'landed', true) \g /dev/null

do $$
declare
    v_landed text := current_setting('reader_sort_key_test.landed');
begin
    if v_landed !~ '^\s*translate\(left\(alias, 64\),' then
        raise exception 'the landed key was not found in its migration: %', left(v_landed, 80);
    end if;
    execute format('create function pg_temp.landed_key(alias text) returns text language sql immutable as %L',
                   'select ' || v_landed);
end
$$;

create temp table texts (what text, t text) on commit drop;

-- Every code point of the basic plane but the surrogates, alone (ASCII ones
-- take the short way) and after a capital and before an accented letter (so
-- every one is translated among others).
insert into texts
select 'U+' || to_hex(cp), chr(cp) from generate_series(1, 65535) cp where cp not between 55296 and 57343
union all
select 'Q U+' || to_hex(cp) || ' ź', 'Q' || chr(cp) || 'ź' from generate_series(1, 65535) cp
where cp not between 55296 and 57343;

-- Other planes, the edges of the 64 characters, the empty text.
insert into texts values
    ('U+10000', chr(65536)), ('U+1F600 among letters', 'Ab' || chr(128512) || 'Ł'), ('U+10FFFF', chr(1114111)),
    ('empty', ''),
    ('64 ASCII then Ł', repeat('Ab', 32) || 'Ł'),
    ('63 ASCII then Ł', repeat('a', 63) || 'ŁZ'),
    ('Ł then 70 capitals', 'Ł' || repeat('A', 70)),
    ('70 Polish capitals', repeat('ŻÓŁĆ', 18)),
    ('Polish names', 'Ćwiczenia, Łódź, Żółw, ala, zebra, Biuro'),
    ('signs', ' !"#$%&''()*+,-./:;<=>?@[\]^_`{|}~');

-- Mixed texts of 1 to 90 characters, the same on every run.
select setseed(0.25) \g /dev/null
insert into texts
select 'mixed ' || n,
       (select string_agg(chr(case
                                  when r < 0.45 then 32 + floor(random() * 95)::int
                                  when r < 0.65 then 192 + floor(random() * 400)::int
                                  when r < 0.75 then 880 + floor(random() * 400)::int
                                  when r < 0.85 then 7680 + floor(random() * 256)::int
                                  else (array[1 + floor(random() * 55295)::int,
                                              57344 + floor(random() * 8191)::int])[1 + floor(random() * 2)::int]
                              end), '')
        from (select random() as r from generate_series(1, 1 + (n * 7919) % 90)) c)
from generate_series(1, 4000) n;

do $$
declare
    v_wrong text;
    v_count bigint;
begin
    select count(*), string_agg(what || ': ' || coalesce(private.reader_sort_key(t), '<null>') || ' ≠ ' ||
                                coalesce(pg_temp.landed_key(t), '<null>'), E'\n  ' order by what)
                     filter (where r <= 10)
      into v_count, v_wrong
    from (select what, t, row_number() over (order by what) r from texts
          where private.reader_sort_key(t) is distinct from pg_temp.landed_key(t)) w;
    if v_count > 0 then
        raise exception E'% texts get another key than the landed one, e.g.\n  %', v_count, v_wrong;
    end if;
    if private.reader_sort_key(null) is not null then
        raise exception 'a missing text has a key';
    end if;
    if (select count(*) from texts) < 130000 then
        raise exception 'the texts were not made';
    end if;
end
$$;

-- Each table's column holds the fold of its name.
insert into auth.users (id, email, email_confirmed_at)
values ('00000000-0000-0000-0000-00000000a5c1', 'owner@reader-sort-key.test', now());
with b as (
    insert into public.book (user_id, name) values ('00000000-0000-0000-0000-00000000a5c1', 'Łódź Zebra')
    returning id),
g as (insert into public."group" (book_id, name) select id, 'Ćwiczenia ALA' from b),
c as (insert into public.contact (book_id, cid, alias) select id, 1, 'Żółw Biuro' from b)
insert into public.tag (user_id, name) values ('00000000-0000-0000-0000-00000000a5c1', 'ĆMA Pilne');

do $$
declare
    v_keys text;
begin
    select string_agg(k, ', ' order by k) into v_keys from (
        select sort_key as k from public.book where name = 'Łódź Zebra'
        union all select sort_key from public."group" where name = 'Ćwiczenia ALA'
        union all select sort_key from public.contact where alias = 'Żółw Biuro'
        union all select sort_key from public.tag where name = 'ĆMA Pilne') k;
    if v_keys is distinct from 'cma pilne, cwiczenia ala, lodz zebra, zolw biuro' then
        raise exception 'the stored keys are %', v_keys;
    end if;
end
$$;

rollback;
