-- Runs a table of SQL cases as signed-in or anonymous callers, the way the REST
-- gateway sets the role and the JWT claims. Included (\ir) by *_test.sql files
-- inside their own transaction, after they have filled three temp tables:
--
--   actors (actor text, uid uuid)        who may run a case ('anon' and 'service',
--                                        the service role, need no row)
--   ids    (name text, id bigint)        fixture ids, written as :name in statements
--   cases  (n serial, title, actor, stmt, expected, keep)
--
-- and, where a file needs them, two more columns of cases:
--
--   setup   text                         run first, as the actor, within the case
--   session text                         the token's session_id ('s1' when absent)
--
-- Each statement yields one value (a count, an id, a text) and is compared with
-- expected (where :name is replaced too), or with "error <SQLSTATE>". A case's
-- changes (its setup's too) are undone unless keep is true.

create function pg_temp.with_ids(p_text text) returns text
language plpgsql as $$
declare
    id_row record;
begin
    -- Longest names first, so that ":book a" does not eat ":book a2".
    for id_row in select name, id from ids order by length(name) desc loop
        p_text := replace(p_text, ':' || id_row.name, id_row.id::text);
    end loop;
    return p_text;
end
$$;

create function pg_temp.run_cases() returns void
language plpgsql as $runner$
declare
    c        record;
    v_case   jsonb;
    v_setup  text;
    v_stmt   text;
    v_expect text;
    v_result text;
    failures text := '';
begin
    for c in select * from cases order by n loop
        v_case := to_jsonb(c);
        v_setup := pg_temp.with_ids(v_case ->> 'setup');
        v_stmt := pg_temp.with_ids(c.stmt);
        v_expect := pg_temp.with_ids(c.expected);
        begin
            if c.actor = 'anon' then
                perform set_config('request.jwt.claims', '{"role":"anon"}', true);
                perform set_config('role', 'anon', true);
            elsif c.actor = 'service' then
                perform set_config('request.jwt.claims', '{"role":"service_role"}', true);
                perform set_config('role', 'service_role', true);
            else
                perform set_config('request.jwt.claims',
                                   json_build_object('sub', (select a.uid from actors a where a.actor = c.actor),
                                                     'role', 'authenticated', 'aud', 'authenticated',
                                                     'session_id', coalesce(v_case ->> 'session', 's1'))::text,
                                   true);
                perform set_config('role', 'authenticated', true);
            end if;
            if v_setup is not null then
                execute v_setup;
            end if;
            execute v_stmt into v_result;
            perform set_config('role', 'none', true);
            if not c.keep then
                -- Undo the statement's changes: leave the block by an error of our own.
                raise exception using errcode = 'T0001', message = coalesce(v_result, '<null>');
            end if;
        exception
            when sqlstate 'T0001' then v_result := sqlerrm;
            when others then v_result := 'error ' || sqlstate;
        end;
        if v_result is distinct from v_expect then
            failures := failures || format(E'\n  %s. %s [%s]: expected %s, got %s', c.n, c.title, c.actor, v_expect, v_result);
        end if;
    end loop;
    if failures <> '' then
        raise exception 'cases failed:%', failures;
    end if;
    raise notice 'all % cases passed', (select count(*) from cases);
end
$runner$;

do $$ begin perform pg_temp.run_cases(); end $$;
