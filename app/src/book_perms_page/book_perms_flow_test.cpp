// The share-permissions screen's flows against the local backend, with two or
// three accounts of domains of their own: finding the account, the refusals, the
// insert and the update, and what the shared account sees afterwards.

#include "app_state.h"
#include "book_perms_page/book_perms_page_model.h"
#include "contact_list_page/side_panel/side_panel_data.h"
#include "backend_rows.h"
#include "screen_pushes.h"
#include "book_screen_tests.h"
#include "test_support.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/ui_host/dialog_service.h"
#include "tessaro/ui_host/snack_bar_host.h"


#include <QTest>

using namespace testsupport;

Q_DECLARE_METATYPE(PermsSaveEnd)
Q_DECLARE_METATYPE(ShareRights)

namespace {

// The screen the flows run for, open for the whole test.
PageGuard openScreen()
{
    static QObject screen;
    return PageGuard(&screen);
}

QList<BookShareRow> sharesOf(qint64 bookId)
{
    return rowsWhere<BookShareTable>(QStringLiteral("book_id"), bookId);
}

ShareRights rightsOf(const BookShareRow &row) { return {row.contactAdd(), row.contactEdit(), row.contactRemove()}; }

// The opening and the saves as the screen runs them: the flow, then its end told.
PermsLoadResult loadPermsAndTell(PageGuard page, qint64 bookId, QString shareUserId)
{
    const PermsLoadResult result = QCoro::waitFor(loadPermissions(std::move(page), bookId, std::move(shareUserId)));
    tellPermsLoad(result);
    return result;
}

PermsSaveResult addShareAndTell(PageGuard page, qint64 bookId, QString typedEmail, ShareRights rights, QString ownUserId)
{
    const PermsSaveResult result =
        QCoro::waitFor(runShareAdd(std::move(page), bookId, std::move(typedEmail), rights, std::move(ownUserId)));
    tellShareAdd(result);
    return result;
}

PermsSaveResult updateShareAndTell(PageGuard page, qint64 bookId, QString shareUserId, ShareRights rights)
{
    const PermsSaveResult result =
        QCoro::waitFor(runShareUpdate(std::move(page), bookId, std::move(shareUserId), rights, std::nullopt));
    tellShareUpdate(result);
    return result;
}

}  // namespace

class BookPermsFlowTest : public QObject
{
    Q_OBJECT

    Account m_owner;
    ScreenPushes m_pushed;  // the routes the flows pushed
    Account m_reader;
    qint64 m_book = 0;

private Q_SLOTS:
    void initTestCase()
    {
        if (!startBookTests())
            QSKIP("The local backend is not running (start the tests with scripts/test.sh).");
    }

    void init()
    {
        m_reader = signUp(uniqueDomain());
        m_owner = signUp(uniqueDomain());
        m_book = addBook(QStringLiteral("shared ") + randomToken(), QJsonObject{{QStringLiteral("shared"), true}});
        freshBookCase(m_pushed);
    }


    // The validator's checks in their order; the text is not trimmed.
    void validator_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString required = QStringLiteral("Field is required");
        const QString tooShort = QStringLiteral("Email address is too short");
        const QString invalid = QStringLiteral("Invalid e-mail address");
        QTest::newRow("empty") << QString() << required;
        QTest::newRow("two characters") << QStringLiteral("a@") << tooShort;
        QTest::newRow("three characters, no at sign") << QStringLiteral("abc") << invalid;
        QTest::newRow("a domain of one label") << QStringLiteral("anna@localhost") << invalid;
        QTest::newRow("a leading blank") << QStringLiteral(" a@b.pl") << invalid;
        QTest::newRow("a trailing blank") << QStringLiteral("a@b.pl ") << invalid;
        QTest::newRow("a line break at the end") << QStringLiteral("a@b.pl\n") << invalid;
        QTest::newRow("one letter, two labels") << QStringLiteral("a@b.pl") << QString();
        QTest::newRow("capitals") << QStringLiteral("Anna.Nowak@Example.COM") << QString();
    }

    void validator()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        QCOMPARE(BookPermsPageModel::validateUserEmail(text).value_or(QString()), message);
    }

    // The screen closed while Save waits for the backend: adding stops before the
    // share is written; a change of rights is written and ends as stored, for the
    // screen's tell function to say over the window. The flow itself pushes and
    // shows nothing.
    void closedWhileSaveWaits_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::newRow("adding: during the account look-up") << false;
        QTest::newRow("changing rights: during the update") << true;
    }

    void closedWhileSaveWaits()
    {
        QFETCH(bool, edit);
        ScopedScriptedDialogs dialogs;
        if (edit)
            must(QCoro::waitFor(BookShareTable().insert(QJsonObject{{QStringLiteral("book_id"), m_book},
                                                                     {QStringLiteral("user_id"), m_reader.uid}})),
                 "share");
        auto screen = std::make_unique<QObject>();
        const ShareRights all{true, true, true};
        QCoro::Task<PermsSaveResult> saving =
            edit ? runShareUpdate(PageGuard(screen.get()), m_book, m_reader.uid, all, std::nullopt)
                 : runShareAdd(PageGuard(screen.get()), m_book, m_reader.email, all, m_owner.uid);
        QVERIFY(!saving.isReady());
        screen.reset();
        QVERIFY(waitUntil([&] { return saving.isReady(); }));
        QCOMPARE(QCoro::waitFor(std::move(saving)).end, edit ? PermsSaveEnd::Saved : PermsSaveEnd::Gone);
        const QList<BookShareRow> shares = sharesOf(m_book);
        QCOMPARE(shares.size(), edit ? 1 : 0);
        if (edit)
            QCOMPARE(rightsOf(shares.first()), all);
        QVERIFY(m_pushed.routes().isEmpty());
        QVERIFY(TzSnackBarHost::instance().history().isEmpty());
        QVERIFY(dialogs.service().asked().isEmpty());
    }

    // An address typed in other capitals finds the account; the share carries
    // exactly the three rights chosen, and the shared account's side panel lists
    // the book with them.
    void addAccount_data()
    {
        QTest::addColumn<ShareRights>("rights");
        QTest::newRow("add and remove") << ShareRights{true, false, true};
        QTest::newRow("edit only") << ShareRights{false, true, false};
    }

    void addAccount()
    {
        QFETCH(ShareRights, rights);
        ScopedScriptedDialogs dialogs;
        const PermsSaveResult r =
            addShareAndTell(openScreen(), m_book, m_reader.email.toUpper(), rights, m_owner.uid);
        QCOMPARE(r.end, PermsSaveEnd::Saved);
        QVERIFY(dialogs.service().asked().isEmpty());
        QCOMPARE(lastSnackText(), QStringLiteral("User assigned"));
        QCOMPARE(m_pushed.returns(), QStringList{QStringLiteral("bookEditPage")});
        QVERIFY(m_pushed.routes().isEmpty());
        QVERIFY(TzAppState::instance().bookEditOpensOnSharing);
        const QList<BookShareRow> shares = sharesOf(m_book);
        QCOMPARE(shares.size(), 1);
        QCOMPARE(rightsOf(shares.first()), rights);

        signIn(m_reader);
        SidePanelData panel(m_reader.uid, m_reader.email);
        panel.loadAll();
        QVERIFY(waitUntil([&] { return panel.isIdle() && panel.sharedByName().has_value(); }));
        const auto listed = *panel.sharedByName();
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().bookId(), std::optional<qint64>(m_book));
        QCOMPARE((ShareRights{listed.first().contactAdd().value_or(false), listed.first().contactEdit().value_or(false),
                              listed.first().contactRemove().value_or(false)}),
                 rights);
        signIn(m_owner);
    }

    // The refusals: each a "Sharing a book" notice with one "Ok", nothing written.
    void refusals_data()
    {
        QTest::addColumn<QString>("who");  // unknown, own, assigned
        QTest::addColumn<PermsSaveEnd>("end");
        QTest::addColumn<QString>("message");
        QTest::newRow("an unknown address")
            << QStringLiteral("unknown") << PermsSaveEnd::NoAccount
            << QStringLiteral("There is no user with the specified email address!");
        QTest::newRow("the user's own address")
            << QStringLiteral("own") << PermsSaveEnd::OwnAddress
            << QStringLiteral("This is your own address: the book is yours already");
        QTest::newRow("an account already assigned, in other capitals")
            << QStringLiteral("assigned") << PermsSaveEnd::AlreadyAssigned
            << QStringLiteral("This user is already assigned to the book");
    }

    void refusals()
    {
        QFETCH(QString, who);
        QFETCH(PermsSaveEnd, end);
        QFETCH(QString, message);
        QString email = QStringLiteral("nobody-") + randomToken() + QStringLiteral("@") + uniqueDomain();
        if (who == QStringLiteral("own"))
            email = m_owner.email;
        if (who == QStringLiteral("assigned")) {
            shareWith(m_book, m_reader.uid);
            email = m_reader.email.toUpper();
        }
        const int before = int(sharesOf(m_book).size());
        ScopedScriptedDialogs dialogs;
        const PermsSaveResult r = addShareAndTell(openScreen(), m_book, email, ShareRights{true, true, true}, m_owner.uid);
        QCOMPARE(r.end, end);
        const auto &asked = dialogs.service().asked();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().title, QStringLiteral("Sharing a book"));
        QCOMPARE(asked.first().message, message);
        QCOMPARE(asked.first().buttons.size(), 1);
        QCOMPARE(asked.first().buttons.first().text, QStringLiteral("Ok"));
        const QList<BookShareRow> shares = sharesOf(m_book);
        QCOMPARE(int(shares.size()), before);
        for (const BookShareRow &s : shares)
            QCOMPARE(rightsOf(s), ShareRights{});  // an existing share keeps its rights
        QVERIFY(TzSnackBarHost::instance().history().isEmpty());
        QVERIFY(!TzAppState::instance().bookEditOpensOnSharing);
        QVERIFY(m_pushed.routes().isEmpty());
    }

    // Edit mode: the opening reads the share, Save changes exactly its rights.
    void editRights()
    {
        shareWith(m_book, m_reader.uid);
        const PermsLoadResult loaded = loadPermsAndTell(openScreen(), m_book, m_reader.uid);
        QCOMPARE(loaded.end, PermsLoadEnd::Loaded);
        QCOMPARE(loaded.rows.first().email(), std::optional<QString>(m_reader.email));
        QCOMPARE(loadPermsAndTell(openScreen(), m_book, QString()).end, PermsLoadEnd::AddMode);
        QCOMPARE(loadPermsAndTell(openScreen(), 0, m_reader.uid).end, PermsLoadEnd::NoBook);
        QCOMPARE(m_pushed.routes(), QStringList{QStringLiteral("contactListPage")});
        m_pushed.clear();

        const ShareRights wanted{false, true, true};
        QCOMPARE(updateShareAndTell(openScreen(), m_book, m_reader.uid, wanted).end, PermsSaveEnd::Saved);
        QCOMPARE(lastSnackText(), QStringLiteral("Saved user"));
        QCOMPARE(m_pushed.returns(), QStringList{QStringLiteral("bookEditPage")});
        QVERIFY(m_pushed.routes().isEmpty());
        QVERIFY(TzAppState::instance().bookEditOpensOnSharing);
        QCOMPARE(rightsOf(sharesOf(m_book).first()), wanted);
    }

    // An edit that changes no row (the share was removed meanwhile, or the book is
    // not the user's) is refused, never "Saved user".
    void editWithoutShare()
    {
        QCOMPARE(loadPermsAndTell(openScreen(), m_book, m_reader.uid).end, PermsLoadEnd::NotFound);
        QCOMPARE(updateShareAndTell(openScreen(), m_book, m_reader.uid, ShareRights{true, true, true}).end,
                 PermsSaveEnd::Failed);
        QCOMPARE(lastSnackText(), QStringLiteral("Nothing was changed: the item is gone or you may not change it."));
        QVERIFY(sharesOf(m_book).isEmpty());

        // Another account's book: the user's own share of it stays as it was.
        const Account other = signUp(uniqueDomain());
        const qint64 theirs = addBook(QStringLiteral("theirs"), QJsonObject{{QStringLiteral("shared"), true}});
        shareWith(theirs, m_owner.uid);
        signIn(m_owner);
        QCOMPARE(updateShareAndTell(openScreen(), theirs, m_owner.uid, ShareRights{true, true, true}).end,
                 PermsSaveEnd::Failed);
        QCOMPARE(rightsOf(sharesOf(theirs).first()), ShareRights{});
        Q_UNUSED(other)
    }
};

QTEST_MAIN(BookPermsFlowTest)
#include "book_perms_flow_test.moc"
