-- The duplicate checks find contacts by connection ID through an index, as the
-- signed-in caller asks through the REST gateway (the import's one query for a
-- list of IDs, the contact form's for one). Sequential scans are priced out, so
-- the plan shows whether an index can serve the filter at all, whatever the
-- table holds. Runs in one transaction that is rolled back.
\set ON_ERROR_STOP 1
begin;

set local enable_seqscan = off;
select set_config('request.jwt.claims',
                  json_build_object('sub', gen_random_uuid(), 'role', 'authenticated')::text, true) \g /dev/null
set local role authenticated;

do $test$
declare
    v_stmt text;
    v_line text;
    v_plan text;
begin
    foreach v_stmt in array array[
        $$select * from public.contact_list_view where user_id = auth.uid() and cid in ('101', '102', '103')$$,
        $$select * from public.contact_list_view where cid = '101' and user_id = auth.uid() and id <> '7' limit 1$$]
    loop
        v_plan := '';
        for v_line in execute 'explain (costs off) ' || v_stmt loop
            v_plan := v_plan || E'\n' || v_line;
        end loop;
        if v_plan !~ 'Index (Only )?Scan using contact_cid_idx|Bitmap Index Scan on contact_cid_idx' then
            raise exception E'no index serves the connection ID filter of\n  %\nplan:%', v_stmt, v_plan;
        end if;
    end loop;
    raise notice 'connection ID lookups use the index';
end
$test$;

rollback;
