/*
 * Runs the removal flows against a local backend with real rows. initTestCase skips the whole
 * suite when the backend is down, signs up, and sets English so the expected strings match. init
 * empties the snack bar host and its history before each case. ScopedScriptedDialogs supplies the
 * answers the question dialogs get and records every dialog shown. Rows are read back through the
 * same list views the panel uses, so their flags match what the panel would hold. Cases that make
 * a default book clear that flag afterwards, and cases that switch language switch back to
 * English.
 */
#include "backend/supabase/database/tables/book_list_view.h"
#include "backend/supabase/database/tables/group_list_view.h"
#include "backend_rows.h"
#include "contact_list_page/side_panel/side_panel_removals.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/ui_host/dialog_service.h"
#include "tessaro/ui_host/snack_bar_host.h"
#include "test_support.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace testsupport;

// Registers RemovalOutcome with Qt's meta-type system so it can be held in a QVariant.
Q_DECLARE_METATYPE(RemovalOutcome)

namespace {

// Returns nullopt both when the query fails and when no row matches. Tests use it as an existence
// check and also as a source of a row with current flags.
std::optional<BookListViewRow> bookRow(qint64 id)
{
    auto rows = QCoro::waitFor(BookListViewTable().queryRows([id](PostgrestQuery q) {
        return q.eq(QStringLiteral("id"), id);
    }));
    if (!rows || rows->isEmpty())
        return std::nullopt;
    return rows->first();
}

std::optional<GroupListViewRow> groupRow(qint64 id)
{
    auto rows = QCoro::waitFor(GroupListViewTable().queryRows([id](PostgrestQuery q) {
        return q.eq(QStringLiteral("id"), id);
    }));
    if (!rows || rows->isEmpty())
        return std::nullopt;
    return rows->first();
}

// Reads the tag table directly; a failed query counts as absent.
bool tagExists(qint64 id)
{
    auto rows = QCoro::waitFor(TagTable().queryRows([id](PostgrestQuery q) { return q.eq(QStringLiteral("id"), id); }));
    return rows && !rows->isEmpty();
}

// A row as the panel might hold it when its list is out of date.
BookListViewRow staleBook(qint64 id, bool isDefault, bool hasContacts, bool hasGroups)
{
    // The flags are given, not read, so a test can pass the pre-checks with a book the backend
    // will still refuse.
    return BookListViewRow(QJsonObject{{QStringLiteral("id"), id},
                                       {QStringLiteral("default"), isDefault},
                                       {QStringLiteral("has_contacts"), hasContacts},
                                       {QStringLiteral("has_groups"), hasGroups}});
}

}  // namespace

class SidePanelRemovalsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!startBackend())
            QSKIP("The local backend is not running (start the tests with scripts/test.sh).");
        signUp();
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
    }

    void init()
    {
        // Both calls are needed: clearAll empties the host and clearHistory resets the history, so
        // each case counts its own snack bars from zero.
        TzSnackBarHost::instance().clearAll();
        TzSnackBarHost::instance().clearHistory();
    }

    // The checks in order, the first that applies wins; nothing is deleted.
    void bookRefusals_data()
    {
        QTest::addColumn<bool>("isDefault");
        QTest::addColumn<bool>("contacts");
        QTest::addColumn<bool>("groups");
        QTest::addColumn<QString>("notice");
        QTest::newRow("default book, empty") << true << false << false << QStringLiteral("Cannot remove default book");
        QTest::newRow("default book with contacts and groups")
            << true << true << true << QStringLiteral("Cannot remove default book");
        QTest::newRow("book with contacts and groups")
            << false << true << true << QStringLiteral("This book cannot be deleted because it contains contacts");
        QTest::newRow("book with groups")
            << false << false << true << QStringLiteral("This book cannot be removed because it contains groups");
    }

    void bookRefusals()
    {
        QFETCH(bool, isDefault);
        QFETCH(bool, contacts);
        QFETCH(bool, groups);
        QFETCH(QString, notice);
        // The group is made before the contact so the contact can be placed in it. A book with
        // groups only thus has an empty group.
        const qint64 id = addBook(QStringLiteral("refused ") + randomToken(),
                                  QJsonObject{{QStringLiteral("default"), isDefault}});
        std::optional<qint64> group;
        if (groups)
            group = addGroup(id, QStringLiteral("g"));
        if (contacts)
            addContact(id, group);
        const auto row = bookRow(id);
        QVERIFY(row);

        ScopedScriptedDialogs dialogs;
        // One yes answers the removal question; the refusal notice is recorded as a second dialog.
        dialogs.service().answer(true);
        const auto outcome = QCoro::waitFor(side_panel_removals::removeBook(*row)).outcome;
        QCOMPARE(outcome, RemovalOutcome::Refused);
        const auto &asked = dialogs.service().asked();
        // Two dialogs: the question with Cancel and Remove buttons, then the notice with a single
        // Ok button.
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked[0].title, QStringLiteral("Remove book"));
        QCOMPARE(asked[0].message, QStringLiteral("Are you sure to remove this book?"));
        QCOMPARE(asked[0].buttons[0].text, QStringLiteral("Cancel"));
        QCOMPARE(asked[0].buttons[1].text, QStringLiteral("Remove"));
        QCOMPARE(asked[1].title, QStringLiteral("Remove book"));
        QCOMPARE(asked[1].message, notice);
        QCOMPARE(asked[1].buttons.size(), 1);
        QCOMPARE(asked[1].buttons[0].text, QStringLiteral("Ok"));
        QVERIFY(bookRow(id));  // still there
        if (isDefault)  // the next case may make its own default book
            QVERIFY(runSql(QStringLiteral("update public.book set \"default\" = false where id = %1").arg(id)));
    }

    // A missing flag counts as "not empty".
    void missingFlagsCountAsNotEmpty()
    {
        const qint64 id = addBook(QStringLiteral("empty ") + randomToken());
        ScopedScriptedDialogs dialogs;
        dialogs.service().answer(true);
        // A row with an id only, so every flag falls back to its missing-flag default.
        const BookListViewRow noFlags(QJsonObject{{QStringLiteral("id"), id}});
        QCOMPARE(QCoro::waitFor(side_panel_removals::removeBook(noFlags)).outcome, RemovalOutcome::Refused);
        QCOMPARE(dialogs.service().asked().last().message,
                 QStringLiteral("This book cannot be deleted because it contains contacts"));
        QVERIFY(bookRow(id));
    }

    // Cancel and a dismissed question change nothing and ask nothing more.
    void questionNotConfirmed_data()
    {
        QTest::addColumn<std::optional<bool>>("answer");
        QTest::newRow("cancel") << std::optional<bool>(false);
        // An empty optional stands for a question dismissed without a button.
        QTest::newRow("tap outside") << std::optional<bool>();
    }

    void questionNotConfirmed()
    {
        QFETCH(std::optional<bool>, answer);
        const qint64 book = addBook(QStringLiteral("kept ") + randomToken());
        const qint64 group = addGroup(book, QStringLiteral("kept"));
        const qint64 tag = addTag(QStringLiteral("kept ") + randomToken());
        ScopedScriptedDialogs dialogs;
        // One scripted answer for each of the three removals.
        for (int i = 0; i < 3; ++i)
            dialogs.service().answer(answer);
        QCOMPARE(QCoro::waitFor(side_panel_removals::removeBook(*bookRow(book))).outcome, RemovalOutcome::Cancelled);
        QCOMPARE(QCoro::waitFor(side_panel_removals::removeGroup(*groupRow(group))).outcome, RemovalOutcome::Cancelled);
        QCOMPARE(QCoro::waitFor(side_panel_removals::removeTag(TagRow(QJsonObject{
                     {QStringLiteral("id"), tag}, {QStringLiteral("name"), QStringLiteral("kept")}}))).outcome,
                 RemovalOutcome::Cancelled);
        // Three dialogs means each flow stopped after its question, with no notice following.
        QCOMPARE(dialogs.service().asked().size(), 3);
        QVERIFY(bookRow(book));
        QVERIFY(groupRow(group));
        QVERIFY(tagExists(tag));
    }

    void removesEmptyBookGroupAndTag()
    {
        const qint64 book = addBook(QStringLiteral("gone ") + randomToken());
        // The group sits in another book, so the book being removed holds no groups and passes
        // every check.
        const qint64 other = addBook(QStringLiteral("holder ") + randomToken());
        const qint64 group = addGroup(other, QStringLiteral("gone"));
        const qint64 tag = addTag(QStringLiteral("gone ") + randomToken());
        ScopedScriptedDialogs dialogs;
        for (int i = 0; i < 3; ++i)
            dialogs.service().answer(true);
        QCOMPARE(QCoro::waitFor(side_panel_removals::removeBook(*bookRow(book))).outcome, RemovalOutcome::Removed);
        QCOMPARE(QCoro::waitFor(side_panel_removals::removeGroup(*groupRow(group))).outcome, RemovalOutcome::Removed);
        QCOMPARE(QCoro::waitFor(side_panel_removals::removeTag(TagRow(QJsonObject{
                     {QStringLiteral("id"), tag}, {QStringLiteral("name"), QStringLiteral("gone")}}))).outcome,
                 RemovalOutcome::Removed);
        QVERIFY(!bookRow(book));
        QVERIFY(!groupRow(group));
        QVERIFY(!tagExists(tag));
        // A successful removal leaves the snack bar history empty; tellRemoval is not called here.
        QVERIFY(TzSnackBarHost::instance().history().isEmpty());
        // Questions only; no notice.
        QCOMPARE(dialogs.service().asked().size(), 3);
        QCOMPARE(dialogs.service().asked()[2].title, QStringLiteral("Remove tag"));
        QCOMPARE(dialogs.service().asked()[2].message, QStringLiteral("Are you sure to remove this tag?"));
    }

    // The group dialogs are Polish in both languages, apart from their title.
    void groupWithContactsRefused_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("title");
        QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("Remove group");
        QTest::newRow("pl") << QStringLiteral("pl") << QStringLiteral("Usuń grupę");
    }

    void groupWithContactsRefused()
    {
        QFETCH(QString, lang);
        QFETCH(QString, title);
        // The language is switched for this row and set back to English at the end of the case.
        TzLanguage::instance().setLanguage(lang);
        const qint64 book = addBook(QStringLiteral("gbook ") + randomToken());
        const qint64 group = addGroup(book, QStringLiteral("full"));
        addContact(book, group);
        ScopedScriptedDialogs dialogs;
        dialogs.service().answer(true);
        QCOMPARE(QCoro::waitFor(side_panel_removals::removeGroup(*groupRow(group))).outcome, RemovalOutcome::Refused);
        const auto &asked = dialogs.service().asked();
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked[0].title, title);
        // Only the title follows the language; the question, buttons and notice stay Polish.
        QCOMPARE(asked[0].message, QStringLiteral("Czy na pewno usunąć tą grupę?"));
        QCOMPARE(asked[0].buttons[0].text, QStringLiteral("Anuluj"));
        QCOMPARE(asked[0].buttons[1].text, QStringLiteral("Usuń"));
        QCOMPARE(asked[1].title, title);
        QCOMPARE(asked[1].message, QStringLiteral("Nie można usunąć tej grupy bo zawiera kontakty"));
        QCOMPARE(asked[1].buttons[0].text, QStringLiteral("Ok"));
        QVERIFY(groupRow(group));
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
    }

    // When the panel's row is out of date the backend refuses on its own; the
    // refusal must show as an error, never pass for a removal.
    void backendRefusalShowsErrorSnackBar_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("snack");
        QTest::newRow("default book") << QStringLiteral("default") << QStringLiteral("Cannot remove default book");
        QTest::newRow("book with contacts")
            << QStringLiteral("contacts") << QStringLiteral("This book cannot be deleted because it contains contacts");
        QTest::newRow("book with groups")
            << QStringLiteral("groups") << QStringLiteral("This book cannot be removed because it contains groups");
        QTest::newRow("group with contacts")
            << QStringLiteral("group") << QStringLiteral("Nie można usunąć tej grupy bo zawiera kontakty");
        QTest::newRow("book already gone") << QStringLiteral("gone") << QStringLiteral("The book was not removed");
    }

    void backendRefusalShowsErrorSnackBar()
    {
        QFETCH(QString, kind);
        QFETCH(QString, snack);
        const qint64 book = addBook(QStringLiteral("stale ") + randomToken(),
                                    QJsonObject{{QStringLiteral("default"), kind == QStringLiteral("default")}});
        ScopedScriptedDialogs dialogs;
        dialogs.service().answer(true);
        Removal outcome;
        if (kind == QStringLiteral("group")) {
            const qint64 group = addGroup(book, QStringLiteral("stale"));
            addContact(book, group);
            // A stale row that claims no contacts, so removeGroup passes its pre-check and reaches
            // the backend's foreign-key refusal.
            const GroupListViewRow stale(QJsonObject{{QStringLiteral("id"), group}, {QStringLiteral("has_contacts"), false}});
            outcome = QCoro::waitFor(side_panel_removals::removeGroup(stale));
            QVERIFY(groupRow(group));
        } else {
            if (kind == QStringLiteral("contacts"))
                addContact(book);
            if (kind == QStringLiteral("groups"))
                addGroup(book, QStringLiteral("stale"));
            // For "gone" the delete targets an id other than the book's, so it is taken as
            // matching no row and gets the generic refusal.
            const qint64 target = kind == QStringLiteral("gone") ? book + 1000000 : book;
            // All flags are false, so every book case reaches the delete and relies on the
            // backend's refusal.
            outcome = QCoro::waitFor(side_panel_removals::removeBook(staleBook(target, false, false, false)));
            QVERIFY(bookRow(book));
        }
        QCOMPARE(outcome.outcome, RemovalOutcome::Failed);
        // Only the question was shown; a backend refusal produces no notice dialog.
        QCOMPARE(dialogs.service().asked().size(), 1);  // the question; the refusal is a snack bar
        // The flow shows nothing itself; its tell function shows the refusal.
        QVERIFY(TzSnackBarHost::instance().history().isEmpty());
        side_panel_removals::tellRemoval(outcome);
        const auto &history = TzSnackBarHost::instance().history();
        QCOMPARE(history.size(), 1);
        // startsWith is used because the generic refusal may carry further wording after its lead.
        QVERIFY2(history.last().text.startsWith(snack), qPrintable(history.last().text));
        // Checks the error snack bar's colours and its display time of 3000 ms.
        QCOMPARE(history.last().backgroundColor, QColor::fromRgba(0xFFEE4444));
        QCOMPARE(history.last().textColor, QColor(Qt::white));
        QCOMPARE(history.last().durationMs, 3000);
        // Clears the default flag again so later cases can make their own default book.
        if (kind == QStringLiteral("default"))
            QVERIFY(runSql(QStringLiteral("update public.book set \"default\" = false where id = %1").arg(book)));
    }

    // Our own words in both languages; the backend's English text never shows.
    void refusalTextsFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("tag");
        // Error kinds go through the table as ints and are converted back with a cast when the row
        // is read.
        const int database = int(supabase::ErrorKind::Database);
        const int network = int(supabase::ErrorKind::Network);
        QTest::newRow("no right, pl") << u"pl"_s << database << u"42501"_s
                                      << u"Tag nie został usunięty. Nie masz uprawnień do tej zmiany."_s;
        QTest::newRow("no right, en") << u"en"_s << database << u"42501"_s
                                      << u"The tag was not removed. You have no right to make this change."_s;
        QTest::newRow("no connection, en") << u"en"_s << network << QString()
                                           << u"The tag was not removed. No connection to the server. Try again."_s;
        QTest::newRow("no connection, pl") << u"pl"_s << network << QString()
                                           << u"Tag nie został usunięty. Brak połączenia z serwerem. Spróbuj ponownie."_s;
        QTest::newRow("other refusal, en") << u"en"_s << database << u"XX000"_s << u"The tag was not removed."_s;
    }
    void refusalTextsFollowTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(int, kind);
        QFETCH(QString, code);
        QFETCH(QString, tag);
        TzLanguage::instance().setLanguage(language);
        supabase::Error e;
        e.kind = supabase::ErrorKind::Database;
        // Checks the P0001 mapping to the default-book text in the current language before the tag
        // row is tested.
        e.code = QStringLiteral("P0001");
        QCOMPARE(side_panel_removals::bookRefusalText(e),
                 language == u"pl" ? u"Nie można usunąć domyślnej książki"_s : u"Cannot remove default book"_s);
        e.kind = supabase::ErrorKind(kind);
        e.code = code;
        // The backend message is in English and must never appear in the resulting text.
        e.message = u"Connection refused: permission denied"_s;
        // The refusal path is expected to log the backend message as a warning. ignoreMessage
        // expects that warning and keeps it out of the test output.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Connection refused"_s));
        // Example: code XX000 under English matches no known reason, so the text is the lead
        // alone: "The tag was not removed."
        QCOMPARE(side_panel_removals::tagRefusalText(e), tag);
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
    }
};

QTEST_MAIN(SidePanelRemovalsTest)
#include "side_panel_removals_test.moc"
