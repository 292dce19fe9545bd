-- The helpers behind the read rules asked for the caller's id (and e-mail
-- domain, and sign-in session) once for every book row they looked at: each
-- auth.uid() reads the request's claims and parses them as JSON again. Written
-- as scalar sub-selects, each is worked out once per call of the helper. What
-- the helpers answer is unchanged.

create or replace function private.owned_book_ids() returns setof bigint
language sql stable security definer set search_path = '' as $$
    select b.id from public.book b where b.user_id = (select auth.uid())
$$;

create or replace function private.shared_book_ids() returns setof bigint
language sql stable security definer set search_path = '' as $$
    select b.id
    from public.book b
    where b.shared
      and b.user_id <> (select auth.uid())
      and (exists (select 1 from public.book_share s
                   where s.book_id = b.id and s.user_id = (select auth.uid()))
           or (b.share_user_domain is not null
               and lower(b.share_user_domain) = (select private.my_domain())))
$$;

create or replace function private.unlocked_shared_book_ids() returns setof bigint
language sql stable security definer set search_path = '' as $$
    select id from private.shared_book_ids() as id
    where not private.book_is_protected(id)
       or exists (select 1 from private.book_unlock u
                  where u.book_id = id and u.user_id = (select auth.uid())
                    and u.session_id = (select private.my_session_id()))
$$;
