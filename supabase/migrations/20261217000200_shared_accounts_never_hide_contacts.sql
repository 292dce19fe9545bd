-- Hiding a contact is the owner's decision: an account a book is shared with
-- adds and edits visible contacts only. The rules check the row as written,
-- so neither an update without a filter nor an insert that asks for no answer
-- carries "hidden" = true past them.

alter policy contact_insert on public.contact
    with check (book_id in (select private.owned_book_ids())
                or (not hidden and private.shared_right(book_id, 'add')));

alter policy contact_update on public.contact
    using (book_id in (select private.owned_book_ids())
           or (not hidden and private.shared_right(book_id, 'edit')))
    with check (book_id in (select private.owned_book_ids())
                or (not hidden and private.shared_right(book_id, 'edit')));
