#pragma once

// What every test of a screen or service needs, in one place (namespace
// testsupport). A screen's test reads like this:
//
//   #include "test_support.h"
//   #include "backend_rows.h"      // books, groups, contacts, tags, shares
//   #include "screen_driving.h"    // one screen shown on its own
//   #include "screen_pushes.h"     // where it navigates
//   #include "app_harness.h"       // only for tests that run the whole application
//   using namespace testsupport;
//
//   void initTestCase() { startBackend(); }   // never skips: cases without the
//                                             // backend still run
//   void savesTheBook() {
//       REQUIRE_BACKEND();                    // skips this case alone when absent
//       const Account me = signUp();          // a fresh account, its own domain
//       const qint64 book = addBook(QStringLiteral("Work"));
//       ScopedScriptedDialogs dialogs;        // answers the page's questions
//       dialogs.service().answer(true);
//       ScopedScriptedFilePicker picker;      // answers its file pickers
//       picker->next(PickedFile{...});
//       ScreenPushes pushes;                  // records pushScreen/popScreen
//       auto page = showScreen<BookEditPageWidget>();   // screen_driving.h
//       QVERIFY(pressAndWait(page->frame()->mainButton()));
//       QCOMPARE(pushes.routes(), QStringList{QStringLiteral("contactListPage")});
//       QCOMPARE(snackTexts().last(), QStringLiteral("Book has been saved"));
//       QCOMPARE(sqlValue(QStringLiteral("select name from public.book where id = %1").arg(book)), ...);
//   }
//
// Nothing here sleeps for a fixed time: every wait spins the event loop until its
// condition holds or its time is up. Every account is new and, unless told
// otherwise, has an e-mail domain no other test uses, so tests never share rows.

#include "auth/supabase_auth/supabase_user.h"
#include "backend_env.h"
#include "tessaro/ui_host/dialog_service.h"
#include "tessaro/ui_host/snack_bar_host.h"
#include "tessaro/upload/upload_data.h"

#include <QObject>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTest>

#include <functional>
#include <optional>

namespace testsupport {

// ---- The local backend ---------------------------------------------------------

// Connects the backend client (once per process) to SUPABASE_URL with
// SUPABASE_ANON_KEY and a session store in memory. false when the environment
// names no backend; the caller then skips only the cases that need it.
bool startBackend();
// Whether startBackend() found a backend (and DATABASE_URL for SQL when asked).
bool backendAvailable(bool needSql = false);
// (Re)connects the client to a gateway: the plain one or the confirming one.
void connectBackend(const QString &url);

// Skips the current case when the local backend is absent.
#define REQUIRE_BACKEND()                                                                                   \
    do {                                                                                                    \
        if (!testsupport::backendAvailable())                                                               \
            QSKIP("The local backend is not running (start the tests with scripts/test.sh).");            \
    } while (false)
// The same for cases that also run SQL.
#define REQUIRE_BACKEND_SQL()                                                                               \
    do {                                                                                                    \
        if (!testsupport::backendAvailable(true))                                                           \
            QSKIP("The local backend or DATABASE_URL is missing (start the tests with scripts/test.sh)."); \
    } while (false)

// ---- Accounts ------------------------------------------------------------------

struct Account
{
    QString email;
    QString password;
    QString uid;
};

// A random lower-case token of letters and digits.
QString randomToken();
// A domain no other test uses ("d<token>.example.test").
QString uniqueDomain();
// "t-<token>@" + domain (a unique domain when none is given).
QString randomEmail(const QString &domain = QString());

// Creates an account through the application's authentication manager and signs
// it in: the current user, currentUserUid() and the AppStateNotifier name it.
// Without a domain the account gets one of its own. Aborts the test run when the
// backend refuses (nothing after it could mean anything).
Account signUp(const QString &domain = QString());
// Signs an account in again (to switch between a test's accounts).
void signIn(const Account &account);
void signOut();

// ---- SQL as the database owner ---------------------------------------------------

// For states no account may write (settings rows, a stored legacy password, rows
// of another account): runs sql through psql on DATABASE_URL, which bypasses
// row-level security as the service role does. true when it ran without error.
bool runSql(const QString &sql);
// The first column of the result rows, one per line, trimmed; "<error>" when the
// statement failed.
QString sqlValue(const QString &sql);

// ---- Waiting -------------------------------------------------------------------

// Spins the event loop until condition holds; false when timeoutMs passed first.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 20000);

// Waits for a signal that the caller's action makes a page emit:
//   SignalWaiter saved(page, &BookEditPageWidget::saved);  // before the action
//   QVERIFY(pressAndWait(page->frame()->mainButton()));
//   QVERIFY(saved.wait());
// wait() is true at once when the signal already came.
class SignalWaiter
{
public:
    template <typename Sender, typename Signal>
    SignalWaiter(const Sender *sender, Signal signal) : m_spy(sender, signal)
    {
    }
    bool wait(int count = 1, int timeoutMs = 20000)
    {
        return waitUntil([this, count] { return m_spy.count() >= count; }, timeoutMs);
    }
    int count() const { return int(m_spy.count()); }
    QList<QVariant> arguments(int i) const { return m_spy.at(i); }

private:
    QSignalSpy m_spy;
};

// ---- Buttons and navigation ------------------------------------------------------

// Clicks a kit button (TzButtonWidget, TessaroIconButton) and waits until its
// action has ended; false when it was still running after timeoutMs.
template <typename Button>
bool pressAndWait(Button *button, int timeoutMs = 20000)
{
    QTest::mouseClick(button, Qt::LeftButton);
    return waitUntil([button] { return !button->isLoading(); }, timeoutMs);
}

// ScreenPushes (screen_pushes.h) records the routes screens push and their
// steps back instead of navigating.

// ---- Snack bars ----------------------------------------------------------------

// The texts of every snack bar shown since the last clearSnackBars(), oldest first.
QStringList snackTexts();
// The last snack bar shown, if any.
std::optional<TzSnackBar> lastSnackBar();
// Forgets the shown snack bars and hides the current one.
void clearSnackBars();

// ---- Dialogs and file pickers ----------------------------------------------------

// ScopedScriptedDialogs (tessaro/ui_host/dialog_service.h) answers the modal
// dialogs of one test scope from a script; with the script used up a dialog is
// dismissed, as a click outside it would.
using ::ScopedScriptedDialogs;

// Answers the file pickers of one test scope: next() sets what the next pick
// returns (no value: the picker was cancelled). The file-open dialogs return
// when the scope ends.
class ScopedScriptedFilePicker
{
public:
    ScopedScriptedFilePicker();
    ~ScopedScriptedFilePicker();
    ScopedScriptedFilePicker(const ScopedScriptedFilePicker &) = delete;
    ScopedScriptedFilePicker &operator=(const ScopedScriptedFilePicker &) = delete;
    ScriptedFilePicker *operator->() const { return m_picker; }
    ScriptedFilePicker &picker() const { return *m_picker; }

private:
    ScriptedFilePicker *m_picker;
};

}  // namespace testsupport
