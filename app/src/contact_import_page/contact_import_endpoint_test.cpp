// The import screen with a stand-in endpoint, for answers the local backend never
// gives: no message, markup in the message, an HTML page, an error status, and
// an accepted file with a bad item.

#include "backend/build_settings.h"
#include "backend/supabase/database/tables/contact.h"
#include "contact_import_page/contact_import_page_widget.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/ui_host/snack_bar_host.h"
#include "tessaro/widgets/tessaro_icon_button.h"
#include "tessaro/widgets/tz_button.h"
#include "tessaro/widgets/tz_text_field.h"

#include "backend_rows.h"
#include "fake_import_endpoint.h"
#include "test_support.h"

#include <QLabel>
#include <QRegularExpression>
#include <QTest>

using namespace testsupport;

// Registers FileCheckEnd as a metatype so it can be a column in the data-driven test table and
// read back with QFETCH.
Q_DECLARE_METATYPE(FileCheckEnd)

class ContactImportEndpointTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeImportEndpoint> m_endpoint;
    // A new page is built for each test in init and destroyed in cleanup.
    std::unique_ptr<ContactImportPageWidget> m_page;
    // Holds the scripted picker, which decides the file each press of the pick button returns.
    std::unique_ptr<ScopedScriptedFilePicker> m_picker;

    // Queues one small CSV file, presses the pick button and waits for fileChecked. It returns
    // nullopt if the signal never comes, so the caller's QCOMPARE fails with a readable difference
    // instead of hanging.
    std::optional<FileCheckEnd> check()
    {
        (*m_picker)->next(PickedFile{QStringLiteral("kontakty.csv"), QByteArray("1,a,b\n")});
        SignalWaiter checked(m_page.get(), &ContactImportPageWidget::fileChecked);
        QTest::mouseClick(m_page->pickButton(), Qt::LeftButton);
        if (!checked.wait())
            return std::nullopt;
        return m_page->lastCheck();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Before anything reads the build settings: the import goes to the stand-in.
        m_endpoint = std::make_unique<FakeImportEndpoint>();
        qputenv("IMPORT_URL", m_endpoint->url().toUtf8());
        qputenv("IMPORT_TOKEN", "stand-in-token");
        // Confirms the build settings picked up the endpoint's URL. If the settings had been read
        // before the variables were set, the import would go elsewhere and this compare fails at
        // once.
        QCOMPARE(BuildSettings::get().importUrl, m_endpoint->url());
        startBackend();
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
    }

    // The picker is installed before the page exists, and the snack bars are cleared, so
    // snackTexts() sees only what the current test shows.
    void init()
    {
        m_picker = std::make_unique<ScopedScriptedFilePicker>();
        m_page = std::make_unique<ContactImportPageWidget>();
        m_page->resize(900, 800);
        m_page->show();
        clearSnackBars();
    }

    // The page is destroyed first, while the scripted picker is still installed, and the picker
    // after it.
    void cleanup()
    {
        m_page.reset();
        m_picker.reset();
    }

    void answersTheLocalEndpointNeverGives_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<FileCheckEnd>("end");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        // One text shared by every row whose answer cannot be read as a verdict; those rows end in
        // Failed and use the localized title.
        const QString failed = QStringLiteral("An error occurred while uploading the contacts file.");
        QTest::newRow("no message") << QByteArray("200 OK") << QByteArray("application/json") << QByteArray(R"({"type":"error"})")
                                    << FileCheckEnd::Rejected << QStringLiteral("Import kontaktów")
                                    << QStringLiteral("The import service did not accept the file.");
        QTest::newRow("markup in the message")
            << QByteArray("200 OK") << QByteArray("application/json")
            << QByteArray(R"({"type":"error","message":"<b>Line 2</b>: <a href='x'>bad</a>"})") << FileCheckEnd::Rejected
            << QStringLiteral("Import kontaktów") << QStringLiteral("<b>Line 2</b>: <a href='x'>bad</a>");
        QTest::newRow("an html page") << QByteArray("200 OK") << QByteArray("text/html")
                                      << QByteArray("<html><body>Maintenance</body></html>") << FileCheckEnd::Failed
                                      << QStringLiteral("Import contacts") << failed;
        // The status is judged before the body, so a 502 reply fails even though its body claims
        // success.
        QTest::newRow("server error") << QByteArray("502 Bad Gateway") << QByteArray("application/json")
                                      << QByteArray(R"({"type":"success","data":[]})") << FileCheckEnd::Failed
                                      << QStringLiteral("Import contacts") << failed;
        // A success without "data" does not count as accepted.
        QTest::newRow("accepted without data") << QByteArray("200 OK") << QByteArray("application/json")
                                               << QByteArray(R"({"type":"success","filename":"k.csv"})")
                                               << FileCheckEnd::Failed << QStringLiteral("Import contacts") << failed;
    }
    void answersTheLocalEndpointNeverGives()
    {
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, body);
        QFETCH(FileCheckEnd, end);
        QFETCH(QString, title);
        QFETCH(QString, message);
        // Dialogs are scripted for each row so that asked() records only this row's dialog.
        ScopedScriptedDialogs dialogs;
        m_endpoint->answer(status, type, body);
        const QString before = QStringLiteral("Select a file with contacts in CSV format");
        // Waits for the page to show its starting instruction before picking a file, so the later
        // compare against before is meaningful.
        QVERIFY(waitUntil([this, before] { return m_page->instructionLabel()->text() == before; }));
        QCOMPARE(check(), std::optional(end));
        // The spinner ran while the endpoint checked, and no "Success!" beside
        // the dialog that says the file was not taken.
        // (No one is signed in here: the screen's read of the books fails too.)
        QVERIFY2(snackTexts().contains(QStringLiteral("Uploading file...")), qPrintable(snackTexts().join(u'|')));
        QVERIFY2(!snackTexts().contains(QStringLiteral("Success!")), qPrintable(snackTexts().join(u'|')));
        // The upload spinner must be gone by the time the dialog is asked.
        QVERIFY(!TzSnackBarHost::instance().current() || !TzSnackBarHost::instance().current()->showSpinner);
        QCOMPARE(dialogs.service().asked().size(), 1);
        QCOMPARE(dialogs.service().asked().first().title, title);
        QCOMPARE(dialogs.service().asked().first().message, message);
        // A refused or failed check leaves the screen as it was: the same instruction, an empty
        // file name and no accepted file.
        QCOMPARE(m_page->instructionLabel()->text(), before);
        QVERIFY(m_page->fileNameField()->text().isEmpty());
        QVERIFY(!m_page->model()->acceptedFile);
    }

    // A bad item in an accepted answer refuses the whole file at Import.
    void badItemRefusesTheFile()
    {
        // Skips when no local backend runs, since this test signs up and counts stored rows.
        REQUIRE_BACKEND();
        signUp();
        const qint64 book = addBook(QStringLiteral("Main"));
        // Replaces the page built in init, so the new page opens with the signed-up user and the
        // book that now exists.
        m_page = std::make_unique<ContactImportPageWidget>();
        // The waiter is created before show() so that a loaded signal emitted during showing is
        // not missed.
        SignalWaiter loaded(m_page.get(), &FormPage::loaded);
        m_page->show();
        QVERIFY(loaded.wait());
        ScopedScriptedDialogs dialogs;
        // Three items, where only the second has a cid that is not all digits.
        m_endpoint->answerJson(R"({"type":"success","message":"","filename":"k.csv","data":[)"
                               R"({"cid":"4100000001","name":"a","description":""},)"
                               R"({"cid":"-5","name":"b","description":""},)"
                               R"({"cid":"4100000002","name":"c","description":""}]})");
        QCOMPARE(check(), std::optional(FileCheckEnd::Accepted));
        // The check counts all three items and accepts the file; the bad item is found only once
        // Import is pressed.
        QCOMPARE(m_page->instructionLabel()->text(), QStringLiteral("Import file is correct. Number of contacts: 3"));
        QCOMPARE(m_page->fileNameField()->text(), QStringLiteral("k.csv"));
        QTest::mouseClick(m_page->importButton(), Qt::LeftButton);
        // The import button stops loading only when the run has ended, so lastRun() can then be
        // read.
        QVERIFY(waitUntil([this] { return !m_page->importButton()->isLoading(); }));
        QCOMPARE(m_page->lastRun()->outcome, ImportRunOutcome::BadItem);
        QCOMPARE(dialogs.service().asked().size(), 1);
        QCOMPARE(dialogs.service().asked().first().message,
                 QStringLiteral("Nothing was imported. Contact 2 of the file: the connection ID \"-5\" is not made of "
                                "the digits 0-9 alone."));
        // No row reaches the book, not even the valid first item, because one bad item refuses the
        // whole file.
        QCOMPARE(sqlValue(QStringLiteral("select count(*) from public.contact where book_id = %1").arg(book)),
                 QStringLiteral("0"));
    }

    // The upload carries the pick time and the extension as its name, never the
    // user's file name, and the extension only with letters and digits.
    void uploadNameKeepsLettersAndDigits()
    {
        ScopedScriptedDialogs dialogs;
        m_endpoint->answerJson(R"({"type":"error","message":"no"})");
        // Clears earlier requests so the single recorded request comes from this pick.
        m_endpoint->requests.clear();
        (*m_picker)->next(PickedFile{QStringLiteral("lista.cs\"v\r\nX-Injected: 1"), QByteArray("1,a,b\n")});
        SignalWaiter checked(m_page.get(), &ContactImportPageWidget::fileChecked);
        QTest::mouseClick(m_page->pickButton(), Qt::LeftButton);
        QVERIFY(checked.wait());
        QCOMPARE(m_endpoint->requests.size(), 1);
        const QByteArray request = m_endpoint->requests.first();
        QVERIFY(!request.contains("X-Injected: 1"));
        // The extension after the last dot is cs"v, CR, LF, "X-Injected: 1". Keeping only its
        // letters and digits gives "csvXInjected1", and that follows sixteen digits and ".csv".
        const QRegularExpression name(QStringLiteral("filename=\"\\d{16}\\.csvXInjected1\""));
        QVERIFY2(name.match(QString::fromUtf8(request)).hasMatch(), request.constData());
    }

    // The endpoint's message is shown as it comes: the request asks for it in the
    // interface's language.
    void requestNamesTheInterfaceLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("pl") << QStringLiteral("pl");
        QTest::newRow("en") << QStringLiteral("en");
    }
    void requestNamesTheInterfaceLanguage()
    {
        QFETCH(QString, language);
        ScopedScriptedDialogs dialogs;
        m_endpoint->answerJson(R"({"type":"error","message":"no"})");
        m_endpoint->requests.clear();
        // English is restored before the compares, so a failing compare never leaves a later row
        // or test running in Polish.
        TzLanguage::instance().setLanguage(language);
        const auto end = check();
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
        QCOMPARE(end, std::optional(FileCheckEnd::Rejected));
        QCOMPARE(m_endpoint->requests.size(), 1);
        const QByteArray request = m_endpoint->requests.first();
        // Keeps the request head up to and including the CRLF that ends its last header, so even
        // the last header line matches the pattern below.
        const QByteArray head = request.left(request.indexOf("\r\n\r\n") + 2);
        // The leading CRLF makes the match a whole header line rather than the tail of another
        // header.
        const QByteArray header = "\r\nAccept-Language: " + language.toUtf8() + "\r\n";
        QVERIFY2(head.contains(header), head.constData());
    }
};

// Creates the application the widgets need and runs every private slot as a test, with each data
// row run separately.
QTEST_MAIN(ContactImportEndpointTest)
#include "contact_import_endpoint_test.moc"
