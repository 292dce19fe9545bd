-- A keyed page of the contact list starts where the page before ended: its
-- bound on the order's first column must reach the index as a range, under
-- the read rule, as the signed-in caller sends it through the REST gateway
-- (alias order in both directions with a part's upper bound, and the
-- connection ID order). A bound the rule keeps as a filter walks the index
-- from its first entry on every page. The alias order's pages must also
-- check the read rule on the index entries (an index-only scan of the keys),
-- or every other account's contact in the range is read from the table.
-- Plans that sort are priced out, so the plan shows whether the ordered index
-- can take the bound at all, whatever the table holds. Runs in one
-- transaction that is rolled back.
\set ON_ERROR_STOP 1
begin;

set local enable_seqscan = off;
set local enable_bitmapscan = off;
set local enable_sort = off;
select set_config('request.jwt.claims',
                  json_build_object('sub', gen_random_uuid(), 'role', 'authenticated')::text, true) \g /dev/null
set local role authenticated;

do $test$
declare
    v_case text[];
    v_line text;
    v_plan text;
begin
    foreach v_case slice 1 in array array[
        [$$select * from public.contact_list_view where user_id = auth.uid()
             and sort_key >= 'Ma' and sort_key < 'T'
             and (sort_key > 'Ma' or (sort_key = 'Ma' and alias > 'Ma'))
           order by sort_key, alias, id, tag_id limit 1000$$,
         'Index Only Scan using contact_list_sort_keys_idx on contact k\s+Index Cond: \(\(sort_key >= .*sort_key < '],
        [$$select * from public.contact_list_view where user_id = auth.uid()
             and sort_key <= 'Ma'
             and (sort_key < 'Ma' or (sort_key = 'Ma' and alias < 'Ma'))
           order by sort_key desc, alias desc, id desc, tag_id desc limit 1000$$,
         'Index Only Scan Backward using contact_list_sort_keys_idx on contact k\s+Index Cond: \(sort_key <= '],
        [$$select * from public.contact_list_view where user_id = auth.uid()
             and cid >= '500' and (cid > '500' or (cid = '500' and id > '7'))
           order by cid, id, tag_id limit 1000$$,
         'Index Cond: \(cid >= ']]
    loop
        v_plan := '';
        for v_line in execute 'explain (costs off) ' || v_case[1] loop
            v_plan := v_plan || E'\n' || v_line;
        end loop;
        if v_plan !~ v_case[2] then
            raise exception E'the page does not start at its bound in the index (%) in\n  %\nplan:%',
                v_case[2], v_case[1], v_plan;
        end if;
    end loop;
    raise notice 'keyed pages start at their bound in the index';
end
$test$;

rollback;
