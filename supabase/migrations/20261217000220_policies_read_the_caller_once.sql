-- auth.uid() in a rule is worked out again for every row the rule looks at;
-- as a scalar sub-select it is worked out once per statement. Who may read
-- and write what is unchanged.

alter policy user_select_own on public."user"
    using (id = (select auth.uid()));
alter policy user_update_own on public."user"
    using (id = (select auth.uid())) with check (id = (select auth.uid()));

alter policy book_select on public.book
    using (user_id = (select auth.uid()) or id in (select private.shared_book_ids()));
alter policy book_insert on public.book
    with check (user_id = (select auth.uid()));
alter policy book_update on public.book
    using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()));
alter policy book_delete on public.book
    using (user_id = (select auth.uid()));

alter policy tag_all on public.tag
    using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()));

alter policy tag_contact_insert on public.tag_contact
    with check (tag_id in (select t.id from public.tag t where t.user_id = (select auth.uid()))
                and exists (select 1 from public.contact c where c.id = contact_id));
alter policy tag_contact_delete on public.tag_contact
    using (tag_id in (select t.id from public.tag t where t.user_id = (select auth.uid())));

alter policy session_select on public.session
    using (user_id = (select auth.uid()));
alter policy session_insert on public.session
    with check (user_id = (select auth.uid()) and exists (select 1 from public.contact c where c.id = contact_id));
alter policy session_delete on public.session
    using (user_id = (select auth.uid()));

-- Functions that run with the caller's search_path could be steered by it.
alter function private.book_password_marker() set search_path = '';
alter function private.my_session_id() set search_path = '';
