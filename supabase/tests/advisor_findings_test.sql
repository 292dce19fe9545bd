-- What a hosted project's database advisors would flag in the schema: rules
-- that work out the caller's id once per row, functions that run with the
-- caller's search_path, and functions the anonymous role may run. And a new
-- function is closed to the anonymous role unless a migration grants it.
-- Runs in one transaction that is rolled back.
\set ON_ERROR_STOP 1
begin;

do $$
declare
    found text;
begin
    -- auth.uid() outside a scalar sub-select, in any rule of any schema.
    select string_agg(schemaname || '.' || tablename || ' ' || policyname, ', ') into found
    from pg_policies
    where regexp_replace(coalesce(qual, '') || ' ' || coalesce(with_check, ''),
                         '\( SELECT auth\.(uid|jwt|role|email)\(\) AS \w+\)', '', 'g')
          ~ 'auth\.(uid|jwt|role|email)\(\)';
    if found is not null then
        raise exception 'rules that call auth functions once per row: %', found;
    end if;

    -- Our functions (not those of extensions) without a fixed search_path.
    select string_agg(p.oid::regprocedure::text, ', ') into found
    from pg_proc p join pg_namespace n on n.oid = p.pronamespace
    where n.nspname in ('public', 'private')
      and not exists (select 1 from pg_depend d where d.objid = p.oid and d.deptype = 'e')
      and not exists (select 1 from unnest(coalesce(p.proconfig, '{}')) c where c like 'search_path=%');
    if found is not null then
        raise exception 'functions without a fixed search_path: %', found;
    end if;

    select string_agg(p.oid::regprocedure::text, ', ') into found
    from pg_proc p join pg_namespace n on n.oid = p.pronamespace
    where n.nspname in ('public', 'private')
      and not exists (select 1 from pg_depend d where d.objid = p.oid and d.deptype = 'e')
      and has_function_privilege('anon', p.oid, 'execute');
    if found is not null then
        raise exception 'functions the anonymous role may run: %', found;
    end if;
end
$$;

-- Functions made now, as migrations make them.
create function public.advisor_probe_public() returns int language sql set search_path = '' as $$ select 1 $$;
create function private.advisor_probe_private() returns int language sql set search_path = '' as $$ select 1 $$;

do $$
declare
    c record;
    failures text := '';
begin
    for c in
        select * from (values
            ('public.advisor_probe_public()', 'anon', false),
            ('public.advisor_probe_public()', 'authenticated', true),
            ('public.advisor_probe_public()', 'service_role', true),
            ('private.advisor_probe_private()', 'anon', false),
            ('private.advisor_probe_private()', 'authenticated', false),
            ('private.advisor_probe_private()', 'service_role', false)
        ) as t(fn, role_name, expected)
    loop
        if has_function_privilege(c.role_name, c.fn, 'execute') is distinct from c.expected then
            failures := failures || format(E'\n  %s by %s: expected %s', c.fn, c.role_name, c.expected);
        end if;
    end loop;
    if failures <> '' then
        raise exception 'execute rights of new functions:%', failures;
    end if;
end
$$;

-- And the anonymous role is refused when it calls one.
set local role anon;
do $$
begin
    perform public.advisor_probe_public();
    raise exception 'anon ran a function no migration granted to it';
exception
    when insufficient_privilege then null;
end
$$;
reset role;

rollback;
