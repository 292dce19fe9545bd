// The add-book save against the local backend: the default flag, the name
// check, the password and the refusals.

#include "book_add_page/book_add_page_model.h"
#include "components/forms/book/book_save.h"
#include "backend_rows.h"
#include "screen_pushes.h"
#include "book_screen_tests.h"
#include "test_support.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/ui_host/snack_bar_host.h"

#include <supabase/client.h>


#include <QTest>

using namespace testsupport;

Q_DECLARE_METATYPE(BookAddEnd)

namespace {

// The screen the flows run for, open for the whole test.
PageGuard openScreen()
{
    static QObject screen;
    return PageGuard(&screen);
}

QList<BookRow> ownBooks(const QString &uid)
{
    auto rows = QCoro::waitFor(BookTable().queryRows([uid](PostgrestQuery q) {
        return q.eq(QStringLiteral("user_id"), uid);
    }));
    if (!rows)
        qFatal("book query failed: %s", qPrintable(rows.error().toString()));
    return *rows;
}

QStringList defaultBookNames(const QString &uid)
{
    QStringList names;
    for (const BookRow &b : ownBooks(uid))
        if (b.defaultField())
            names << b.name();
    return names;
}

std::optional<BookRow> ownBookNamed(const QString &uid, const QString &name)
{
    for (const BookRow &b : ownBooks(uid))
        if (b.name() == name)
            return b;
    return std::nullopt;
}

BookAddValues named(const QString &name)
{
    BookAddValues v;
    v.name = name;
    return v;
}

// The save as the screen runs it: the flow, then its end told.
BookAddResult addAndTell(PageGuard page, BookAddValues values, QString userId)
{
    const BookAddResult result = QCoro::waitFor(runBookAdd(std::move(page), std::move(values), std::move(userId)));
    tellBookAdd(result);
    return result;
}

}  // namespace

class BookAddFlowTest : public QObject
{
    Q_OBJECT

    Account m_owner;
    ScreenPushes m_pushed;  // the routes the flows pushed

private Q_SLOTS:
    void initTestCase()
    {
        if (!startBookTests())
            QSKIP("The local backend is not running (start the tests with scripts/test.sh).");
    }

    void init()
    {
        // Every case has an account of its own, so default books never meet.
        m_owner = signUp(uniqueDomain());
        freshBookCase(m_pushed);
    }


    // A new default book takes the flag from the old one; without Default on
    // the old default stays where it was.
    void defaultFlag_data()
    {
        QTest::addColumn<bool>("isDefault");
        QTest::addColumn<QStringList>("defaults");
        QTest::newRow("Default on") << true << QStringList{QStringLiteral("new")};
        QTest::newRow("Default off") << false << QStringList{QStringLiteral("old")};
    }

    void defaultFlag()
    {
        QFETCH(bool, isDefault);
        QFETCH(QStringList, defaults);
        addBook(QStringLiteral("old"), QJsonObject{{QStringLiteral("default"), true}});
        addBook(QStringLiteral("other"));
        BookAddValues v = named(QStringLiteral("new"));
        v.isDefault = isDefault;
        v.description = QStringLiteral("about it");
        const BookAddResult r = addAndTell(openScreen(), v, m_owner.uid);
        QCOMPARE(r.end, BookAddEnd::Saved);
        QCOMPARE(m_pushed.routes(), QStringList{QStringLiteral("contactListPage")});
        QCOMPARE(defaultBookNames(m_owner.uid), defaults);
        const auto added = ownBookNamed(m_owner.uid, QStringLiteral("new"));
        QVERIFY(added);
        QCOMPARE(added->description(), std::optional<QString>(QStringLiteral("about it")));
        QVERIFY(added->active());
        const auto &shown = TzSnackBarHost::instance().history();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.last().text, QStringLiteral("Book has been added"));
        QCOMPARE(shown.last().backgroundColor, TessaroTheme::of().accent3());
    }

    // The screen closed while Save waits for the name check: once the backend has
    // answered, the save has ended without a write, a push or a snack bar.
    void closedDuringTheNameCheck()
    {
        auto screen = std::make_unique<QObject>();
        QCoro::Task<BookAddResult> saving = runBookAdd(PageGuard(screen.get()), named(QStringLiteral("left")), m_owner.uid);
        QVERIFY(!saving.isReady());
        screen.reset();
        QVERIFY(waitUntil([&] { return saving.isReady(); }));
        QCOMPARE(QCoro::waitFor(std::move(saving)).end, BookAddEnd::Gone);
        QVERIFY(!ownBookNamed(m_owner.uid, QStringLiteral("left")));
        QVERIFY(m_pushed.routes().isEmpty());
        QVERIFY(TzSnackBarHost::instance().history().isEmpty());
    }

    // The name check finds the user's own book and writes nothing; another
    // account's book of that name does not count.
    void nameTaken()
    {
        addBook(QStringLiteral("old"), QJsonObject{{QStringLiteral("default"), true}});
        addBook(QStringLiteral("taken"));
        BookAddValues v = named(QStringLiteral("taken"));
        v.isDefault = true;
        const BookAddResult r = addAndTell(openScreen(), v, m_owner.uid);
        QCOMPARE(r.end, BookAddEnd::NameTaken);
        QVERIFY(r.duplicateNameRows && r.duplicateNameRows->size() == 1);
        QCOMPARE(lastSnackText(), QStringLiteral("book with this name already exists"));
        QCOMPARE(TzSnackBarHost::instance().history().last().backgroundColor, TessaroTheme::of().error());
        QCOMPARE(defaultBookNames(m_owner.uid), QStringList{QStringLiteral("old")});
        QCOMPARE(ownBooks(m_owner.uid).size(), 2);
        QVERIFY(m_pushed.routes().isEmpty());

        const Account other = signUp(uniqueDomain());
        QCOMPARE(addAndTell(openScreen(), named(QStringLiteral("taken")), other.uid).end, BookAddEnd::Saved);
        signIn(m_owner);
    }

    // A name taken after the screen's check passed: the backend refuses the one
    // save, and the old default book keeps its flag.
    void nameTakenByTheBackendChangesNothing()
    {
        addBook(QStringLiteral("old"), QJsonObject{{QStringLiteral("default"), true}});
        addBook(QStringLiteral("taken"));
        book_save::BookFields f;
        f.name = QStringLiteral("taken");
        f.isDefault = true;
        f.password = QString();
        const auto saved = QCoro::waitFor(book_save::saveBook(std::nullopt, f));
        QCOMPARE(saved.outcome, book_save::SaveOutcome::NameTaken);
        QCOMPARE(defaultBookNames(m_owner.uid), QStringList{QStringLiteral("old")});
        QCOMPARE(ownBooks(m_owner.uid).size(), 2);
    }

    // Texts as typed: "" stays "", a password is kept only as a hash (clients
    // read the marker), the marker itself is refused.
    void passwords_data()
    {
        QTest::addColumn<bool>("shared");
        QTest::addColumn<QString>("password");
        QTest::addColumn<BookAddEnd>("end");
        QTest::addColumn<QString>("stored");
        QTest::newRow("no password") << true << QString() << BookAddEnd::Saved << QString();
        QTest::newRow("a password") << true << QStringLiteral("pa ss") << BookAddEnd::Saved << book_save::passwordMarker();
        QTest::newRow("a password with Shared off")
            << false << QStringLiteral("kept") << BookAddEnd::Saved << book_save::passwordMarker();
        QTest::newRow("the marker") << true << book_save::passwordMarker() << BookAddEnd::MarkerRefused << QString();
    }

    void passwords()
    {
        QFETCH(bool, shared);
        QFETCH(QString, password);
        QFETCH(BookAddEnd, end);
        QFETCH(QString, stored);
        BookAddValues v = named(QStringLiteral("protected"));
        v.shared = shared;
        v.password = password;
        QCOMPARE(addAndTell(openScreen(), v, m_owner.uid).end, end);
        const auto book = ownBookNamed(m_owner.uid, QStringLiteral("protected"));
        if (end == BookAddEnd::MarkerRefused) {
            QVERIFY(!book);
            QCOMPARE(lastSnackText(), QStringLiteral("This password cannot be used, choose another one"));
            return;
        }
        QVERIFY(book);
        QCOMPARE(book->password().value_or(QString()), stored);
        QCOMPARE(book->description(), std::optional<QString>(QString()));
        QCOMPARE(book->shared(), shared);
        if (!password.isEmpty()) {
            QVERIFY(verifyBookPassword(book->id(), password));
            QVERIFY(!verifyBookPassword(book->id(), password + QStringLiteral("x")));
        }
    }
};

QTEST_MAIN(BookAddFlowTest)
#include "book_add_flow_test.moc"
