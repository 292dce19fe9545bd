-- Row-level security: the backend, not the client, decides who reads and writes
-- what. Anonymous callers read nothing but "settings".

alter table public."user"      enable row level security;
alter table public.book        enable row level security;
alter table public.book_share  enable row level security;
alter table public."group"     enable row level security;
alter table public.contact     enable row level security;
alter table public.tag         enable row level security;
alter table public.tag_contact enable row level security;
alter table public.session     enable row level security;
alter table public.settings    enable row level security;

revoke all on all tables in schema public from anon;
revoke all on all sequences in schema public from anon;
grant select on public.settings to anon;
grant select on public.settings to authenticated;
revoke insert, update, delete, truncate on public.settings from authenticated;

-- "user": an account reads its own row and changes only its connection prefix.
revoke insert, update, delete, truncate on public."user" from authenticated;
grant select on public."user" to authenticated;
grant update (connection_url_prefix) on public."user" to authenticated;
create policy user_select_own on public."user" for select to authenticated
    using (id = auth.uid());
create policy user_update_own on public."user" for update to authenticated
    using (id = auth.uid()) with check (id = auth.uid());

create policy settings_read on public.settings for select to anon, authenticated using (true);

-- "book": the owner does everything; accounts it is shared with read it.
create policy book_select on public.book for select to authenticated
    using (user_id = auth.uid() or id in (select private.shared_book_ids()));
create policy book_insert on public.book for insert to authenticated
    with check (user_id = auth.uid());
create policy book_update on public.book for update to authenticated
    using (user_id = auth.uid()) with check (user_id = auth.uid());
create policy book_delete on public.book for delete to authenticated
    using (user_id = auth.uid());

-- "book_share": the book's owner manages them; the shared account reads its own.
create policy book_share_select on public.book_share for select to authenticated
    using (user_id = auth.uid() or book_id in (select private.owned_book_ids()));
create policy book_share_insert on public.book_share for insert to authenticated
    with check (book_id in (select private.owned_book_ids()));
create policy book_share_update on public.book_share for update to authenticated
    using (book_id in (select private.owned_book_ids()))
    with check (book_id in (select private.owned_book_ids()));
create policy book_share_delete on public.book_share for delete to authenticated
    using (book_id in (select private.owned_book_ids()));

-- "group": the book's owner manages them; accounts the book is shared with read
-- them (also before a protected book is unlocked: the side panel lists them).
create policy group_select on public."group" for select to authenticated
    using (book_id in (select private.owned_book_ids())
           or book_id in (select private.shared_book_ids()));
create policy group_insert on public."group" for insert to authenticated
    with check (book_id in (select private.owned_book_ids()));
create policy group_update on public."group" for update to authenticated
    using (book_id in (select private.owned_book_ids()))
    with check (book_id in (select private.owned_book_ids()));
create policy group_delete on public."group" for delete to authenticated
    using (book_id in (select private.owned_book_ids()));

-- "contact": the owner of the book does everything. Accounts the book is shared
-- with see its contacts but the hidden ones (a protected book only once
-- unlocked in this sign-in session) and add, edit or remove them with the
-- matching right.
create policy contact_select on public.contact for select to authenticated
    using (book_id in (select private.owned_book_ids())
           or (not hidden and book_id in (select private.unlocked_shared_book_ids())));
create policy contact_insert on public.contact for insert to authenticated
    with check (book_id in (select private.owned_book_ids())
                or private.shared_right(book_id, 'add'));
create policy contact_update on public.contact for update to authenticated
    using (book_id in (select private.owned_book_ids())
           or (not hidden and private.shared_right(book_id, 'edit')))
    with check (book_id in (select private.owned_book_ids())
                or private.shared_right(book_id, 'edit'));
create policy contact_delete on public.contact for delete to authenticated
    using (book_id in (select private.owned_book_ids())
           or (not hidden and private.shared_right(book_id, 'remove')));

-- "tag": each account's own.
create policy tag_all on public.tag for all to authenticated
    using (user_id = auth.uid()) with check (user_id = auth.uid());

-- "tag_contact": links of the caller's tags to contacts the caller may see.
create policy tag_contact_select on public.tag_contact for select to authenticated
    using (tag_id in (select t.id from public.tag t where t.user_id = auth.uid()));
create policy tag_contact_insert on public.tag_contact for insert to authenticated
    with check (tag_id in (select t.id from public.tag t where t.user_id = auth.uid())
                and exists (select 1 from public.contact c where c.id = contact_id));
create policy tag_contact_delete on public.tag_contact for delete to authenticated
    using (tag_id in (select t.id from public.tag t where t.user_id = auth.uid()));

-- "session": each account writes and reads its own history, for contacts it sees.
revoke update on public.session from authenticated;
create policy session_select on public.session for select to authenticated
    using (user_id = auth.uid());
create policy session_insert on public.session for insert to authenticated
    with check (user_id = auth.uid() and exists (select 1 from public.contact c where c.id = contact_id));
create policy session_delete on public.session for delete to authenticated
    using (user_id = auth.uid());
