-- The read rules of "contact" and "group" as one list of visible books each,
-- so that the planner reads a viewer's contacts through the book index rather
-- than guessing from two lists at once that most of the table is visible.
-- Who may read what is unchanged: a contact is visible when its book is the
-- caller's own, or is a shared book unlocked for the caller and the contact is
-- not hidden; written as "in one of those books, and not hidden unless the book
-- is the caller's own".

alter policy contact_select on public.contact
    using (book_id = any (array(select private.owned_book_ids()
                                union all
                                select private.unlocked_shared_book_ids()))
           and (not hidden or book_id = any (array(select private.owned_book_ids()))));

alter policy group_select on public."group"
    using (book_id = any (array(select private.owned_book_ids()
                                union all
                                select private.shared_book_ids())));
