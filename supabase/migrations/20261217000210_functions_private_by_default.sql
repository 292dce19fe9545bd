-- A new function is closed to the anonymous role until a migration grants it,
-- so that no function can forget to keep it out. The
-- grant to PUBLIC is the database's own default for every schema; the grant
-- to the API roles in "public" is the schema's. Both are dropped for what the
-- role running the migrations creates from now on; authenticated and
-- service_role keep theirs in "public", so each function grants only what
-- differs.

alter default privileges revoke execute on functions from public;
alter default privileges in schema public revoke execute on functions from anon;

-- Functions made before this that anon may still run: the roles that may run
-- them keep that right by a grant of their own, anon loses it.
do $$
declare
    f regprocedure;
    r text;
begin
    for f in
        select p.oid::regprocedure
        from pg_proc p
        join pg_namespace n on n.oid = p.pronamespace
        where n.nspname in ('public', 'private')
          and not exists (select 1 from pg_depend d where d.objid = p.oid and d.deptype = 'e')
          and has_function_privilege('anon', p.oid, 'execute')
    loop
        foreach r in array array['authenticated', 'service_role'] loop
            if has_function_privilege(r, f, 'execute') then
                execute format('grant execute on function %s to %I', f, r);
            end if;
        end loop;
        execute format('revoke execute on function %s from public, anon', f);
    end loop;
end
$$;
