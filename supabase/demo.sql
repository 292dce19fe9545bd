-- Demo books, groups, tags and contacts for one account.
-- Run as a superuser with: psql -v owner=<user uuid> -v avatar=<default avatar address> -f demo.sql
\set ON_ERROR_STOP 1
begin;

-- The demo's connections open with the remote-desktop scheme: its first Connect
-- opens rdp://<ID> instead of asking for a prefix in Settings.
update public."user" set connection_url_prefix = 'rdp://' where id = :'owner';

insert into public.book (user_id, name, description, "default", shared, active) values
    (:'owner', 'Biuro', 'Komputery w biurze', true, false, true),
    (:'owner', 'Klienci', 'Stanowiska klientów', false, false, true),
    (:'owner', 'Dom', null, false, false, true);

insert into public."group" (name, description, book_id)
select g.name, g.description, b.id
from (values ('Księgowość', 'Dział księgowości', 'Biuro'),
             ('Serwerownia', null, 'Biuro'),
             ('Warszawa', null, 'Klienci')) as g(name, description, book)
join public.book b on b.name = g.book and b.user_id = :'owner';

insert into public.tag (name, user_id) values
    ('pilne', :'owner'), ('serwer', :'owner'), ('VIP', :'owner');

-- The IDs, read as an IPv4 address the way a client reads a host of digits
-- alone, are all in 127.0.0.0/8: a first Connect stays on this machine and never
-- dials someone else's host.
insert into public.contact (cid, alias, book_id, group_id, description, company, person, email, phone,
                            favourite, avatar_url)
select c.cid, c.alias, b.id, g.id, c.description, c.company, c.person, c.email, c.phone, c.favourite, :'avatar'
from (values
    (2131234567, 'Recepcja', 'Biuro', null, 'Komputer przy wejściu', 'Biuro', 'Anna Nowak', 'recepcja@example.com', '+48 22 100 20 30', true),
    (2132345678, 'Księgowa 1', 'Biuro', 'Księgowość', null, 'Biuro', 'Ewa Kowalska', null, null, false),
    (2133456789, 'Księgowa 2', 'Biuro', 'Księgowość', null, 'Biuro', 'Jan Wiśniewski', null, null, false),
    (2134567891, 'Serwer plików', 'Biuro', 'Serwerownia', 'NAS w szafie', null, null, null, null, true),
    (2135678912, 'Kontroler domeny', 'Biuro', 'Serwerownia', null, null, null, null, null, false),
    (2136789123, 'Apteka Centrum', 'Klienci', 'Warszawa', 'Kasa główna', 'Apteka Centrum', 'Piotr Zieliński', 'kontakt@apteka.example.com', '+48 22 555 01 02', false),
    (2137891234, 'Kancelaria Lex', 'Klienci', 'Warszawa', null, 'Kancelaria Lex', 'Maria Lewandowska', null, null, true),
    (2138912345, 'Piekarnia', 'Klienci', null, null, 'Piekarnia Kłos', null, null, '+48 600 700 800', false),
    (2139123456, 'Laptop', 'Dom', null, null, null, null, null, null, false),
    (2140234567, 'Komputer dzieci', 'Dom', null, null, null, null, null, null, false)
) as c(cid, alias, book, grp, description, company, person, email, phone, favourite)
join public.book b on b.name = c.book and b.user_id = :'owner'
left join public."group" g on g.name = c.grp and g.book_id = b.id;

insert into public.tag_contact (tag_id, contact_id)
select t.id, c.id
from (values ('pilne', 'Recepcja'), ('serwer', 'Serwer plików'), ('serwer', 'Kontroler domeny'),
             ('VIP', 'Kancelaria Lex'), ('pilne', 'Kancelaria Lex')) as x(tag, alias)
join public.tag t on t.name = x.tag and t.user_id = :'owner'
join public.contact c on c.alias = x.alias
join public.book b on b.id = c.book_id and b.user_id = :'owner';

commit;
