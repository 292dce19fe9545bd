/*
 * Checks that backend errors are classified and worded in the app's own English and Polish text,
 * first with made-up errors and then against a local backend. init puts each test in English with
 * no snack bars, so snackTexts holds only the bars that test showed. Data-driven tests feed
 * errors, failures and operations through their _data tables; the backend tests sign up accounts,
 * add books and provoke real refusals, a refused connection and an answer that is lost after the
 * write was sent.
 */
#include "backend/supabase/database/database.h"
#include "backend/supabase/supa_tessaro.h"
#include "backend_env.h"
#include "backend_rows.h"
#include "components/flow/backend_errors.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/theme/tessaro_theme.h"
#include "held_transaction.h"
#include "test_support.h"

#include <QRegularExpression>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTest>

using namespace testsupport;

// Registering these types lets QTest columns and QFETCH carry them.
Q_DECLARE_METATYPE(supabase::Error)
Q_DECLARE_METATYPE(BackendFailure)
Q_DECLARE_METATYPE(BackendOperation)

namespace {
// A network error with requestSent set is what classifyBackendError reads as OutcomeUnknown;
// without the flag the same error is NoConnection.
supabase::Error lostAnswer()
{
    supabase::Error e = supabase::Error::network(QStringLiteral("Operation canceled"));
    e.requestSent = true;
    return e;
}

// The default message names a unique constraint; only the 23514 rows pass their own message, since
// classification reads the message for that code alone.
supabase::Error dbError(const char *code, int status = 400,
                        const QString &message = QStringLiteral(
                            "duplicate key value violates unique constraint \"book_user_name_key\""))
{
    supabase::Error e;
    e.kind = supabase::ErrorKind::Database;
    e.status = status;
    e.code = QString::fromLatin1(code);
    e.message = message;
    return e;
}

// Narrows a query to the row with this id through eqOrNull.
QueryFn byId(qint64 id)
{
    return [id](PostgrestQuery q) { return eqOrNull(q, QStringLiteral("id"), QJsonValue(id)); };
}

// Plain functions that hand back the tasks (no temporaries inside co_await).
QCoro::Task<supabase::Result<QList<BookRow>>> renameBook(qint64 id, const QString &name)
{
    // The update answers with the rows it changed, so an empty list means that no row matched.
    return BookTable().update(QJsonObject{{QStringLiteral("name"), name}}, byId(id));
}
}  // namespace

class BackendErrorsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // startBackend runs once, before all the tests.
    void initTestCase() { startBackend(); }
    void init()
    {
        // Resetting language and snack bars before each test keeps a Polish setting or an earlier
        // bar from leaking into the next test's checks.
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
        clearSnackBars();
    }

    // ---- Without a backend -----------------------------------------------------

    void classification_data()
    {
        // Each row pairs an error with the failure it must map to; together they reach each branch
        // of classifyBackendError, among them a 403 without a code and a 23514 of a check that is
        // no text limit.
        QTest::addColumn<supabase::Error>("error");
        QTest::addColumn<BackendFailure>("failure");
        QTest::newRow("no answer") << supabase::Error::network(QStringLiteral("Connection refused"))
                                   << BackendFailure::NoConnection;
        QTest::newRow("answer lost") << lostAnswer() << BackendFailure::OutcomeUnknown;
        QTest::newRow("23505 duplicate") << dbError("23505", 409) << BackendFailure::Duplicate;
        QTest::newRow("23503 reference") << dbError("23503", 409) << BackendFailure::StillReferenced;
        QTest::newRow("42501 right") << dbError("42501", 403) << BackendFailure::MissingRight;
        // With an empty code, the 403 status alone makes it MissingRight.
        QTest::newRow("403 without code") << dbError("", 403) << BackendFailure::MissingRight;
        // P0001 matches no code rule and status 400 is not 403, so it ends as Refused.
        QTest::newRow("raised exception") << dbError("P0001") << BackendFailure::Refused;
        QTest::newRow("23514 text limit")
            << dbError("23514", 400,
                       QStringLiteral("new row for relation \"contact\" violates check constraint \"contact_alias_length\""))
            << BackendFailure::TooLong;
        // Another check is no text limit: a plain refusal.
        QTest::newRow("23514 other check")
            << dbError("23514", 400, QStringLiteral("new row for relation \"book\" violates check constraint \"book_x\""))
            << BackendFailure::Refused;
        // An answer that could not be decoded must be a plain refusal.
        QTest::newRow("odd answer") << supabase::Error::decode(QStringLiteral("not JSON")) << BackendFailure::Refused;
    }

    void classification()
    {
        QFETCH(supabase::Error, error);
        QFETCH(BackendFailure, failure);
        QCOMPARE(classifyBackendError(error), failure);
    }

    // Every failure has its own text in both languages, and never the backend's.
    void textsInBothLanguages_data()
    {
        // Both texts are spelled out in full for each failure and operation, so any change of
        // wording fails here.
        QTest::addColumn<BackendFailure>("failure");
        QTest::addColumn<BackendOperation>("operation");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("polish");
        using F = BackendFailure;
        using O = BackendOperation;
        QTest::newRow("no connection") << F::NoConnection << O::Write << QStringLiteral("No connection to the server. Try again.")
                                       << QStringLiteral("Brak połączenia z serwerem. Spróbuj ponownie.");
        QTest::newRow("save unknown") << F::OutcomeUnknown << O::Write
                                      << QStringLiteral("No answer came from the server. The change may have been saved: "
                                                        "look at the list before trying again.")
                                      << QStringLiteral("Serwer nie odpowiedział. Zmiana mogła zostać zapisana: sprawdź "
                                                        "listę, zanim spróbujesz ponownie.");
        QTest::newRow("removal unknown") << F::OutcomeUnknown << O::Remove
                                         << QStringLiteral("No answer came from the server. The item may have been "
                                                           "removed: look at the list before trying again.")
                                         << QStringLiteral("Serwer nie odpowiedział. Element mógł zostać usunięty: "
                                                           "sprawdź listę, zanim spróbujesz ponownie.");
        // A read changes nothing: it only could not be done.
        QTest::newRow("read unanswered") << F::OutcomeUnknown << O::Read
                                         << QStringLiteral("No connection to the server. Try again.")
                                         << QStringLiteral("Brak połączenia z serwerem. Spróbuj ponownie.");
        QTest::newRow("duplicate") << F::Duplicate << O::Write << QStringLiteral("This name is already taken. Choose another one.")
                                   << QStringLiteral("Ta nazwa jest już zajęta. Wybierz inną.");
        QTest::newRow("refused move") << F::StillReferenced << O::Write << QStringLiteral("The place it was moved to no longer exists.")
                                      << QStringLiteral("Miejsce docelowe już nie istnieje.");
        QTest::newRow("still in use") << F::StillReferenced << O::Remove
                                      << QStringLiteral("This item is still in use and cannot be removed.")
                                      << QStringLiteral("Ten element jest nadal używany i nie może zostać usunięty.");
        QTest::newRow("missing right") << F::MissingRight << O::Write << QStringLiteral("You have no right to make this change.")
                                       << QStringLiteral("Nie masz uprawnień do tej zmiany.");
        QTest::newRow("nothing changed") << F::NothingChanged << O::Write
                                         << QStringLiteral("Nothing was changed: the item is gone or you may not change it.")
                                         << QStringLiteral("Nic nie zostało zmienione: element nie istnieje lub nie możesz go zmienić.");
        QTest::newRow("too long") << F::TooLong << O::Write
                                  << QStringLiteral("A text is too long: at most 20,000 characters, names of books, groups "
                                                    "and tags at most 500. Nothing was saved.")
                                  << QStringLiteral("Tekst jest za długi: najwyżej 20 000 znaków, nazwy książek, grup i "
                                                    "tagów najwyżej 500. Nic nie zostało zapisane.");
        QTest::newRow("refused write") << F::Refused << O::Write << QStringLiteral("The change was not saved.")
                                       << QStringLiteral("Zmiana nie została zapisana.");
        QTest::newRow("failed read") << F::Refused << O::Read << QStringLiteral("The data could not be loaded.")
                                     << QStringLiteral("Nie udało się wczytać danych.");
    }

    // Each row is compared in English first, then in Polish, where the snack bar is also shown.
    void textsInBothLanguages()
    {
        QFETCH(BackendFailure, failure);
        QFETCH(BackendOperation, operation);
        QFETCH(QString, english);
        QFETCH(QString, polish);
        QCOMPARE(backendFailureText(failure, operation), english);
        TzLanguage::instance().setLanguage(QStringLiteral("pl"));
        QCOMPARE(backendFailureText(failure, operation), polish);
        // init has cleared earlier bars, so the list must hold just this one, in Polish and on the
        // error colour.
        showBackendFailure(failure, operation);
        QCOMPARE(snackTexts(), QStringList{polish});
        QCOMPARE(lastSnackBar()->backgroundColor, TessaroTheme::of().error());
    }

    // A screen's lead keeps the backend's own text out ("Connection refused",
    // "Database client error"): our words follow, or nothing for a plain refusal.
    void leadThenOurWords_data()
    {
        QTest::addColumn<supabase::Error>("error");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("polish");
        // A status 500 with a message, no code and no network kind classifies as Refused, so only
        // the lead and its full stop remain.
        supabase::Error client;
        client.kind = supabase::ErrorKind::Database;
        client.status = 500;
        client.message = QStringLiteral("Database client error");
        QTest::newRow("database client error") << client << QStringLiteral("The password could not be checked.")
                                               << QStringLiteral("Nie udało się sprawdzić hasła.");
        QTest::newRow("no connection") << supabase::Error::network(QStringLiteral("Connection refused"))
                                       << QStringLiteral("The password could not be checked. No connection to the "
                                                         "server. Try again.")
                                       << QStringLiteral("Nie udało się sprawdzić hasła. Brak połączenia z serwerem. "
                                                         "Spróbuj ponownie.");
        // Under Read, 42501 takes the read wording about seeing data rather than making a change.
        QTest::newRow("no right") << dbError("42501", 403)
                                  << QStringLiteral("The password could not be checked. You have no right to see "
                                                    "this data.")
                                  << QStringLiteral("Nie udało się sprawdzić hasła. Nie masz uprawnień do tych "
                                                    "danych.");
    }
    void leadThenOurWords()
    {
        QFETCH(supabase::Error, error);
        QFETCH(QString, english);
        QFETCH(QString, polish);
        // Both languages are run in one pass, since the lead itself is picked through
        // tzVariableText.
        for (const bool inPolish : {false, true}) {
            TzLanguage::instance().setLanguage(inPolish ? QStringLiteral("pl") : QStringLiteral("en"));
            const QString lead = tzVariableText(QStringLiteral("The password could not be checked"),
                                                QStringLiteral("Nie udało się sprawdzić hasła"));
            // failureWithLead logs the backend's message as a warning; the message is matched as
            // literal text, so the expected warning is not reported as stray output.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(error.message)));
            QCOMPARE(failureWithLead(lead, error, BackendOperation::Read), inPolish ? polish : english);
        }
    }

    void checksOfAnswers()
    {
        // none is a successful empty answer, one holds a single row, and failed holds a duplicate
        // refusal.
        const supabase::Result<QList<BookRow>> none{QList<BookRow>{}};
        const supabase::Result<QList<BookRow>> one{QList<BookRow>{BookRow(QJsonObject{{QStringLiteral("id"), 1}})}};
        const supabase::Result<QList<BookRow>> failed{dbError("23505", 409)};
        // A successful read is true even when empty; only changedRows treats an empty answer as a
        // failure.
        QVERIFY(readSucceeded(none));
        QVERIFY(changedRows(one));
        // Success shows no snack bar.
        QVERIFY(snackTexts().isEmpty());
        // An update or delete that changed no row is a refusal, never "saved".
        QVERIFY(!changedRows(none));
        QCOMPARE(snackTexts().last(), backendFailureText(BackendFailure::NothingChanged, BackendOperation::Write));
        QVERIFY(!changedRows(failed));
        QCOMPARE(snackTexts().last(), backendFailureText(BackendFailure::Duplicate, BackendOperation::Write));
        QVERIFY(!readSucceeded(failed));
        QVERIFY(!writeSucceeded(failed));
        // Four bars: nothing changed and the duplicate from the two changedRows calls, then one
        // each from the read and write checks.
        QCOMPARE(snackTexts().size(), 4);
        // The backend's message never reaches the user.
        for (const QString &text : snackTexts())
            QVERIFY(!text.contains(u"constraint"));
    }

    // ---- Against the local backend ---------------------------------------------

    void realRefusals()
    {
        REQUIRE_BACKEND_SQL();
        // The books added after each signUp are used as that account's books: othersBook as the
        // other account's, mine and Taken as this one's.
        const Account other = signUp();
        const qint64 othersBook = addBook(QStringLiteral("Theirs"));
        const Account me = signUp();
        const qint64 mine = addBook(QStringLiteral("Mine"));
        addBook(QStringLiteral("Taken"));

        // 23505: a second book of mine with a name I already use.
        const auto duplicate = QCoro::waitFor(renameBook(mine, QStringLiteral("Taken")));
        QVERIFY(!duplicate);
        QCOMPARE(classifyBackendError(duplicate.error()), BackendFailure::Duplicate);

        // 23503: a contact moved into a group that does not exist.
        const auto move = QCoro::waitFor(ContactTable().insert(QJsonObject{{QStringLiteral("book_id"), mine},
                                                                           {QStringLiteral("group_id"), 999999999},
                                                                           {QStringLiteral("cid"), 1},
                                                                           {QStringLiteral("alias"), QStringLiteral("pc")}}));
        QVERIFY(!move);
        QCOMPARE(classifyBackendError(move.error()), BackendFailure::StillReferenced);

        // 42501: a group in another account's book.
        const auto foreign = QCoro::waitFor(GroupTable().insert(
            QJsonObject{{QStringLiteral("book_id"), othersBook}, {QStringLiteral("name"), QStringLiteral("g")}}));
        QVERIFY(!foreign);
        QCOMPARE(classifyBackendError(foreign.error()), BackendFailure::MissingRight);

        // 23514: a name past the text limit; one of 10,000 characters is stored.
        QString longName;
        // Appends numbers and spaces until there are at least 10,000 characters, then cuts to
        // exactly 10,000, a length the alias column must store.
        for (int i = 0; longName.size() < 10000; ++i)
            longName += QString::number(i * 7919 % 10007) + u' ';
        longName.truncate(10000);
        const auto saved = QCoro::waitFor(ContactTable().insert(QJsonObject{{QStringLiteral("book_id"), mine},
                                                                            {QStringLiteral("cid"), 2},
                                                                            {QStringLiteral("alias"), longName}}));
        // When the store fails, QVERIFY2 prints the backend's error text.
        QVERIFY2(saved, qPrintable(saved ? QString() : saved.error().toString()));
        // 20,001 characters is one past the 20,000 the user text names, as a 501-character book
        // name is one past the 500 for names.
        const auto overLong = QCoro::waitFor(ContactTable().insert(
            QJsonObject{{QStringLiteral("book_id"), mine},
                        {QStringLiteral("cid"), 3},
                        {QStringLiteral("alias"), QString(20001, u'x')}}));
        QVERIFY(!overLong);
        // The limit answers with status 400, so TooLong comes from the code and message, not from
        // a 403.
        QCOMPARE(overLong.error().status, 400);
        QCOMPARE(classifyBackendError(overLong.error()), BackendFailure::TooLong);
        const auto longBookName = QCoro::waitFor(renameBook(mine, QString(501, u'b')));
        QVERIFY(!longBookName);
        QCOMPARE(classifyBackendError(longBookName.error()), BackendFailure::TooLong);

        // Row-level security hides another account's book: the update changes nothing.
        const auto hidden = QCoro::waitFor(renameBook(othersBook, QStringLiteral("Mine now")));
        // The update itself succeeds with no rows, and the stored name stays "Theirs", which
        // changedRows reports as nothing changed.
        QVERIFY(hidden);
        QVERIFY(!changedRows(hidden));
        QCOMPARE(snackTexts().last(), backendFailureText(BackendFailure::NothingChanged, BackendOperation::Write));
        QCOMPARE(sqlValue(QStringLiteral("select name from public.book where id = %1").arg(othersBook)),
                 QStringLiteral("Theirs"));
        // The accounts are kept only for their sign-up; their values are not read.
        Q_UNUSED(other);
        Q_UNUSED(me);
    }

    void noConnection()
    {
        REQUIRE_BACKEND();
        // A port that was free a moment ago: nothing answers there.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        connectBackend(QStringLiteral("http://127.0.0.1:%1").arg(port));
        const auto rows = QCoro::waitFor(BookTable().queryRows([](PostgrestQuery q) { return q; }));
        // The real backend URL is restored before any check, so a failing QVERIFY leaves later
        // tests pointed at the real backend, not at the dead port.
        connectBackend(BackendEnv::fromEnvironment().url);
        QVERIFY(!rows);
        // Both checks show the no-connection text: a request that never went out is NoConnection,
        // whatever the operation.
        QVERIFY(!readSucceeded(rows));
        QCOMPARE(snackTexts().last(), QStringLiteral("No connection to the server. Try again."));
        QVERIFY(!writeSucceeded(rows));
        QCOMPARE(snackTexts().last(), QStringLiteral("No connection to the server. Try again."));
    }

    // The write reaches the database but its answer does not come back in time:
    // the user is told it may have been saved, and so it was.
    void aWriteWhoseAnswerIsLostMayHaveBeenSaved()
    {
        REQUIRE_BACKEND_SQL();
        signUp();
        const qint64 book = addBook(QStringLiteral("Before"));
        // The held transaction locks the book's row with for update, so the rename's update waits
        // on that lock and no answer comes back.
        HeldTransaction held;
        QVERIFY(held.begin(QStringLiteral("select 1 from public.book where id = %1 for update").arg(book)));
        QNetworkAccessManager *network = SupaTessaro::client().network();
        // The 3000 ms transfer timeout makes the client give up on the sent request, which
        // classifies as OutcomeUnknown; 0 afterwards turns the timeout off for later tests.
        network->setTransferTimeout(3000);
        auto renaming = renameBook(book, QStringLiteral("After"));
        const auto renamed = QCoro::waitFor(std::move(renaming));
        network->setTransferTimeout(0);
        QVERIFY(!renamed);
        QCOMPARE(classifyBackendError(renamed.error()), BackendFailure::OutcomeUnknown);
        // changedRows shows the write wording of OutcomeUnknown, which says the change may have
        // been saved.
        QVERIFY(!changedRows(renamed));
        QCOMPARE(snackTexts().last(), QStringLiteral("No answer came from the server. The change may have been saved: "
                                                     "look at the list before trying again."));
        // Committing releases the lock; the test then waits until the name reads "After", which
        // shows that the write whose answer was lost was stored.
        QVERIFY(held.commit());
        QVERIFY(waitUntil([book] {
            return sqlValue(QStringLiteral("select name from public.book where id = %1").arg(book)) == u"After";
        }));
    }
};

// QTEST_MAIN provides main, and the moc include brings in the Q_OBJECT code of this test class.
QTEST_MAIN(BackendErrorsTest)
#include "backend_errors_test.moc"
