-- The contact list in a reader's order, wherever the migrations run.
--
-- The list was ordered by the alias's first 64 characters by code point:
-- capitals before small letters, and every accented letter after "z"
-- ("Ewa, Zenon, adam, Ćma, Łukasz"). A collation cannot mend that everywhere:
-- a hosted database is C.UTF-8, its server may have no ICU collations, and
-- where one was created it has been seen to leave the order as it was. So the
-- database works out a sort key as the contact is written: the first 64
-- characters with capitals made small and accents taken off (Latin, Greek and
-- Cyrillic letters; a Cyrillic letter keeps its marks, which make another
-- letter there), by a fixed table of characters rather than by any locale, and
-- compared by code point ("C"), which every PostgreSQL does alike. The list
-- orders by the key, then the whole alias, then the contact: "adam, Ćma, Ewa,
-- ewa, Lena, Łukasz", the same on every server.
--
-- Like the prefix before it, the key is a stored column compared by the text
-- operators alone (leak-proof), so that a page's bound on it is an index
-- range under the read rule; nobody writes it.

alter table public.contact
    add column sort_key text collate "C" generated always as (
        translate(left(alias, 64),
                  'ABCDEFGHIJKLMNOPQRSTUVWXYZÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖØÙÚÛÜÝÞàáâã'
                       'äåçèéêëìíîïðñòóôõöøùúûüýÿĀāĂăĄąĆćĈĉĊċČčĎďĐđĒēĔĕĖėĘęĚěĜĝĞğĠġĢ'
                       'ģĤĥĦħĨĩĪīĬĭĮįİıĲĴĵĶķĹĺĻļĽľĿŀŁłŃńŅņŇňŊŌōŎŏŐőŒŔŕŖŗŘřŚśŜŝŞşŠšŢţ'
                       'ŤťŦŧŨũŪūŬŭŮůŰűŲųŴŵŶŷŸŹźŻżŽžſƁƂƄƆƇƉƊƋƎƏƐƑƓƔƖƗƘƚƜƝƟƠơƢƤƦƧƩƬƮƯư'
                       'ƱƲƳƵƶƷƸƼǄǅǇǈǊǋǍǎǏǐǑǒǓǔǕǖǗǘǙǚǛǜǞǟǠǡǢǣǤǦǧǨǩǪǫǬǭǮǯǰǱǲǴǵǶǷǸǹǺǻǼǽ'
                       'ǾǿȀȁȂȃȄȅȆȇȈȉȊȋȌȍȎȏȐȑȒȓȔȕȖȗȘșȚțȜȞȟȠȢȤȦȧȨȩȪȫȬȭȮȯȰȱȲȳȺȻȽȾɁɃɄɅɆɈ'
                       'ɊɌɎͰͲʹͶͿΆΈΉΊΌΎΏΐΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩΪΫάέήίΰϊϋόύώϏϓϔϘϚϜϞϠ'
                       'ϢϤϦϨϪϬϮϴϷϹϺϽϾϿЀЁЂЃЄЅІЇЈЉЊЋЌЍЎЏАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭ'
                       'ЮЯѠѢѤѦѨѪѬѮѰѲѴѶѸѺѼѾҀҊҌҎҐҒҔҖҘҚҜҞҠҢҤҦҨҪҬҮҰҲҴҶҸҺҼҾӀӁӃӅӇӉӋӍӐӒӔӖӘӚ'
                       'ӜӞӠӢӤӦӨӪӬӮӰӲӴӶӸӺӼӾḀḁḂḃḄḅḆḇḈḉḊḋḌḍḎḏḐḑḒḓḔḕḖḗḘḙḚḛḜḝḞḟḠḡḢḣḤḥḦḧḨḩ'
                       'ḪḫḬḭḮḯḰḱḲḳḴḵḶḷḸḹḺḻḼḽḾḿṀṁṂṃṄṅṆṇṈṉṊṋṌṍṎṏṐṑṒṓṔṕṖṗṘṙṚṛṜṝṞṟṠṡṢṣṤṥ'
                       'ṦṧṨṩṪṫṬṭṮṯṰṱṲṳṴṵṶṷṸṹṺṻṼṽṾṿẀẁẂẃẄẅẆẇẈẉẊẋẌẍẎẏẐẑẒẓẔẕẖẗẘẙẛẞẠạẢảẤấ'
                       'ẦầẨẩẪẫẬậẮắẰằẲẳẴẵẶặẸẹẺẻẼẽẾếỀềỂểỄễỆệỈỉỊịỌọỎỏỐốỒồỔổỖỗỘộỚớỜờỞởỠỡ'
                       'ỢợỤụỦủỨứỪừỬửỮữỰựỲỳỴỵỶỷỸỹỺỼỾ',
                  'abcdefghijklmnopqrstuvwxyzaaaaaaæceeeeiiiidnoooooouuuuyþaaaa'
                       'aaceeeeiiiidnoooooouuuuyyaaaaaaccccccccddddeeeeeeeeeeggggggg'
                       'ghhhhiiiiiiiiiiĳjjkkllllllllllnnnnnnŋooooooœrrrrrrsssssssstt'
                       'ttttuuuuuuuuuuuuwwyyyzzzzzzsɓƃƅɔƈɖɗƌǝəɛƒɠɣɩiƙlɯɲɵooƣƥʀƨʃƭʈuu'
                       'ʊʋƴzzʒƹƽǆǆǉǉǌǌaaiioouuuuuuuuuuaaaaææǥggkkooooʒʒjǳǳggƕƿnnaaææ'
                       'ooaaaaeeeeiiiioooorrrruuuussttȝhhƞȣȥaaeeooooooooyyⱥȼlⱦɂƀʉʌɇɉ'
                       'ɋɍɏͱͳʹͷϳαεηιουωιαβγδεζηθικλμνξοπρστυφχψωιυαεηιυιυουωϗϒϒϙϛϝϟϡ'
                       'ϣϥϧϩϫϭϯθϸϲϻͻͼͽѐёђѓєѕіїјљњћќѝўџабвгдежзийклмнопрстуфхцчшщъыьэ'
                       'юяѡѣѥѧѩѫѭѯѱѳѵѷѹѻѽѿҁҋҍҏґғҕҗҙқҝҟҡңҥҧҩҫҭүұҳҵҷҹһҽҿӏӂӄӆӈӊӌӎӑӓӕӗәӛ'
                       'ӝӟӡӣӥӧөӫӭӯӱӳӵӷӹӻӽӿaabbbbbbccddddddddddeeeeeeeeeeffgghhhhhhhh'
                       'hhiiiikkkkkkllllllllmmmmmmnnnnnnnnoooooooopppprrrrrrrrssssss'
                       'ssssttttttttuuuuuuuuuuvvvvwwwwwwwwwwxxxxyyzzzzzzhtwysßaaaaaa'
                       'aaaaaaaaaaaaaaaaaaeeeeeeeeeeeeeeeeiiiioooooooooooooooooooooo'
                       'oouuuuuuuuuuuuuuyyyyyyyyỻỽỿ')) stored;

-- The view shows the key beside the prefix (which stays for the clients that
-- still order by it). The key comes from the contact joined back by id ("k"),
-- whose columns all lie in the key index below, so that a page's range is an
-- index-only scan; the prefix now comes with the rest of the row.
create or replace view public.contact_list_view with (security_invoker = true) as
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

-- What the read rule checks beside the order's first column and the id, as
-- the index on the prefix held them: the rule is checked on the index entries
-- and only the viewer's own rows are read from the table.
create index contact_list_sort_keys_idx on public.contact (sort_key, book_id, hidden, id);
drop index public.contact_list_keys_idx;

-- Where the contact list is cut into parts that are read at once: the values
-- of the order's first column ("sort_key" or "cid") at evenly spaced ranks of
-- the contacts the caller may read, under the read rule (security invoker), so
-- that every comparison of keys is the database's own, in the column's
-- collation. Each value is a whole key; a part runs from one value up to the
-- next, so that equal keys never lie on both sides of a cut. At most p_parts
-- parts, each of about p_least contacts or more; an empty array when the
-- contacts make one part. In ascending order, each value once. The ranks are
-- read by one sort of the keys (an ordered-set aggregate), after a count that
-- the key index answers.
create function public.contact_list_cuts(p_column text, p_parts integer, p_least integer)
returns jsonb
language plpgsql stable security invoker set search_path = '' as $$
declare
    v_total bigint;
    v_parts integer;
    v_fractions float8[];
    v_keys text[];
    v_cids bigint[];
begin
    if p_parts is null or p_parts < 1 or p_parts > 256 or p_least is null or p_least < 1 then
        raise exception 'the parts must number 1 to 256, of at least one contact' using errcode = '22023';
    end if;
    if p_column is distinct from 'sort_key' and p_column is distinct from 'cid' then
        raise exception 'the contact list is not cut by %', p_column using errcode = '22023';
    end if;
    select count(*) into v_total from public.contact c;
    v_parts := least(p_parts::bigint, v_total / p_least)::integer;
    if v_parts < 2 then
        return '[]'::jsonb;
    end if;
    select array_agg(j::float8 / v_parts order by j) into v_fractions from generate_series(1, v_parts - 1) j;
    if p_column = 'sort_key' then
        select percentile_disc(v_fractions) within group (order by c.sort_key) into v_keys from public.contact c;
        return (select coalesce(jsonb_agg(u.k order by u.i), '[]'::jsonb)
                from unnest(v_keys) with ordinality u(k, i)
                where u.i = 1 or u.k is distinct from v_keys[u.i - 1]);
    end if;
    select percentile_disc(v_fractions) within group (order by c.cid) into v_cids from public.contact c;
    return (select coalesce(jsonb_agg(u.k order by u.i), '[]'::jsonb)
            from unnest(v_cids) with ordinality u(k, i)
            where u.i = 1 or u.k is distinct from v_cids[u.i - 1]);
end
$$;

grant execute on function public.contact_list_cuts(text, integer, integer) to authenticated;

analyze public.contact;
