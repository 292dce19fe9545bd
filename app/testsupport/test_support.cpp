/*
 * Implements the shared test helpers: connecting the backend client, creating and switching
 * accounts, running SQL through an external psql process, spinning the event loop until a
 * condition holds, and reading the snack-bar history. startBackend() records success in a
 * process-wide flag that backendAvailable() checks, so the first case that needs the backend
 * connects it. The account helpers block on the authentication manager and end the run with qFatal
 * when the backend refuses. runSql() and sqlValue() share one psql call that reports failure as an
 * empty optional.
 */
#include "test_support.h"

#include "backend_env.h"

#include "auth/supabase_auth/supabase_auth_manager.h"
#include "auth/supabase_auth/supabase_user.h"
#include "backend/supabase/supa_tessaro.h"

#include <supabase/session_storage.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QUrl>

namespace testsupport {

namespace {
bool &started()
{
    // A function-local static lasts the whole process, so a successful start is remembered across
    // test cases.
    static bool s = false;
    return s;
}

// psql on DATABASE_URL with the statement; its output, or none on failure.
std::optional<QString> psql(const QString &sql)
{
    const QString url = BackendEnv::fromEnvironment().databaseUrl;
    if (url.isEmpty()) {
        qWarning("runSql: DATABASE_URL is not set");
        return std::nullopt;
    }
    QProcess p;
    // -X skips the psqlrc file, -t and -A print bare unaligned rows, and ON_ERROR_STOP makes a
    // failing statement exit non-zero, which the check below catches.
    p.start(QStringLiteral("psql"), {url, QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-t"),
                                     QStringLiteral("-A"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                     QStringLiteral("-c"), sql});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("psql failed: %s", p.readAllStandardError().constData());
        return std::nullopt;
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}
}  // namespace

bool startBackend()
{
    const BackendEnv env = BackendEnv::fromEnvironment();
    if (!env.isComplete())
        return false;
    // An already initialised client is not reconnected, so its current gateway and session
    // survive.
    if (!SupaTessaro::isInitialized())
        connectBackend(env.url);
    started() = true;
    return true;
}

bool backendAvailable(bool needSql)
{
    if (!started() && !startBackend())
        return false;
    return !needSql || !BackendEnv::fromEnvironment().databaseUrl.isEmpty();
}

void connectBackend(const QString &url)
{
    const BackendEnv env = BackendEnv::fromEnvironment();
    // The old client is torn down first, so each reconnect starts signed out with an empty
    // in-memory session store.
    SupaTessaro::resetForTesting();
    SupaTessaro::Config config;
    config.baseUrl = QUrl(url);
    config.publicKey = env.anonKey;
    config.sessionStorage = std::make_shared<supabase::MemorySessionStorage>();
    QCoro::waitFor(SupaTessaro::initialize(config));
}

// 64 random bits written in base 36 give at most 13 lower-case letters and digits.
QString randomToken() { return QString::number(QRandomGenerator::global()->generate64(), 36); }

QString uniqueDomain() { return QStringLiteral("d") + randomToken() + QStringLiteral(".example.test"); }

QString randomEmail(const QString &domain)
{
    return QStringLiteral("t-") + randomToken() + u'@' + (domain.isEmpty() ? uniqueDomain() : domain);
}

Account signUp(const QString &domain)
{
    Account a{randomEmail(domain), QStringLiteral("Pw-") + randomToken() + randomToken(), {}};
    const auto r = QCoro::waitFor(authManager().createAccountWithEmail(a.email, a.password));
    if (!r || r->outcome != CreateAccountOutcome::SignedIn)
        qFatal("signUp: the backend did not sign the new account in (%s)",
               r ? "no session" : qPrintable(r.error().toString()));
    a.uid = currentUserUid();
    return a;
}

void signIn(const Account &account)
{
    const auto r = QCoro::waitFor(authManager().signInWithEmail(account.email, account.password));
    // Comparing uids also catches a call that returned without error but left a different user
    // signed in.
    if (!r || currentUserUid() != account.uid)
        qFatal("signIn: could not sign %s in", qPrintable(account.email));
}

void signOut()
{
    const auto r = QCoro::waitFor(authManager().signOut());
    if (!r)
        qWarning("signOut: %s", qPrintable(r.error().toString()));
}

bool runSql(const QString &sql) { return psql(sql).has_value(); }

QString sqlValue(const QString &sql) { return psql(sql).value_or(QStringLiteral("<error>")); }

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    // The condition is tested before the first wait, so one that already holds returns at once
    // without spinning.
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

QStringList snackTexts()
{
    QStringList out;
    for (const TzSnackBar &b : TzSnackBarHost::instance().history())
        out << b.text;
    return out;
}

std::optional<TzSnackBar> lastSnackBar()
{
    const auto &history = TzSnackBarHost::instance().history();
    if (history.isEmpty())
        return std::nullopt;
    return history.last();
}

void clearSnackBars()
{
    // Both are cleared, so the next snackTexts() starts empty and no bar from earlier stays on
    // screen.
    TzSnackBarHost::instance().clearAll();
    TzSnackBarHost::instance().clearHistory();
}

ScopedScriptedFilePicker::ScopedScriptedFilePicker()
{
    auto picker = std::make_unique<ScriptedFilePicker>();
    // The raw pointer is kept before ownership moves to FilePicker, so operator-> reaches the
    // installed picker until the destructor uninstalls it.
    m_picker = picker.get();
    FilePicker::install(std::move(picker));
}

ScopedScriptedFilePicker::~ScopedScriptedFilePicker() { FilePicker::install(nullptr); }

}  // namespace testsupport
