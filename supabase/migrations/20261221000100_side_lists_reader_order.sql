-- The side panel's lists (own books, their groups, the books shared by name
-- and by domain, the tags) in a reader's order, as the contact list is, and one
-- fold behind every such order.
--
-- The names were ordered by code point, capitals before small letters and
-- every accented letter after "z" ("Biuro, Dom, ala, zebra, Ćwiczenia, Łódź").
-- Each of these tables now stores a sort key made from its name by the fold
-- the contact's alias already had (the first 64 characters, capitals made
-- small, accents taken off, by a fixed table rather than by any locale), and
-- the views the panel reads show it; the panel orders by the key, then the
-- name, then the id.
--
-- The fold is one function, which the contact's key uses too: it was written
-- into the contact's column alone, and a second copy of its table would drift.
-- It gives every text the key the contact's column gave it, and it is cheaper
-- on every write:
--   * a text of ASCII characters alone (one byte each) needs only its capitals
--     made small, which lower() does by the "C" rules (A-Z only) without a
--     look at the table; that is most names;
--   * any other text is made small in the same way and then translated, by a
--     table that starts with the characters met most often (the small ASCII
--     letters, digits and signs, standing for themselves, and the Polish
--     letters): translate() looks each character up from the table's start,
--     and a character the table lacked was compared with all of its 807
--     entries before it was left as it was.
-- A PL/pgSQL function with a fixed search_path costs far less a call than a
-- SQL one with it (whose every call runs a plan); a search_path left to the
-- caller is what the hosted project's advisor warns of. Only the roles that
-- write the tables run it.
--
-- The keys compare by code point ("C"), the same on every server.

create function private.reader_sort_key(p_text text) returns text
language plpgsql immutable strict parallel safe set search_path = '' as $$
declare
    v_head text := pg_catalog.left(p_text, 64);
begin
    if pg_catalog.octet_length(v_head) = pg_catalog.char_length(v_head) then
        return pg_catalog.lower(v_head collate "C");
    end if;
    return pg_catalog.translate(
        pg_catalog.lower(v_head collate "C"),
            ' aeoinrstzcwykldpmujbghłęąóśżćńźf.-1203456789vxqŁŚŻĆÓŹĄĘŃ,_&'
            '/()''"@#+:;!?*=%$<>[]^`{|}~äöüéèàáíúçñêâôûîëïåøščřžýěůÄÖÜÉŠČŘ'
            'ŽÀÁÂÃÅÆÇÈÊËÌÍÎÏÐÑÒÔÕØÙÚÛÝÞãìðòõùÿĀāĂăĈĉĊċĎďĐđĒēĔĕĖėĚĜĝĞğĠġĢģ'
            'ĤĥĦħĨĩĪīĬĭĮįİıĲĴĵĶķĹĺĻļĽľĿŀŅņŇňŊŌōŎŏŐőŒŔŕŖŗŜŝŞşŢţŤťŦŧŨũŪūŬŭŮ'
            'ŰűŲųŴŵŶŷŸſƁƂƄƆƇƉƊƋƎƏƐƑƓƔƖƗƘƚƜƝƟƠơƢƤƦƧƩƬƮƯưƱƲƳƵƶƷƸƼǄǅǇǈǊǋǍǎǏǐ'
            'ǑǒǓǔǕǖǗǘǙǚǛǜǞǟǠǡǢǣǤǦǧǨǩǪǫǬǭǮǯǰǱǲǴǵǶǷǸǹǺǻǼǽǾǿȀȁȂȃȄȅȆȇȈȉȊȋȌȍȎȏ'
            'ȐȑȒȓȔȕȖȗȘșȚțȜȞȟȠȢȤȦȧȨȩȪȫȬȭȮȯȰȱȲȳȺȻȽȾɁɃɄɅɆɈɊɌɎͰͲʹͶͿΆΈΉΊΌΎΏΐΑΒ'
            'ΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩΪΫάέήίΰϊϋόύώϏϓϔϘϚϜϞϠϢϤϦϨϪϬϮϴϷϹϺϽϾϿЀЁЂЃ'
            'ЄЅІЇЈЉЊЋЌЍЎЏАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯѠѢѤѦѨѪѬѮѰѲѴѶѸѺѼѾ'
            'ҀҊҌҎҐҒҔҖҘҚҜҞҠҢҤҦҨҪҬҮҰҲҴҶҸҺҼҾӀӁӃӅӇӉӋӍӐӒӔӖӘӚӜӞӠӢӤӦӨӪӬӮӰӲӴӶӸӺӼӾ'
            'ḀḁḂḃḄḅḆḇḈḉḊḋḌḍḎḏḐḑḒḓḔḕḖḗḘḙḚḛḜḝḞḟḠḡḢḣḤḥḦḧḨḩḪḫḬḭḮḯḰḱḲḳḴḵḶḷḸḹḺḻ'
            'ḼḽḾḿṀṁṂṃṄṅṆṇṈṉṊṋṌṍṎṏṐṑṒṓṔṕṖṗṘṙṚṛṜṝṞṟṠṡṢṣṤṥṦṧṨṩṪṫṬṭṮṯṰṱṲṳṴṵṶṷ'
            'ṸṹṺṻṼṽṾṿẀẁẂẃẄẅẆẇẈẉẊẋẌẍẎẏẐẑẒẓẔẕẖẗẘẙẛẞẠạẢảẤấẦầẨẩẪẫẬậẮắẰằẲẳẴẵẶặ'
            'ẸẹẺẻẼẽẾếỀềỂểỄễỆệỈỉỊịỌọỎỏỐốỒồỔổỖỗỘộỚớỜờỞởỠỡỢợỤụỦủỨứỪừỬửỮữỰựỲỳ'
            'ỴỵỶỷỸỹỺỼỾ',
            ' aeoinrstzcwykldpmujbghleaoszcnzf.-1203456789vxqlszcozaen,_&'
            '/()''"@#+:;!?*=%$<>[]^`{|}~aoueeaaiucneaouieiaoscrzyeuaouescr'
            'zaaaaaæceeeiiiidnoooouuuyþaidoouyaaaaccccddddeeeeeeegggggggg'
            'hhhhiiiiiiiiiiĳjjkkllllllllnnnnŋooooooœrrrrssssttttttuuuuuuu'
            'uuuuwwyyysɓƃƅɔƈɖɗƌǝəɛƒɠɣɩiƙlɯɲɵooƣƥʀƨʃƭʈuuʊʋƴzzʒƹƽǆǆǉǉǌǌaaii'
            'oouuuuuuuuuuaaaaææǥggkkooooʒʒjǳǳggƕƿnnaaææooaaaaeeeeiiiioooo'
            'rrrruuuussttȝhhƞȣȥaaeeooooooooyyⱥȼlⱦɂƀʉʌɇɉɋɍɏͱͳʹͷϳαεηιουωιαβ'
            'γδεζηθικλμνξοπρστυφχψωιυαεηιυιυουωϗϒϒϙϛϝϟϡϣϥϧϩϫϭϯθϸϲϻͻͼͽѐёђѓ'
            'єѕіїјљњћќѝўџабвгдежзийклмнопрстуфхцчшщъыьэюяѡѣѥѧѩѫѭѯѱѳѵѷѹѻѽѿ'
            'ҁҋҍҏґғҕҗҙқҝҟҡңҥҧҩҫҭүұҳҵҷҹһҽҿӏӂӄӆӈӊӌӎӑӓӕӗәӛӝӟӡӣӥӧөӫӭӯӱӳӵӷӹӻӽӿ'
            'aabbbbbbccddddddddddeeeeeeeeeeffgghhhhhhhhhhiiiikkkkkkllllll'
            'llmmmmmmnnnnnnnnoooooooopppprrrrrrrrssssssssssttttttttuuuuuu'
            'uuuuvvvvwwwwwwwwwwxxxxyyzzzzzzhtwysßaaaaaaaaaaaaaaaaaaaaaaaa'
            'eeeeeeeeeeeeeeeeiiiioooooooooooooooooooooooouuuuuuuuuuuuuuyy'
            'yyyyyyỻỽỿ');
end
$$;

revoke all on function private.reader_sort_key(text) from public, anon;
grant execute on function private.reader_sort_key(text) to authenticated, service_role;

-- The contact's key, made again by the function: a generated column's
-- expression cannot be changed in place, and the view and the index that read
-- it go and come back as they were.
drop view public.contact_list_view;
alter table public.contact
    drop column sort_key,
    add column sort_key text collate "C" generated always as (private.reader_sort_key(alias)) stored;

create view public.contact_list_view with (security_invoker = true) as
select c.id,
       c.cid,
       c.alias,
       c.avatar_url,
       c.book_id,
       c.group_id,
       tc.tag_id,
       c.favourite,
       c.hidden,
       c.active,
       (select auth.uid()) as user_id,
       c.alias_prefix,
       k.sort_key
from public.contact k
join public.contact c on c.id = k.id
left join public.tag_contact tc on tc.contact_id = c.id;

revoke all on public.contact_list_view from anon;
grant select on public.contact_list_view to authenticated;

create index contact_list_sort_keys_idx on public.contact (sort_key, book_id, hidden, id);

-- The names of the side panel's lists. Nobody writes these columns.
alter table public.book
    add column sort_key text collate "C" generated always as (private.reader_sort_key(name)) stored;
alter table public."group"
    add column sort_key text collate "C" generated always as (private.reader_sort_key(name)) stored;
alter table public.tag
    add column sort_key text collate "C" generated always as (private.reader_sort_key(name)) stored;

-- The views show the key as their last column; everything else stays.
create or replace view public.book_list_view with (security_invoker = true) as
select b.id,
       b.name,
       b.description,
       case when coalesce(b.password, '') = '' then b.password
            else private.book_password_marker() end as password,
       b."default",
       b.shared,
       b.active,
       -- Lower case, so that a filter with the lower-cased domain of an address
       -- matches however the owner typed it.
       lower(b.share_user_domain) as share_user_domain,
       b.share_contact_add,
       b.share_contact_edit,
       b.share_contact_remove,
       b.user_id,
       exists (select 1 from public.contact c where c.book_id = b.id) as has_contacts,
       exists (select 1 from public."group" g where g.book_id = b.id) as has_groups,
       b.sort_key
from public.book b;

create or replace view public.book_share_list_view with (security_invoker = true) as
select s.book_id,
       b.name as book_name,
       s.user_id,
       private.share_email(s.book_id, s.user_id) as email,
       case when coalesce(b.password, '') = '' then b.password
            else private.book_password_marker() end as password,
       s.contact_add,
       s.contact_edit,
       s.contact_remove,
       b.shared as book_shared,
       b.sort_key as book_sort_key
from public.book_share s
join public.book b on b.id = s.book_id;

create or replace view public.group_list_view with (security_invoker = true) as
select g.id,
       g.name,
       g.description,
       g.book_id,
       g.active,
       exists (select 1 from public.contact c where c.group_id = g.id) as has_contacts,
       g.sort_key
from public."group" g;

analyze public.contact;
