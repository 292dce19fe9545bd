-- Roles a hosted project already has. Idempotent: run on every start.
do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'anon') then
    create role anon nologin noinherit;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'authenticated') then
    create role authenticated nologin noinherit;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'service_role') then
    create role service_role nologin noinherit bypassrls;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'authenticator') then
    create role authenticator login noinherit;
  end if;
  -- Owners of the auth and storage schemas, as on a hosted project. The gateway
  -- plays the auth and storage services too, so it switches to these roles for
  -- their internal bookkeeping (never on behalf of a request's JWT role).
  if not exists (select 1 from pg_roles where rolname = 'supabase_auth_admin') then
    create role supabase_auth_admin nologin noinherit createrole;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'supabase_storage_admin') then
    create role supabase_storage_admin nologin noinherit createrole;
  end if;
end
$$;

grant anon, authenticated, service_role to authenticator;
grant supabase_auth_admin, supabase_storage_admin to authenticator;
grant anon, authenticated, service_role to supabase_storage_admin;

alter role authenticator set statement_timeout = '8s';
alter role authenticator set lock_timeout = '8s';
