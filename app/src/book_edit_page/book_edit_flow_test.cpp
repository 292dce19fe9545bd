// The edit-book opening and save against the local backend: whose book opens,
// the default flag, the password, the named shares and the refusals.

#include "book_edit_page/book_edit_page_model.h"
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

Q_DECLARE_METATYPE(BookEditSaveEnd)

namespace {

QStringList defaultBookNames(const QString &uid)
{
    auto rows = QCoro::waitFor(BookTable().queryRows([uid](PostgrestQuery q) {
        return q.eq(QStringLiteral("user_id"), uid).eq(QStringLiteral("default"), true);
    }));
    QStringList names;
    for (const BookRow &b : *rows)
        names << b.name();
    return names;
}

int shareCount(qint64 bookId)
{
    auto rows = QCoro::waitFor(BookShareTable().queryRows([bookId](PostgrestQuery q) {
        return q.eq(QStringLiteral("book_id"), bookId);
    }));
    return rows ? int(rows->size()) : -1;
}

int visibleContacts(qint64 bookId)
{
    auto rows = QCoro::waitFor(ContactTable().queryRows([bookId](PostgrestQuery q) {
        return q.eq(QStringLiteral("book_id"), bookId);
    }));
    return rows ? int(rows->size()) : -1;
}

// The screen the flows run for, open for the whole test.
PageGuard openScreen()
{
    static QObject screen;
    return PageGuard(&screen);
}

// The opening and the save as the screen runs them: the flow, then its end told.
BookEditLoadResult loadAndTell(PageGuard page, qint64 bookId, QString userId)
{
    const BookEditLoadResult result = QCoro::waitFor(loadBookForEdit(std::move(page), bookId, std::move(userId)));
    tellBookEditLoad(result);
    return result;
}

BookEditSaveResult editAndTell(PageGuard page, qint64 bookId, QString userId, BookEditValues values)
{
    const BookEditSaveResult result =
        QCoro::waitFor(runBookEditSave(std::move(page), bookId, std::move(userId), std::move(values)));
    tellBookEditSave(result);
    return result;
}

// The values the screen holds once it has read the book: the model filled from it.
BookEditValues readValues(qint64 bookId, const QString &uid)
{
    const BookEditLoadResult loaded = loadAndTell(openScreen(), bookId, uid);
    if (loaded.end != BookEditLoadEnd::Loaded)
        qFatal("book %lld did not load", bookId);
    BookEditPageModel model;
    model.init(nullptr);
    QWidget host;
    model.bookNameField = new TzTextField(QString(), {}, &host);
    model.bookDescriptionField = new TzTextField(QString(), {}, &host);
    model.passwordField = new TzTextField(QString(), {}, &host);
    model.shareUserDomainField = new TzTextField(QString(), {}, &host);
    model.bookRows = loaded.rows;
    model.fill(loaded.rows.first());
    return model.values();
}

BookEditSaveEnd save(qint64 bookId, const QString &uid, const BookEditValues &v)
{
    return editAndTell(openScreen(), bookId, uid, v).end;
}

// How many sign-in sessions have unlocked the book (read as the database owner:
// no client may read the unlocks).
int unlockCount(qint64 bookId)
{
    return sqlValue(QStringLiteral("select count(*) from private.book_unlock where book_id = %1").arg(bookId)).toInt();
}

}  // namespace

class BookEditFlowTest : public QObject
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
        m_owner = signUp(uniqueDomain());
        freshBookCase(m_pushed);
    }


    // Only the user's own book opens; no id, a missing book and another account's
    // book are all treated alike.
    void opening()
    {
        const qint64 own = addBook(QStringLiteral("mine"), QJsonObject{{QStringLiteral("description"), QJsonValue()}});
        const BookEditLoadResult loaded = loadAndTell(openScreen(), own, m_owner.uid);
        QCOMPARE(loaded.end, BookEditLoadEnd::Loaded);
        QCOMPARE(loaded.rows.first().name(), QStringLiteral("mine"));
        QVERIFY(m_pushed.routes().isEmpty());

        QCOMPARE(loadAndTell(openScreen(), 0, m_owner.uid).end, BookEditLoadEnd::NoBook);
        QCOMPARE(loadAndTell(openScreen(), own + 100000, m_owner.uid).end, BookEditLoadEnd::NoBook);

        const Account other = signUp(uniqueDomain());
        const qint64 theirs = addBook(QStringLiteral("theirs"), QJsonObject{{QStringLiteral("shared"), true}});
        shareWith(theirs, m_owner.uid);
        signIn(m_owner);
        QVERIFY(rowById<BookTable>(theirs));  // visible to the user, but not the user's own
        QCOMPARE(loadAndTell(openScreen(), theirs, m_owner.uid).end, BookEditLoadEnd::NoBook);
        QVERIFY(TzSnackBarHost::instance().history().isEmpty());
        QCOMPARE(m_pushed.routes().size(), 3);
        QCOMPARE(m_pushed.routes().count(QStringLiteral("contactListPage")), 3);
        Q_UNUSED(other)
    }

    // A text column without a value fills its field with "".
    void fillFromNulls()
    {
        const qint64 id = addBook(QStringLiteral("bare"));
        const BookEditValues v = readValues(id, m_owner.uid);
        QCOMPARE(v.name, QStringLiteral("bare"));
        QCOMPARE(v.description, QString());
        QCOMPARE(v.password, QString());
        QCOMPARE(v.shareUserDomain, QString());
        QVERIFY(!v.isDefault);
        QVERIFY(!v.passwordChanged());
    }

    // Default on moves the flag; the default book saved keeps it; another book
    // saved with Default off touches no other book.
    void defaultFlag_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<bool>("isDefault");
        QTest::addColumn<QStringList>("defaults");
        QTest::newRow("another book made the default")
            << QStringLiteral("second") << true << QStringList{QStringLiteral("second")};
        QTest::newRow("the default book saved") << QStringLiteral("first") << true << QStringList{QStringLiteral("first")};
        QTest::newRow("another book, Default off") << QStringLiteral("second") << false << QStringList{QStringLiteral("first")};
    }

    void defaultFlag()
    {
        QFETCH(QString, saved);
        QFETCH(bool, isDefault);
        QFETCH(QStringList, defaults);
        const qint64 first = addBook(QStringLiteral("first"), QJsonObject{{QStringLiteral("default"), true}});
        const qint64 second = addBook(QStringLiteral("second"));
        const qint64 id = saved == QStringLiteral("first") ? first : second;
        BookEditValues v = readValues(id, m_owner.uid);
        v.isDefault = isDefault;
        v.description = QStringLiteral("changed");
        QCOMPARE(save(id, m_owner.uid, v), BookEditSaveEnd::Saved);
        QCOMPARE(defaultBookNames(m_owner.uid), defaults);
        QCOMPARE(rowById<BookTable>(id)->description(), std::optional<QString>(QStringLiteral("changed")));
        QCOMPARE(lastSnackText(), QStringLiteral("Book has been saved"));
        QCOMPARE(m_pushed.routes(), QStringList{QStringLiteral("contactListPage")});
    }

    // A name of another own book is refused, by the screen's check or by the
    // backend, and the save changes nothing: the old default keeps its flag.
    void nameTaken()
    {
        addBook(QStringLiteral("first"), QJsonObject{{QStringLiteral("default"), true}});
        const qint64 second = addBook(QStringLiteral("second"));
        BookEditValues v = readValues(second, m_owner.uid);
        v.name = QStringLiteral("first");
        v.isDefault = true;
        QCOMPARE(save(second, m_owner.uid, v), BookEditSaveEnd::NameTaken);
        QCOMPARE(lastSnackText(), QStringLiteral("Book with this name already exists"));

        const auto refused = QCoro::waitFor(book_save::saveBook(second, v.toFields()));
        QCOMPARE(refused.outcome, book_save::SaveOutcome::NameTaken);
        QCOMPARE(defaultBookNames(m_owner.uid), QStringList{QStringLiteral("first")});
        QCOMPARE(rowById<BookTable>(second)->name(), QStringLiteral("second"));

        // Its own name passes the check.
        v.name = QStringLiteral("second");
        QCOMPARE(save(second, m_owner.uid, v), BookEditSaveEnd::Saved);
    }

    // The password: the screen reads the marker, an untouched field keeps the
    // password, new text replaces it, an emptied field removes it.
    void password_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("opens");     // a password that opens the book afterwards
        QTest::addColumn<QString>("stored");    // what clients read afterwards
        QTest::newRow("kept") << book_save::passwordMarker() << QStringLiteral("secret") << book_save::passwordMarker();
        QTest::newRow("changed") << QStringLiteral("fresh") << QStringLiteral("fresh") << book_save::passwordMarker();
        QTest::newRow("removed") << QString() << QString() << QString();
    }

    void password()
    {
        QFETCH(QString, typed);
        QFETCH(QString, opens);
        QFETCH(QString, stored);
        const qint64 id = addBook(QStringLiteral("locked"), QJsonObject{{QStringLiteral("shared"), true},
                                                                       {QStringLiteral("password"), QStringLiteral("secret")}});
        BookEditValues v = readValues(id, m_owner.uid);
        QCOMPARE(v.password, book_save::passwordMarker());
        v.password = typed;
        QCOMPARE(v.toFields().password.has_value(), typed != book_save::passwordMarker());
        // An untouched password is the only field: nothing is written.
        QCOMPARE(save(id, m_owner.uid, v),
                 typed == book_save::passwordMarker() ? BookEditSaveEnd::Unchanged : BookEditSaveEnd::Saved);
        QCOMPARE(rowById<BookTable>(id)->password().value_or(QString()), stored);
        if (!opens.isEmpty())
            QVERIFY(verifyBookPassword(id, opens));
        if (typed != book_save::passwordMarker())
            QVERIFY2(!verifyBookPassword(id, QStringLiteral("secret")) || stored.isEmpty(), "the old password still opens");
    }

    // The marker typed as a new password is refused; nothing is written.
    void markerRefused()
    {
        const qint64 id = addBook(QStringLiteral("open"), QJsonObject{{QStringLiteral("shared"), true}});
        BookEditValues v = readValues(id, m_owner.uid);
        v.password = book_save::passwordMarker();
        v.description = QStringLiteral("not written");
        QCOMPARE(save(id, m_owner.uid, v), BookEditSaveEnd::MarkerRefused);
        QCOMPARE(lastSnackText(), QStringLiteral("This password cannot be used, choose another one"));
        QCOMPARE(rowById<BookTable>(id)->description().value_or(QString()), QString());
    }

    // A shared account that unlocked the book must unlock it again after a new
    // password; an untouched password leaves its unlock alone. (A sign-in is a new
    // session, which is locked anyway, so the unlocks are counted in the database.)
    void newPasswordLocksSharedAccounts()
    {
        const qint64 id = addBook(QStringLiteral("locked"), QJsonObject{{QStringLiteral("shared"), true},
                                                                       {QStringLiteral("password"), QStringLiteral("secret")}});
        addContact(id);
        const Account reader = signUp(uniqueDomain());
        signIn(m_owner);
        shareWith(id, reader.uid);

        signIn(reader);
        QCOMPARE(visibleContacts(id), 0);
        QVERIFY(verifyBookPassword(id, QStringLiteral("secret")));
        QCOMPARE(visibleContacts(id), 1);
        QCOMPARE(unlockCount(id), 1);

        signIn(m_owner);
        BookEditValues v = readValues(id, m_owner.uid);
        v.description = QStringLiteral("password untouched");
        QCOMPARE(save(id, m_owner.uid, v), BookEditSaveEnd::Saved);
        QCOMPARE(unlockCount(id), 1);

        v = readValues(id, m_owner.uid);
        v.password = QStringLiteral("changed");
        QCOMPARE(save(id, m_owner.uid, v), BookEditSaveEnd::Saved);
        QCOMPARE(unlockCount(id), 0);

        signIn(reader);
        QVERIFY(!verifyBookPassword(id, QStringLiteral("secret")));
        QCOMPARE(visibleContacts(id), 0);
        QVERIFY(verifyBookPassword(id, QStringLiteral("changed")));
        QCOMPARE(visibleContacts(id), 1);
        signIn(m_owner);
    }

    // Shared off removes every named share in the same save, and still writes
    // the domain and its rights as the fields hold them; Shared on keeps them.
    void sharedOffRemovesShares_data()
    {
        QTest::addColumn<bool>("shared");
        QTest::addColumn<int>("shares");
        QTest::newRow("Shared on") << true << 2;
        QTest::newRow("Shared off") << false << 0;
    }

    void sharedOffRemovesShares()
    {
        QFETCH(bool, shared);
        QFETCH(int, shares);
        const Account a = signUp(uniqueDomain());
        const Account b = signUp(uniqueDomain());
        signIn(m_owner);
        const qint64 id = addBook(QStringLiteral("shared"), QJsonObject{{QStringLiteral("shared"), true}});
        shareWith(id, a.uid);
        shareWith(id, b.uid);
        BookEditValues v = readValues(id, m_owner.uid);
        v.shared = shared;
        v.shareUserDomain = QStringLiteral("Team.Example");
        v.shareContactEdit = true;
        QCOMPARE(save(id, m_owner.uid, v), BookEditSaveEnd::Saved);
        QCOMPARE(shareCount(id), shares);
        const auto book = rowById<BookTable>(id);
        QCOMPARE(book->shared(), shared);
        QCOMPARE(book->shareUserDomain(), std::optional<QString>(QStringLiteral("Team.Example")));
        QVERIFY(book->shareContactEdit());
        QVERIFY(!book->shareContactAdd());
    }

    // A book that is not the user's own (or is gone) is never written, and the
    // save says so instead of "saved".
    void notOwnBook()
    {
        const qint64 own = addBook(QStringLiteral("mine"));
        BookEditValues v = readValues(own, m_owner.uid);
        const Account other = signUp(uniqueDomain());
        const qint64 theirs = addBook(QStringLiteral("theirs"), QJsonObject{{QStringLiteral("shared"), true}});
        shareWith(theirs, m_owner.uid);
        signIn(m_owner);
        v.name = QStringLiteral("taken over");
        v.shared = false;
        QCOMPARE(save(theirs, m_owner.uid, v), BookEditSaveEnd::NotFound);
        QCOMPARE(lastSnackText(), QStringLiteral("Nothing was changed: the item is gone or you may not change it."));
        QCOMPARE(rowById<BookTable>(theirs)->name(), QStringLiteral("theirs"));
        QVERIFY(m_pushed.routes().isEmpty());
        QCOMPARE(shareCount(theirs), 1);
        Q_UNUSED(other)
    }
};

QTEST_MAIN(BookEditFlowTest)
#include "book_edit_flow_test.moc"
