-- The public bucket of avatar pictures. Anyone may read; signed-in accounts
-- upload under "img/" and never overwrite an existing picture (no update policy,
-- so an upsert is refused).
insert into storage.buckets (id, name, public)
values ('avatar', 'avatar', true)
on conflict (id) do nothing;

create policy avatar_public_read on storage.objects for select to anon, authenticated
    using (bucket_id = 'avatar');
create policy avatar_upload on storage.objects for insert to authenticated
    with check (bucket_id = 'avatar' and (storage.foldername(name))[1] = 'img');
