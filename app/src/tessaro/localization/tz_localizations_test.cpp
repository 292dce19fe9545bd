/*
 * Tests the localization layer from the translation table up to the shared language object. The
 * first test holds the table's sections to the key lists below, section by section and in order,
 * and requires a non-blank Polish and English text for every key. Data-driven tests then pin some
 * texts exactly as stored and show how supported, regional and unknown locales are looked up. The
 * last two tests cover the locale text-form helpers and the language singleton's signal together
 * with bindRefresh.
 */
#include "tessaro/localization/translations.h"
#include "tessaro/localization/tz_localizations.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The keys every screen looks up, section by section in table order.
const char *const kKeySections[] = {
    "sc1veaaj gfwza016 88bhtxwa fnsdpnfn mqk3elm5 fba8k5jb rs3v198d dml9whlv 83k3ewc0 zrxtginw flqftwfz sdh4w7to",
    "3q1lbsn7 0iu5p0rz bbosvzxm au3kv3bn dqdjveco 7p2837az z30ifbo8 8v9w1y0k 98zfh4bv c7p62c53 k7qnxh39 n4d49i87 "
    "jlswtkdo ak06i6h7",
    "1nivl196 ezpjwosu 7qmxhiky ag7klich 9y6l0flf n5dazg2s owoq5fzw fn57bt14 f2eptj95 r662jdra",
    "j46xy5l5 tuou7w25 f5sq257x ak6lfg8b cxhc19sn gm1sljhz mgd0mz4t hnip773t uf44c5bj r705tiof 83opjpzb kbgd1lnm "
    "55fol9c7 kas1zblb 764udkrz vq3p5qv1 3c7fu78u mf6b554b hqtmxt5a cc0w6o3n dywqhcm1 s4l5f1pb h8mmukqd qjfr0w9z "
    "idowua2e",
    "2m1fl6iq bdmie0qh mmo92x9j ybcmhn1n",
    "8gqlof3q 1egjeckx v32sj5xe 8d3ev6ww 1mnenlcg",
    "ohknfn30 1mvl879g vp2uh5qp 4223dvk9 6gvyjy4r 73u1j6s6 ykfe7ui0 rovrofe0 rl5ecir7 f6halbnv n7blqshk st5fjgg1 "
    "he4rp4ht ugu5b497 24qp5haa 0lrz3jk0 rqwd8jzo y0o3w4ul o39xjv00",
    "x2zaconk is1os39l vd26b1ne 0a17bx4s dvars909 034ya5px c9fkqs74 avvd6lb6 qaiht0dn qwjy8sec 2kq88fsx",
    "66ak14eo 9lfnzctf 5hp8oovk u6otuuiy 9rzasuxd 8veupq8u c8p9jl2o",
    "vnfcos49 ujtuj24x tqqzage1 fcmgoidw kn0q3doo u7hgaip9 dtamvrtp gn22yvz2 u8ih3qhn",
    "wproh4fj zacgoaaf v4xhbn1s eqqrb84f 6nshhljd 44ozv9y1 ycee5fpe g1lnyryg d5e5tn9s 8kt6fmy6 b3e3kvl6 764p0veo "
    "wy78c1fh cgzzuxbc jjob1418 nq54lvus ju8xg67h hgzmfx72 bkbb6ntu fjdpxv5l nha3fucx wparp842 ps6z762x esbbngpz",
    "1zekeccd 62d6vb2r qykumhym excg7pol xlxni6ye g35chrrx clq00j3w vujm5l5w jol2mjy4",
    "a06dwhch 4n188pxu uksl3uo2 hjenu9aw rk5tlrah 4bftepl2 mvjfb9n0 f49v1dej yad1g6k2 lxyhy5it 1si1pgg9",
    "qecsbmr2 46d6bklr sx4qpipy l2r7vskf 9mpqt52y jzol26xd fgsusigm kadu8tmr lqyvplg4 xlcisc5v 683a9w11 6obmlexs "
    "w0rea7ro 5nxtz742 x6jvspzf oa7igieb zxf5dglc 3cayszie p8e61tsk cd10l0q5 dqnnxwvc stunfizc j3ven90o",
    "q255m1vz xk4zm5w8 en0g1rmd oqckmtn1 p6o29y08 tufyjoi4 puv6kd4p 2dgfrod1 6tcibbw0",
    "ho0smzib",
    "9onvhd26 vspwbswk b46wcajr gso4tmhb irkyo2sv bhy0xy0k xb1aq8py gxa1onke c7qkr53n e49vc87j 1hpe78ex",
    "8953y64b oied70u3 rr0zk9cj gj4gcfzw",
    "7gm6swoq 2llzj3a2 0n90lboo uhygocnj 821m1w7f",
    "zk5ayr01 je4e9gla xkjx00if jahgwaot hta3tpaj az60qdfr gncu8cz1 0k4n3lou",
    "lg9a2kqe hs7f0lpx st2k8mwv pn5r1lzc ct4y6ndo",
};

// Adjacent literals join into one string, and every piece that continues on the next line ends in
// a space, so its last key stays apart from the next piece's first key; SkipEmptyParts drops empty
// parts from doubled spaces.
QStringList sectionKeys(int i) { return QString::fromLatin1(kKeySections[i]).split(u' ', Qt::SkipEmptyParts); }
} // namespace

class TzLocalizationsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyKeyHasBothTexts()
    {
        QStringList all;
        const auto &sections = translationSections();
        // QCOMPARE returns from the test on failure, so a count mismatch stops it before
        // sections[i] could be read past its end.
        QCOMPARE(int(sections.size()), int(std::size(kKeySections)));
        for (int i = 0; i < int(std::size(kKeySections)); ++i) {
            const QStringList keys = sectionKeys(i);
            // Each section holds exactly its screen's keys, in order.
            QStringList got;
            for (const TranslationSource &t : sections[i])
                got << QString::fromUtf16(t.key);
            QCOMPARE(got, keys);
            all << keys;
        }
        // The key lists and the translation map must both hold 226 entries, so adding a key to one
        // without the other fails here.
        QCOMPARE(all.size(), 226);
        QCOMPARE(int(kTranslationsMap().size()), 226);
        const TzLocalizations pl(QStringLiteral("pl")), en(QStringLiteral("en"));
        for (const QString &key : all) {
            // trimmed() makes a text of blanks alone fail as if empty; the key is printed so the
            // failing entry can be found.
            QVERIFY2(!pl.getText(key).trimmed().isEmpty(), qPrintable(key));
            QVERIFY2(!en.getText(key).trimmed().isEmpty(), qPrintable(key));
        }
    }

    void textsAsWritten_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("pl");
        // The trailing space is part of the stored text in both languages and getText returns it
        // unchanged.
        QTest::newRow("trailing blank") << u"dml9whlv"_s << u"Forgot password? "_s << u"Zapomniałeś hasła? "_s;
        // The bracketed placeholder comes back as stored; getText does no substitution.
        QTest::newRow("placeholder") << u"zk5ayr01"_s << u"Error: [error]"_s << u"Błąd: [error]"_s;
        QTest::newRow("typo kept") << u"0k4n3lou"_s << u"Failed to upload data"_s
                                   << u"Błąd podczas przesyłania danych"_s;
        QTest::newRow("privacy link") << u"rr0zk9cj"_s << u"Privacy policy"_s << u"Polityka prywatności"_s;
        QTest::newRow("terms link") << u"gj4gcfzw"_s << u"Terms and conditions"_s << u"Regulamin"_s;
        QTest::newRow("inline quote") << u"wy78c1fh"_s << u"Hidden in shared books"_s
                                      << u"Ukryty w książkach współdzielonych"_s;
        QTest::newRow("shared message") << u"sdh4w7to"_s << u"Field is required"_s << u"Pole jest wymagane"_s;
    }

    void textsAsWritten()
    {
        QFETCH(QString, key);
        QFETCH(QString, en);
        QFETCH(QString, pl);
        QCOMPARE(TzLocalizations(u"en"_s).getText(key), en);
        QCOMPARE(TzLocalizations(u"pl"_s).getText(key), pl);
    }

    void lookupRules_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("signIn");
        QTest::addColumn<QString>("variable");
        QTest::newRow("pl") << u"pl"_s << 0 << u"Zaloguj się"_s << u"Zapisano ustawienia"_s;
        QTest::newRow("en") << u"en"_s << 1 << u"Sign in"_s << u"Settings saved"_s;
        // "en_US" is not in languages(), so its index falls back to 0, getText finds no text under
        // that locale and returns "", and getVariableText picks Polish because the index is not 1.
        QTest::newRow("en_US") << u"en_US"_s << 0 << QString() << u"Zapisano ustawienia"_s;
        QTest::newRow("de") << u"de"_s << 0 << QString() << u"Zapisano ustawienia"_s;
    }

    void lookupRules()
    {
        QFETCH(QString, locale);
        QFETCH(int, index);
        QFETCH(QString, signIn);
        QFETCH(QString, variable);
        const TzLocalizations l(locale);
        QCOMPARE(l.languageIndex(), index);
        QCOMPARE(l.getText(u"sc1veaaj"_s), signIn);
        QCOMPARE(l.getText(u"nokey123"_s), QString());
        QCOMPARE(l.getVariableText(u"Settings saved"_s, u"Zapisano ustawienia"_s), variable);
        // The text of the current language missing gives "", even with the other present.
        QCOMPARE(l.getVariableText(index == 1 ? QString() : u"x"_s, index == 1 ? u"x"_s : QString()), QString());
    }

    void locales()
    {
        QVERIFY(isSupportedLocale(u"pl"_s));
        QVERIFY(isSupportedLocale(u"en"_s));
        QVERIFY(!isSupportedLocale(u"en_US"_s));
        QVERIFY(!isSupportedLocale(u"de"_s));
        QCOMPARE(createLocale(u"pl"_s), u"pl"_s);
        QCOMPARE(createLocale(u"en_US"_s), u"en_US"_s);
        // createLocale keeps the first and the last "_" sections, so "zh", "Hant", "TW" becomes
        // "zh_TW" and the middle part is lost.
        QCOMPARE(createLocale(u"zh_Hant_TW"_s), u"zh_TW"_s);
        // "en_US" is not supported but its language part "en" is, giving "en"; "de" matches
        // neither check and falls to languages().first(), "pl".
        QCOMPARE(resolveSupportedLocale(u"en_US"_s), u"en"_s);
        QCOMPARE(resolveSupportedLocale(u"de"_s), u"pl"_s);
    }

    void languageChangeNotifiesOnce()
    {
        TzLanguage &lang = TzLanguage::instance();
        // The instance is shared by the whole process, so the language is reset to Polish before
        // the spy starts counting.
        lang.setLanguage(u"pl"_s);
        QSignalSpy spy(&lang, &TzLanguage::languageChanged);
        QObject page;
        QStringList seen;
        // bindRefresh calls the function at once, which records the Polish text before any change.
        bindRefresh(&page, [&] { seen << tzText(u"sc1veaaj"_s); });
        lang.setLanguage(u"en"_s);
        // The second call finds the language already "en" and returns before emitting, so the spy
        // counts 1 and the refresh ran twice in all.
        lang.setLanguage(u"en"_s);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(seen, (QStringList{u"Zaloguj się"_s, u"Sign in"_s}));
        QCOMPARE(tzVariableText(u"Settings saved"_s, u"Zapisano ustawienia"_s), u"Settings saved"_s);
        // "xx" has no "_", is not supported and its language part is not listed, so it resolves to
        // "pl".
        lang.setLanguage(u"xx"_s); // anything else falls back to Polish
        QCOMPARE(lang.language(), u"pl"_s);
    }
};

// Only QObject signals are exercised, so the test needs no GUI application.
QTEST_GUILESS_MAIN(TzLocalizationsTest)
#include "tz_localizations_test.moc"
