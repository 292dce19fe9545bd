// The import screen against the local backend and its import endpoint: the file
// check and its answers, the book and group choice, and Import.

#include "backend/api_requests/api_calls.h"
#include "backend/supabase/database/tables/book.h"
#include "backend/supabase/database/tables/contact.h"
#include "components/frame/edit_page_frame.h"
#include "contact_import_page/contact_import_page_widget.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/ui_host/dialog_service.h"
#include "tessaro/widgets/tessaro_icon_button.h"
#include "tessaro/widgets/tz_button.h"
#include "tessaro/widgets/tz_spinner.h"
#include "tessaro/widgets/tz_switch.h"
#include "tessaro/widgets/tz_text_field.h"

#include "backend_rows.h"
#include "test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

using namespace testsupport;

namespace {

// Builds a CSV with the header cid,name,description and one line per cid; for {7} it gives
// "7,Contact 7,about 7" after the header, and an empty list gives the header alone.
QByteArray csvOf(const QList<qint64> &cids)
{
    QByteArray csv("cid,name,description\n");
    for (qint64 cid : cids)
        csv += QByteArray::number(cid) + ",Contact " + QByteArray::number(cid) + ",about " + QByteArray::number(cid) + '\n';
    return csv;
}

// The name given here is not what the screen shows after an accepted check;
// acceptedCheckShowsCountAndName expects a time-based name.
PickedFile fileOf(const QByteArray &content, const QString &name = QStringLiteral("kontakty.csv"))
{
    return PickedFile{name, content};
}

// A random cid from 3,000,000,000 to 3,999,999,999, beyond 32-bit int range, so contacts left by
// earlier runs rarely collide with a new file.
qint64 freshCid() { return 3'000'000'000 + qint64(QRandomGenerator::global()->bounded(1'000'000'000)); }

QList<ContactRow> contactsOf(qint64 bookId)
{
    // Rows come ordered by id, so first() and last() below are the oldest and newest contact of
    // the book.
    return rowsWhere<ContactTable>(QStringLiteral("book_id"), bookId, QStringLiteral("id"));
}

}  // namespace

class ContactImportPageTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ContactImportPageWidget> m_page;
    // The scripted picker is created anew for each test; check and checkPath queue its next answer
    // before clicking the pick button.
    std::unique_ptr<ScopedScriptedFilePicker> m_picker;
    // The "Main" book made in init for the fresh user; being the user's only book at that point,
    // the screen opens on it.
    qint64 m_book = 0;

    // Opens the screen and waits for its books.
    ContactImportPageWidget *open()
    {
        m_page = std::make_unique<ContactImportPageWidget>();
        // The waiter is armed before show, so a loaded signal emitted once the deferred books load
        // ends cannot be missed; qFatal stops the run because no test can go on without books.
        SignalWaiter loaded(m_page.get(), &FormPage::loaded);
        m_page->resize(900, 800);
        m_page->show();
        if (!loaded.wait())
            qFatal("the books did not load");
        return m_page.get();
    }

    // Picks (or cancels with no file) and waits for the check to end.
    std::optional<FileCheckEnd> check(std::optional<PickedFile> file)
    {
        (*m_picker)->next(std::move(file));
        // Armed before the click, since the check may end before wait is entered; a timeout
        // returns nullopt.
        SignalWaiter checked(m_page.get(), &ContactImportPageWidget::fileChecked);
        QTest::mouseClick(m_page->pickButton(), Qt::LeftButton);
        if (!checked.wait())
            return std::nullopt;
        return m_page->lastCheck();
    }

    // Picks the file at path, read as the file dialog's choice is.
    std::optional<FileCheckEnd> checkPath(const QString &path)
    {
        (*m_picker)->nextPath(path);
        SignalWaiter checked(m_page.get(), &ContactImportPageWidget::fileChecked);
        QTest::mouseClick(m_page->pickButton(), Qt::LeftButton);
        if (!checked.wait())
            return std::nullopt;
        return m_page->lastCheck();
    }

    // Presses Import and waits until the button has ended its action.
    void pressImport()
    {
        QTest::mouseClick(m_page->importButton(), Qt::LeftButton);
        // The button stays loading until the flow and its apply have both ended, so after this
        // wait the snack bars, rows and lastRun are final.
        QVERIFY(waitUntil([this] { return !m_page->importButton()->isLoading(); }));
    }

    // Setting the value through the controller runs the dropdown's change callback, so the group
    // is cleared and groups reloaded just as for a user's choice.
    void chooseBook(qint64 id) { m_page->model()->bookDropDownValueController->setValue(id); }

private Q_SLOTS:
    void initTestCase()
    {
        startBackend();
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
    }

    void init()
    {
        REQUIRE_BACKEND();
        // Every test starts with a new user who owns exactly one book, "Main".
        signUp();
        m_book = addBook(QStringLiteral("Main"));
        m_picker = std::make_unique<ScopedScriptedFilePicker>();
        clearSnackBars();
    }

    void cleanup()
    {
        // The page is destroyed first, then the scripted picker is removed.
        m_page.reset();
        m_picker.reset();
    }

    void opensOnTheFirstBook()
    {
        ContactImportPageWidget *page = open();
        QCOMPARE(page->frame()->title(), QStringLiteral("Import contacts"));
        QCOMPARE(page->instructionLabel()->text(), QStringLiteral("Select a file with contacts in CSV format"));
        QVERIFY(page->bookDropDown());
        // Once books arrive, the spinner is hidden and the book dropdown takes its place.
        QVERIFY(!page->bookSpinner()->isVisible());
        QCOMPARE(page->model()->bookDropDownValue, std::optional<qint64>(m_book));
        QCOMPARE(page->bookDropDown()->shownText(), QStringLiteral("Main"));
        // The group dropdown is visible only while the assign-group switch is on.
        QVERIFY(!page->groupDropDown()->isVisible());
        QCOMPARE(page->importButton()->text(), QStringLiteral("Import"));
    }

    void acceptedCheckShowsCountAndName()
    {
        ContactImportPageWidget *page = open();
        const qint64 a = freshCid();
        QCOMPARE(check(fileOf(csvOf({a, a + 1, a + 2}))), std::optional(FileCheckEnd::Accepted));
        QCOMPARE(page->instructionLabel()->text(), QStringLiteral("Import file is correct. Number of contacts: 3"));
        // The name sent is the pick time and the extension, and the endpoint reports it back.
        const QString shown = page->fileNameField()->text();
        // Sixteen digits then ".csv": the sent name is the pick time and the extension, not the
        // picked file's own name.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{16}\\.csv$")).match(shown).hasMatch(), qPrintable(shown));
        // One snack when the upload starts and one when the endpoint accepts the file.
        QCOMPARE(snackTexts(), (QStringList{QStringLiteral("Uploading file..."), QStringLiteral("Success!")}));
        QVERIFY(page->fileNameField()->isReadOnly());
    }

    void importBeforeAnyFileShowsFieldRequired()
    {
        ScopedScriptedDialogs dialogs;
        ContactImportPageWidget *page = open();
        // With no file, validation fails on the required file name, so no run is recorded and
        // nothing is asked or told.
        pressImport();
        QCOMPARE(page->fileNameField()->errorText(), QStringLiteral("Field is required"));
        QVERIFY(!page->lastRun());
        QVERIFY(dialogs.service().asked().isEmpty());
        QVERIFY(snackTexts().isEmpty());
        // A cancelled pick with no file held sends nothing.
        QCOMPARE(check(std::nullopt), std::optional(FileCheckEnd::NoFile));
        QVERIFY(snackTexts().isEmpty());
    }

    // An empty file is not sent: the screen says it is empty, in the current
    // language, and keeps the file accepted before.
    void emptyFileSaysSo_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::newRow("en") << QStringLiteral("en")
                            << QStringLiteral("The chosen file is empty: it holds no contacts to import.");
        QTest::newRow("pl") << QStringLiteral("pl")
                            << QStringLiteral("Wybrany plik jest pusty: nie zawiera kontaktów do zaimportowania.");
    }
    void emptyFileSaysSo()
    {
        QFETCH(QString, language);
        QFETCH(QString, text);
        ScopedScriptedDialogs dialogs;
        ContactImportPageWidget *page = open();
        QCOMPARE(check(fileOf(csvOf({freshCid()}))), std::optional(FileCheckEnd::Accepted));
        const QString name = page->fileNameField()->text();
        // The language is switched only around the empty pick and restored at once, so the checks
        // after it compare English texts.
        TzLanguage::instance().setLanguage(language);
        clearSnackBars();
        const auto end = check(fileOf(QByteArray()));
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
        QCOMPARE(end, std::optional(FileCheckEnd::Empty));
        // Even the empty file shows the uploading snack in the chosen language, followed by the
        // emptiness message in the error colour.
        QCOMPARE(snackTexts(), (QStringList{language == u"en" ? QStringLiteral("Uploading file...")
                                                               : QStringLiteral("Przesyłanie pliku..."),
                                            text}));
        QCOMPARE(lastSnackBar()->backgroundColor, TessaroTheme::of().error());
        QVERIFY(dialogs.service().asked().isEmpty());
        // The name and contact count of the earlier accepted file remain on the screen.
        QCOMPARE(page->fileNameField()->text(), name);
        QCOMPARE(page->instructionLabel()->text(), QStringLiteral("Import file is correct. Number of contacts: 1"));
    }

    // An accepted file and no book of the user's own to import into: Import says so.
    void importWithoutAnOwnBookSaysSo()
    {
        // A second signUp replaces init's user with one who owns no book, so the book dropdown
        // opens with no value.
        signUp();
        ScopedScriptedDialogs dialogs;
        ContactImportPageWidget *page = open();
        QVERIFY(!page->model()->bookDropDownValue);
        QCOMPARE(check(fileOf(csvOf({freshCid()}))), std::optional(FileCheckEnd::Accepted));
        clearSnackBars();
        pressImport();
        QCOMPARE(snackTexts(), QStringList{QStringLiteral("You have no address book yet. Add a book first.")});
        QCOMPARE(lastSnackBar()->backgroundColor, TessaroTheme::of(nullptr).error());
        QVERIFY(!page->lastRun());
        QVERIFY(dialogs.service().asked().isEmpty());
    }

    // A rejected file after an accepted one leaves the accepted one on the screen,
    // and Import imports it.
    void acceptedThenRejectedImportsTheFirst()
    {
        ScopedScriptedDialogs dialogs;
        ContactImportPageWidget *page = open();
        const qint64 a = freshCid();
        QCOMPARE(check(fileOf(csvOf({a, a + 1}))), std::optional(FileCheckEnd::Accepted));
        const QString firstName = page->fileNameField()->text();
        clearSnackBars();
        // A cid that is not a number is rejected by the endpoint: only the uploading snack shows,
        // and the rejection comes as exactly one dialog.
        QCOMPARE(check(fileOf("cid,name\nnot-a-number,x\n")), std::optional(FileCheckEnd::Rejected));
        QCOMPARE(snackTexts(), QStringList{QStringLiteral("Uploading file...")});
        QCOMPARE(dialogs.service().asked().size(), 1);
        const TzDialogRequest rejection = dialogs.service().asked().first();
        QCOMPARE(rejection.title, QStringLiteral("Import kontaktów"));
        // The dialog's message is the one read from the endpoint's stored response body, and it
        // must not be empty.
        QCOMPARE(rejection.message,
                 ImportContactsApiCallCall::message(*page->model()->importResponse->jsonBody).value_or(QString()));
        QVERIFY(!rejection.message.isEmpty());
        // The rejected file does not replace the accepted one, so Import below writes that file's
        // two contacts.
        QCOMPARE(page->fileNameField()->text(), firstName);
        QCOMPARE(page->instructionLabel()->text(), QStringLiteral("Import file is correct. Number of contacts: 2"));

        pressImport();
        QVERIFY(page->lastRun());
        QCOMPARE(page->lastRun()->outcome, ImportRunOutcome::Imported);
        QCOMPARE(contactsOf(m_book).size(), 2);
        QCOMPARE(snackTexts().last(), QStringLiteral("Number of contacts added:2"));
    }

    // A cancelled pick sends the file held before once more.
    void cancelledPickSendsTheEarlierFile()
    {
        ContactImportPageWidget *page = open();
        const qint64 a = freshCid();
        QCOMPARE(check(fileOf(csvOf({a}))), std::optional(FileCheckEnd::Accepted));
        const QString name = page->fileNameField()->text();
        clearSnackBars();
        // With a file held, a cancelled pick re-sends it and ends Accepted again with no new snack
        // bars; the picker has been asked twice in all.
        QCOMPARE(check(std::nullopt), std::optional(FileCheckEnd::Accepted));
        QCOMPARE(page->fileNameField()->text(), name);
        QVERIFY(snackTexts().isEmpty());
        QCOMPARE((*m_picker)->picks, 2);
    }

    // A file that was chosen but cannot be read is no cancel: it says so, and the
    // file held before stays, unsent.
    void unreadablePickKeepsTheEarlierFile_data()
    {
        QTest::addColumn<QString>("path");
        // "gone" is a random path that does not exist and "a folder" is the temp directory,
        // neither of which can be read as a file.
        QTest::newRow("gone") << QStringLiteral("/nonexistent-%1/kontakty.csv").arg(randomToken());
        QTest::newRow("a folder") << QDir::tempPath();
    }
    void unreadablePickKeepsTheEarlierFile()
    {
        QFETCH(QString, path);
        ScopedScriptedDialogs dialogs;
        ContactImportPageWidget *page = open();
        // The first file is written to a temporary directory and picked by path, so the held file
        // is one read from disk.
        QTemporaryDir dir;
        QFile readable(dir.filePath(QStringLiteral("kontakty.csv")));
        QVERIFY(readable.open(QIODevice::WriteOnly));
        readable.write(csvOf({freshCid(), freshCid()}));
        readable.close();
        QCOMPARE(checkPath(readable.fileName()), std::optional(FileCheckEnd::Accepted));
        // The held file and the endpoint's answer are kept to show after the failed pick that
        // neither changed.
        const TzUploadedFile held = page->model()->uploadedLocalFile;
        const QJsonValue answer = *page->model()->importResponse->jsonBody;
        const QString name = page->fileNameField()->text();
        clearSnackBars();

        QCOMPARE(checkPath(path), std::optional(FileCheckEnd::Unreadable));
        QCOMPARE(snackTexts(), (QStringList{QStringLiteral("Uploading file..."), QStringLiteral("Failed to upload data")}));
        QCOMPARE(page->model()->uploadedLocalFile.name, held.name);
        QCOMPARE(page->model()->uploadedLocalFile.bytes, held.bytes);
        QCOMPARE(*page->model()->importResponse->jsonBody, answer);  // nothing sent again
        QCOMPARE(page->fileNameField()->text(), name);
        QCOMPARE(page->instructionLabel()->text(), QStringLiteral("Import file is correct. Number of contacts: 2"));
        QVERIFY(dialogs.service().asked().isEmpty());
    }

    // The prompt for an ID the book has already; leaving it out is not counted.
    void duplicatePromptThroughTheScreen_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void duplicatePromptThroughTheScreen()
    {
        QFETCH(bool, yes);
        const qint64 a = freshCid();
        // A stored contact with cid a makes the file's first line a duplicate; the scripted dialog
        // answers every prompt with the row's yes or no.
        addContact(m_book, std::nullopt, QStringLiteral("there"), {{QStringLiteral("cid"), a}});
        ScopedScriptedDialogs dialogs;
        dialogs.service().answer(yes);
        ContactImportPageWidget *page = open();
        QCOMPARE(check(fileOf(csvOf({a, a + 1}))), std::optional(FileCheckEnd::Accepted));
        pressImport();
        QCOMPARE(dialogs.service().asked().size(), 1);
        QCOMPARE(dialogs.service().asked().first().message,
                 QStringLiteral("Contact with ID already exists: %1. Add it anyway?").arg(a));
        // Answering no leaves that line out and does not count it: 1 added and 2 stored (the old
        // one plus a+1); yes gives 2 added and 3 stored.
        QCOMPARE(page->lastRun()->added, yes ? 2 : 1);
        QCOMPARE(contactsOf(m_book).size(), yes ? 3 : 2);
        QCOMPARE(snackTexts().last(), QStringLiteral("Number of contacts added:%1").arg(yes ? 2 : 1));
    }

    // The same prompt as the widget dialog, by keyboard alone: it opens with its
    // Yes button focused, and Enter adds the contact.
    void duplicatePromptOpensReadyForEnter()
    {
        const qint64 a = freshCid();
        addContact(m_book, std::nullopt, QStringLiteral("there"), {{QStringLiteral("cid"), a}});
        ContactImportPageWidget *page = open();
        // The page is made active and set as the dialog host so the real widget dialog opens over
        // it; the scope guard clears the host on every exit, including a failed check.
        page->activateWindow();
        QApplication::setActiveWindow(page);
        QVERIFY(QTest::qWaitForWindowActive(page));
        setDialogHostWindow(page);
        const auto resetHost = qScopeGuard([] { setDialogHostWindow(nullptr); });
        QCOMPARE(check(fileOf(csvOf({a, a + 1}))), std::optional(FileCheckEnd::Accepted));
        // A direct click rather than pressImport, which would wait for the run to end, and the run
        // cannot end until the dialog is answered.
        QTest::mouseClick(page->importButton(), Qt::LeftButton);
        TzDialog *dialog = nullptr;
        // Scans the top-level widgets for a visible TzDialog; if several match, the last one found
        // is kept.
        QVERIFY(waitUntil([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<TzDialog *>(w); d && d->isVisible())
                    dialog = d;
            return dialog != nullptr;
        }));
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QTRY_VERIFY(dialog->defaultButton() && QApplication::focusWidget() == dialog->defaultButton());
        QCOMPARE(dialog->defaultButton()->text(), QStringLiteral("Yes"));
        // Return on the focused Yes button answers yes, so both lines are added: 2 added, 3 stored
        // in the book.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(waitUntil([&] { return !page->importButton()->isLoading(); }));
        QCOMPARE(page->lastRun()->added, 2);
        QCOMPARE(contactsOf(m_book).size(), 3);
    }

    // The switch lists the chosen book's groups; a change of book clears the group
    // and lists the new book's; with the switch off no group is written, and on
    // again the earlier choice is back.
    void groupSwitchAndBookChange()
    {
        ScopedScriptedDialogs dialogs;
        const qint64 mainGroup = addGroup(m_book, QStringLiteral("Servers"));
        const qint64 other = addBook(QStringLiteral("Other"));
        const qint64 otherGroup = addGroup(other, QStringLiteral("Desktops"));
        ContactImportPageWidget *page = open();
        chooseBook(m_book);
        const qint64 a = freshCid();
        QCOMPARE(check(fileOf(csvOf({a}))), std::optional(FileCheckEnd::Accepted));

        SignalWaiter groups(page, &ContactImportPageWidget::groupsLoaded);
        page->assignGroupSwitch()->click();
        QVERIFY(groups.wait());
        QVERIFY(page->groupDropDown()->isVisible());
        QCOMPARE(page->model()->groupIds, QList<qint64>{mainGroup});
        page->model()->groupDropDownValueController->setValue(mainGroup);
        QCOMPARE(page->groupDropDown()->shownText(), QStringLiteral("Servers"));

        // A change of book clears the chosen group and, with the switch on, reads the new book's
        // groups.
        chooseBook(other);
        QVERIFY(groups.wait(2));
        QVERIFY(!page->model()->groupDropDownValue);
        QVERIFY(page->groupDropDown()->showsHint());
        QCOMPARE(page->model()->groupIds, QList<qint64>{otherGroup});
        // The group was cleared by the book change, so the contact is written to Other with no
        // group.
        pressImport();
        QCOMPARE(contactsOf(other).size(), 1);
        QVERIFY(!contactsOf(other).first().groupId());

        // A group is chosen and then the switch turned off: imports now write no group, but the
        // choice is kept in the model.
        page->model()->groupDropDownValueController->setValue(otherGroup);
        page->assignGroupSwitch()->click();
        QVERIFY(!page->groupDropDown()->isVisible());
        pressImport();  // the same ID again: the prompt is dismissed, so nothing is stored
        QCOMPARE(contactsOf(other).size(), 1);
        QCOMPARE(check(fileOf(csvOf({a + 1}))), std::optional(FileCheckEnd::Accepted));
        pressImport();
        QCOMPARE(contactsOf(other).size(), 2);
        QVERIFY(!contactsOf(other).last().groupId());

        // Turning the switch on again reads the groups once more and shows the kept choice
        // "Desktops", which the next import writes.
        page->assignGroupSwitch()->click();
        QVERIFY(groups.wait(3));
        QCOMPARE(page->groupDropDown()->shownText(), QStringLiteral("Desktops"));
        QCOMPARE(check(fileOf(csvOf({a + 2}))), std::optional(FileCheckEnd::Accepted));
        pressImport();
        QCOMPARE(contactsOf(other).last().groupId(), std::optional<qint64>(otherGroup));
    }

    // The book is removed after the screen listed it: the write is refused, nothing
    // is stored and the user is told that the book is gone.
    void refusedWriteStoresNothing()
    {
        ScopedScriptedDialogs dialogs;
        const qint64 doomed = addBook(QStringLiteral("Doomed"));
        ContactImportPageWidget *page = open();
        chooseBook(doomed);
        const qint64 a = freshCid();
        QCOMPARE(check(fileOf(csvOf({a, a + 1, a + 2}))), std::optional(FileCheckEnd::Accepted));
        // The book is deleted straight through the table after the screen has listed it, so the
        // screen still offers it as chosen.
        must(QCoro::waitFor(BookTable().remove([doomed](PostgrestQuery q) {
                 return q.eq(QStringLiteral("id"), doomed);
             })),
             "book removal");
        clearSnackBars();
        pressImport();
        QCOMPARE(page->lastRun()->outcome, ImportRunOutcome::WriteFailed);
        QCOMPARE(snackTexts(), QStringList{QStringLiteral("The chosen book no longer exists. Nothing was imported.")});
        QCOMPARE(lastSnackBar()->backgroundColor, TessaroTheme::of().error());
        // Counted in SQL by the three cids rather than by book, since the book is gone, to show
        // none of the contacts was stored.
        QCOMPARE(sqlValue(QStringLiteral("select count(*) from public.contact where cid between %1 and %2").arg(a).arg(a + 2)),
                 QStringLiteral("0"));
    }

    // While a run waits on a prompt, the pick button does nothing; the run imports
    // the items it took at its start.
    void pickIgnoredWhileImportRuns()
    {
        const qint64 a = freshCid();
        addContact(m_book, std::nullopt, QStringLiteral("there"), {{QStringLiteral("cid"), a}});
        ContactImportPageWidget *page = open();
        QCOMPARE(check(fileOf(csvOf({a, a + 1}))), std::optional(FileCheckEnd::Accepted));
        // A dialog service that, when the duplicate prompt is shown mid-run, queues a new
        // four-contact file, clicks pick, runs pending events and records how many picks that
        // caused before answering yes.
        struct PressingDialogs final : DialogService
        {
            ContactImportPageWidget *page = nullptr;
            ScriptedFilePicker *picker = nullptr;
            int picksDuringRun = -1;
            QCoro::Task<std::optional<bool>> show(TzDialogRequest) override
            {
                picker->next(fileOf(csvOf({1, 2, 3, 4})));
                const int before = picker->picks;
                QTest::mouseClick(page->pickButton(), Qt::LeftButton);
                QCoreApplication::processEvents();
                picksDuringRun = picker->picks - before;
                co_return true;
            }
        };
        auto dialogs = std::make_unique<PressingDialogs>();
        PressingDialogs *seen = dialogs.get();
        seen->page = page;
        // Points at the picker inside m_picker, so picks made during the run can be counted.
        seen->picker = &m_picker->picker();
        // Installing replaces any dialog service for this test; installing nullptr after the run
        // removes it again.
        DialogService::install(std::move(dialogs));
        pressImport();
        QVERIFY(waitUntil([page] { return !page->pickButton()->isLoading(); }));
        DialogService::install(nullptr);
        // No pick happened during the run, the two contacts come from the file taken at the press,
        // and the instruction still counts 2, not the queued file's 4.
        QCOMPARE(seen->picksDuringRun, 0);
        QCOMPARE(page->lastRun()->added, 2);
        QCOMPARE(page->instructionLabel()->text(), QStringLiteral("Import file is correct. Number of contacts: 2"));
    }
};

QTEST_MAIN(ContactImportPageTest)
#include "contact_import_page_test.moc"
