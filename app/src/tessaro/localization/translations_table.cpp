// The translation table: every fixed text by its eight-character key, Polish and
// English. This file is the source of the texts: edit them here. A screen adds
// its keys as one section of its own at the end, listed in translationSections().
#include "tessaro/localization/translations.h"

namespace {

// sign-in screen
const TranslationSource kSection1[] = {
    {u"sc1veaaj", u"Zaloguj się", u"Sign in"},
    {u"gfwza016", u"Podaj swój adres e-mail i hasło", u"Enter e-mail address and password"},
    {u"88bhtxwa", u"Email", u"Email"},
    {u"fnsdpnfn", u"Hasło", u"Password"},
    {u"mqk3elm5", u"Zaloguj się", u"Sign in"},
    {u"fba8k5jb", u"Nie masz konta? ", u"Don't have an account? "},
    {u"rs3v198d", u"Zarejestruj się", u"Sign Up here"},
    {u"dml9whlv", u"Zapomniałeś hasła? ", u"Forgot password? "},
    {u"83k3ewc0", u"Zresetuj je", u"Reset password"},
    {u"zrxtginw", u"Podaj adres e-mail", u"Enter e-mail address"},
    {u"flqftwfz", u"Błędny adres e-mail", u"Incorrect email address"},
    {u"sdh4w7to", u"Pole jest wymagane", u"Field is required"},
};

// create-account screen
const TranslationSource kSection2[] = {
    {u"3q1lbsn7", u"Zarejestruj się", u"Sign up"},
    {u"0iu5p0rz", u"Podaj adres e-mail i hasło", u"Enter e-mail address and password"},
    {u"bbosvzxm", u"Email", u"Email"},
    {u"au3kv3bn", u"Hasło", u"Password"},
    {u"dqdjveco", u"Powtórz hasło", u"Confirm password"},
    {u"7p2837az", u"Utwórz konto", u"Create an account"},
    {u"z30ifbo8", u"Masz już konto? ", u"Already have an account? "},
    {u"8v9w1y0k", u"Zaloguj się", u"Sign in here"},
    {u"98zfh4bv", u"Pole jest wymagane", u"Field is required"},
    {u"c7p62c53", u"Błędny adres e-mail", u"Invalid e-mail address"},
    {u"k7qnxh39", u"Pole jest wymagane", u"Field is required"},
    {u"n4d49i87", u"Minimalna długość hasła to 6 znaków", u"Minimum password length is 6 characters"},
    {u"jlswtkdo", u"Pole jest wymagane", u"Field is required"},
    {u"ak06i6h7", u"Minimalna długość hasła to 6 znaków", u"Minimum password length is 6 characters"},
};

// password reset request screen
const TranslationSource kSection3[] = {
    {u"1nivl196", u"Zresetuj hasło", u"Reset password"},
    {u"ezpjwosu", u"Podaj swój adres e-mail", u"Enter e-mail address"},
    {u"7qmxhiky", u"Email", u"Email"},
    {u"ag7klich", u"Wyślij link", u"Send link"},
    {u"9y6l0flf", u"Nie masz konta? ", u"Don't have an account? "},
    {u"n5dazg2s", u"Zarejestruj się", u"Sign Up here"},
    {u"owoq5fzw", u"Masz już konto? ", u"Already have an account? "},
    {u"fn57bt14", u"Zaloguj się", u"Sign in here"},
    {u"f2eptj95", u"Pole jest wymagane", u"Field is required"},
    {u"r662jdra", u"Błędny adres e-mail", u"Invalid e-mail address"},
};

// contact list screen
const TranslationSource kSection4[] = {
    {u"j46xy5l5", u"Kontakty", u"Contacts"},
    {u"tuou7w25", u"Wszystkie kontakty", u"All contacts"},
    {u"f5sq257x", u"Ulubione", u"Favourites"},
    {u"ak6lfg8b", u"Dodaj grupę", u"Add group"},
    {u"cxhc19sn", u"Dodaj książkę", u"Add book"},
    {u"gm1sljhz", u"Tagi", u"Tags"},
    {u"mgd0mz4t", u"Dodaj tag", u"Add tag"},
    {u"hnip773t", u"Historia połączeń", u"Connection history"},
    {u"uf44c5bj", u"Szukaj kontaktów", u"Search contacts"},
    {u"r705tiof", u"Sortuj wg", u"Sort by"},
    {u"83opjpzb", u"Nazwa", u"Name"},
    {u"kbgd1lnm", u"Nazwa", u"Name"},
    {u"55fol9c7", u"ID", u"ID"},
    {u"kas1zblb", u"ID", u"ID"},
    {u"764udkrz", u"Widok", u"View"},
    {u"vq3p5qv1", u"Karty", u"Cards"},
    {u"3c7fu78u", u"Lista", u"List"},
    {u"mf6b554b", u"Miniaturki", u"Thumbnails"},
    {u"hqtmxt5a", u"Wszystkie kontakty", u"All contacts"},
    {u"cc0w6o3n", u"Ulubione", u"Favourites"},
    {u"dywqhcm1", u"Dodaj grupę", u"Add group"},
    {u"s4l5f1pb", u"Dodaj książkę", u"Add book"},
    {u"h8mmukqd", u"Tagi", u"Tags"},
    {u"qjfr0w9z", u"Dodaj tag", u"Add tag"},
    {u"idowua2e", u"Historia połączeń", u"Connection history"},
};

// tag edit screen
const TranslationSource kSection5[] = {
    {u"2m1fl6iq", u"Edytuj tag", u"Edit tag"},
    {u"bdmie0qh", u"Nazwa tagu", u"Tag name"},
    {u"mmo92x9j", u"Zapisz", u"Save"},
    {u"ybcmhn1n", u"Pole jest wymagane", u"Field is required"},
};

// tag add screen
const TranslationSource kSection6[] = {
    {u"8gqlof3q", u"Dodaj tag", u"Add tag"},
    {u"1egjeckx", u"Nowy tag", u"New tag"},
    {u"v32sj5xe", u"Nazwa tagu", u"Tag name"},
    {u"8d3ev6ww", u"Zapisz", u"Save"},
    {u"1mnenlcg", u"Pole jest wymagane", u"Field is required"},
};

// book edit screen
const TranslationSource kSection7[] = {
    {u"ohknfn30", u"Edycja książki", u"Edit book"},
    {u"1mvl879g", u"Szczegóły", u"Details"},
    {u"vp2uh5qp", u"Nazwa", u"Name"},
    {u"4223dvk9", u"Opis", u"Description"},
    {u"6gvyjy4r", u"Współdzielona", u"Shared"},
    {u"73u1j6s6", u"Hasło", u"Password"},
    {u"ykfe7ui0", u"Domyślna", u"Default"},
    {u"rovrofe0", u"Aktywna", u"Active"},
    {u"rl5ecir7", u"Pole jest wymagane", u"Field is required"},
    {u"f6halbnv", u"Udostępnianie", u"Sharing"},
    {u"n7blqshk", u"Dla całej domeny e-mail", u"For the entire email domain"},
    {u"st5fjgg1", u"Domena e-maila użytkowników (bez @)", u"Users email domain (without @)"},
    {u"he4rp4ht", u"Uprawnienia do kontaktów w książce", u"Contact book permissions"},
    {u"ugu5b497", u"Dodaj", u"Add"},
    {u"24qp5haa", u"Edytuj", u"Edit"},
    {u"0lrz3jk0", u"Usuń", u"Remove"},
    {u"rqwd8jzo", u"Dla użytkowników", u"For users"},
    {u"y0o3w4ul", u"Dodaj", u"Add"},
    {u"o39xjv00", u"Zapisz", u"Save"},
};

// book add screen
const TranslationSource kSection8[] = {
    {u"x2zaconk", u"Dodaj książkę", u"Add book"},
    {u"is1os39l", u"Nowa książka", u"New book"},
    {u"vd26b1ne", u"Szczegóły", u"Details"},
    {u"0a17bx4s", u"Nazwa", u"Name"},
    {u"dvars909", u"Opis", u"Description"},
    {u"034ya5px", u"Współdzielona", u"Shared"},
    {u"c9fkqs74", u"Hasło", u"Password"},
    {u"avvd6lb6", u"Domyślna", u"Default"},
    {u"qaiht0dn", u"Aktywna", u"Active"},
    {u"qwjy8sec", u"Zapisz", u"Save"},
    {u"2kq88fsx", u"Pole jest wymagane", u"Field is required"},
};

// group edit screen
const TranslationSource kSection9[] = {
    {u"66ak14eo", u"Edycja grupy", u"Edit group"},
    {u"9lfnzctf", u"Nazwa", u"Name"},
    {u"5hp8oovk", u"Opis", u"Description"},
    {u"u6otuuiy", u"Szukaj", u"Search"},
    {u"9rzasuxd", u"Aktywna", u"Active"},
    {u"8veupq8u", u"Zapisz", u"Save"},
    {u"c8p9jl2o", u"Pole jest wymagane", u"Field is required"},
};

// group add screen
const TranslationSource kSection10[] = {
    {u"vnfcos49", u"Dodaj grupę", u"Add group"},
    {u"ujtuj24x", u"Nowa grupa", u"New group"},
    {u"tqqzage1", u"Nazwa", u"Name"},
    {u"fcmgoidw", u"Opis", u"Description"},
    {u"kn0q3doo", u"Wybierz przypisaną książkę", u"Choose assigned book"},
    {u"u7hgaip9", u"Szukaj", u"Search"},
    {u"dtamvrtp", u"Aktywna", u"Active"},
    {u"gn22yvz2", u"Zapisz", u"Save"},
    {u"u8ih3qhn", u"Pole jest wymagane", u"Field is required"},
};

// add-contact screen
const TranslationSource kSection11[] = {
    {u"wproh4fj", u"Dodaj kontakt", u"Add contact"},
    {u"zacgoaaf", u"Nowy kontakt", u"New contact"},
    {u"v4xhbn1s", u"Główne", u"Main"},
    {u"eqqrb84f", u"Nazwa", u"Name"},
    {u"6nshhljd", u"ID", u"ID"},
    {u"44ozv9y1", u"Wybierz przypisaną książkę", u"Choose assigned book"},
    {u"ycee5fpe", u"Szukaj", u"Search"},
    {u"g1lnyryg", u"Przypisz do grupy", u"Assign to group"},
    {u"d5e5tn9s", u"Wybierz przypisaną grupę", u"Choose assigned group"},
    {u"8kt6fmy6", u"Szukaj", u"Search"},
    {u"b3e3kvl6", u"Ulubiony", u"Favourite"},
    {u"764p0veo", u"Ukryty", u"Hidden"},
    {u"wy78c1fh", u"Ukryty w książkach współdzielonych", u"Hidden in shared books"},
    {u"cgzzuxbc", u"Aktywny", u"Active"},
    {u"jjob1418", u"Brak nazwy kontaktu", u"Field is required"},
    {u"nq54lvus", u"Błędny ID kontaktu", u"Field is required"},
    {u"ju8xg67h", u"Osobiste", u"Personal"},
    {u"hgzmfx72", u"Nazwa firmy", u"Company name"},
    {u"bkbb6ntu", u"Osoba kontaktowa", u"Contact person"},
    {u"fjdpxv5l", u"E-mail", u"E-mail"},
    {u"nha3fucx", u"Telefon", u"Phone"},
    {u"wparp842", u"Opis", u"Description"},
    {u"ps6z762x", u"Tagi", u"Tags"},
    {u"esbbngpz", u"Zapisz", u"Save"},
};

// new-password screen
const TranslationSource kSection12[] = {
    {u"1zekeccd", u"Zresetuj hasło", u"Reset password"},
    {u"62d6vb2r", u"Podaj dwukrotnie nowe hasło", u"Enter your new password twice"},
    {u"qykumhym", u"Hasło", u"Password"},
    {u"excg7pol", u"Powtórz hasło", u"Repeat password"},
    {u"xlxni6ye", u"Zapisz", u"Send"},
    {u"g35chrrx", u"Pole jest wymagane", u"Field is required"},
    {u"clq00j3w", u"Pole jest wymagane", u"Field is required"},
    {u"vujm5l5w", u"Pole jest wymagane", u"Field is required"},
    {u"jol2mjy4", u"Pole jest wymagane", u"Field is required"},
};

// settings screen
const TranslationSource kSection13[] = {
    {u"a06dwhch", u"Ustawienia", u"Preferences"},
    {u"4n188pxu", u"Ustawienia", u"Preferences"},
    {u"uksl3uo2", u"Zgodnie z systemem", u"According to the system"},
    {u"hjenu9aw", u"Ciemny", u"Dark"},
    {u"rk5tlrah", u"Jasny", u"Light"},
    {u"4bftepl2", u"Wybierz motyw", u"Choose theme"},
    {u"mvjfb9n0", u"Polski", u"Polish"},
    {u"f49v1dej", u"English", u"English"},
    {u"yad1g6k2", u"Wybierz język", u"Choose language"},
    {u"lxyhy5it", u"Zapisz", u"Save"},
    {u"1si1pgg9", u"Prefix połączenia URL", u"Connection URL prefix"},
};

// edit-contact screen
const TranslationSource kSection14[] = {
    {u"qecsbmr2", u"Edycja kontaktu", u"Edit contact"},
    {u"46d6bklr", u"Główne", u"Main"},
    {u"sx4qpipy", u"Nazwa", u"Name"},
    {u"l2r7vskf", u"ID", u"ID"},
    {u"9mpqt52y", u"Wybierz przypisaną książkę", u"Choose assigned book"},
    {u"jzol26xd", u"Szukaj", u"Search"},
    {u"fgsusigm", u"Przypisz do grupy", u"Assign to group"},
    {u"kadu8tmr", u"Wybierz przypisaną grupę", u"Choose assigned group"},
    {u"lqyvplg4", u"Szukaj", u"Search"},
    {u"xlcisc5v", u"Ulubiony", u"Favourite"},
    {u"683a9w11", u"Ukryty", u"Hidden"},
    {u"6obmlexs", u"Ukryty w książkach współdzielonych", u"Hidden in shared books"},
    {u"w0rea7ro", u"Aktywny", u"Active"},
    {u"5nxtz742", u"Brak nazwy kontaktu", u"No contact name"},
    {u"x6jvspzf", u"Błędny ID kontaktu", u"Invalid contact ID"},
    {u"oa7igieb", u"Osobiste", u"Personal"},
    {u"zxf5dglc", u"Nazwa firmy", u"Company name"},
    {u"3cayszie", u"Osoba kontaktowa", u"Contact person"},
    {u"p8e61tsk", u"E-mail", u"E-mail"},
    {u"cd10l0q5", u"Telefon", u"Phone"},
    {u"dqnnxwvc", u"Opis", u"Description"},
    {u"stunfizc", u"Tagi", u"Tags"},
    {u"j3ven90o", u"Zapisz", u"Save"},
};

// contact-import screen
const TranslationSource kSection15[] = {
    {u"q255m1vz", u"Import kontaktów", u"Import contacts"},
    {u"xk4zm5w8", u"Import", u"Import"},
    {u"en0g1rmd", u"Wybierz przypisaną książkę", u"Select assigned book"},
    {u"oqckmtn1", u"Szukaj", u"Search"},
    {u"p6o29y08", u"Przypisz do grupy", u"Assign to group"},
    {u"tufyjoi4", u"Wybierz przypisaną grupę", u"Choose assigned group"},
    {u"puv6kd4p", u"Szukaj", u"Search"},
    {u"2dgfrod1", u"Importuj", u"Import"},
    {u"6tcibbw0", u"Pole jest wymagane", u"Field is required"},
};

// connection history screen
const TranslationSource kSection16[] = {
    {u"ho0smzib", u"Historia połączeń", u"Connection history"},
};

// book permissions screen
const TranslationSource kSection17[] = {
    {u"9onvhd26", u"Uprawnienia", u"Permissions"},
    {u"vspwbswk", u"Uprawnienia", u"Permissions"},
    {u"b46wcajr", u"Adres e-mail użytkownika", u"User e-mail address"},
    {u"gso4tmhb", u"Uprawnienia do kontaktów w książce", u"Contact book permissions"},
    {u"irkyo2sv", u"Dodaj", u"Add"},
    {u"bhy0xy0k", u"Edytuj", u"Edit"},
    {u"xb1aq8py", u"Usuń", u"Remove"},
    {u"gxa1onke", u"Zapisz", u"Save"},
    {u"c7qkr53n", u"Pole jest wymagane", u"Field is required"},
    {u"e49vc87j", u"Adres e-mail jest zbyt krótki", u"Email address is too short"},
    {u"1hpe78ex", u"Błędny adres e-mail", u"Invalid e-mail address"},
};

// account screen
const TranslationSource kSection18[] = {
    {u"8953y64b", u"Konto", u"Preferences"},
    {u"oied70u3", u"Konto", u"Preferences"},
    {u"rr0zk9cj", u"Polityka prywatności", u"Privacy policy"},
    {u"gj4gcfzw", u"Regulamin", u"Terms and conditions"},
};

// book-password prompt
const TranslationSource kSection19[] = {
    {u"7gm6swoq", u"Podaj hasło do książki", u"Enter book password"},
    {u"2llzj3a2", u"Podane hasło jest błędne", u"Password is incorrect"},
    {u"0n90lboo", u"Hasło", u"Password"},
    {u"uhygocnj", u"Anuluj", u"Cancel"},
    {u"821m1w7f", u"Ok", u"Ok"},
};

// common texts
const TranslationSource kSection20[] = {
    {u"zk5ayr01", u"Błąd: [error]", u"Error: [error]"},
    {u"je4e9gla", u"E-mail z resetem hasła został wysłany!", u"Password reset email sent!"},
    {u"xkjx00if", u"Podane hasła są różne", u"Passwords don't match"},
    {u"jahgwaot", u"Adres e-mail jest już zarejestrowany", u"Email already in use by another account"},
    {u"hta3tpaj", u"Niewłaściwy format pliku", u"Invalid file format"},
    {u"az60qdfr", u"Przesyłanie pliku...", u"Uploading file..."},
    {u"gncu8cz1", u"Pomyślnie!", u"Success!"},
    {u"0k4n3lou", u"Błąd podczas przesyłania danych", u"Failed to upload data"},
};

// loads that failed: what could not be loaded, and the way to load it again
const TranslationSource kSection21[] = {
    {u"lg9a2kqe", u"Wczytaj ponownie", u"Load again"},
    {u"hs7f0lpx", u"Nie udało się wczytać historii połączeń.", u"The connection history could not be loaded."},
    {u"st2k8mwv", u"Nie udało się wczytać Twoich ustawień.", u"Your settings could not be loaded."},
    {u"pn5r1lzc", u"Nie udało się wczytać książek i tagów.", u"The books and tags could not be loaded."},
    {u"ct4y6ndo", u"Nie udało się wczytać kontaktów.", u"The contacts could not be loaded."},
};

} // namespace

// Lists the sections in the order kTranslationsMap reads them. When a key repeats, the text from
// the section listed earlier is the one kept. An array that is defined above but not listed here
// never reaches the map.
const TranslationSections &translationSections()
{
    // A function-local static, built on the first call; the returned reference stays valid for the
    // rest of the program.
    static const TranslationSections sections = {
        TranslationSpan(kSection1),
        TranslationSpan(kSection2),
        TranslationSpan(kSection3),
        TranslationSpan(kSection4),
        TranslationSpan(kSection5),
        TranslationSpan(kSection6),
        TranslationSpan(kSection7),
        TranslationSpan(kSection8),
        TranslationSpan(kSection9),
        TranslationSpan(kSection10),
        TranslationSpan(kSection11),
        TranslationSpan(kSection12),
        TranslationSpan(kSection13),
        TranslationSpan(kSection14),
        TranslationSpan(kSection15),
        TranslationSpan(kSection16),
        TranslationSpan(kSection17),
        TranslationSpan(kSection18),
        TranslationSpan(kSection19),
        TranslationSpan(kSection20),
        TranslationSpan(kSection21),
    };
    // The spans point into the static arrays above, which outlive every caller, so the map built
    // from them holds no dangling text.
    return sections;
}
