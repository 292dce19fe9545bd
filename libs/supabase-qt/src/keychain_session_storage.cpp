/*
 * Keeps session values in the platform credential store through QtKeychain, and falls back to one
 * file per key in a directory when the store fails or does not answer in time. getItem, setItem
 * and removeItem each hold a turnstile lock, so only one of them does store work at a time. They
 * share a cache of values, absences included, so repeated reads skip the store. Once a job reports
 * the store unavailable, fileOnly stays set and later reads and writes go to files; setUseFileOnly
 * sets that state directly.
 */
#include "supabase/keychain_session_storage.h"

#include <qt6keychain/keychain.h>

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QSaveFile>

#include <chrono>

namespace supabase {

Q_LOGGING_CATEGORY(lcStore, "supabase.sessionstore")

namespace {

// How long the credential store may take before it counts as absent (a
// missing D-Bus service can otherwise hold a job for the D-Bus timeout).
constexpr std::chrono::milliseconds kKeychainTimeout{5000};

// Used only for its released signal, which wakes the coroutines waiting in acquire.
class Turnstile : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void released();
};

// NotFound is a valid answer from the store and, like Done, keeps the call away from the file;
// only Unavailable leads to the fallback.
enum class Outcome { Done, NotFound, Unavailable };

}  // namespace

struct KeychainSessionStorage::Private
{
    QString service;
    QString fallbackDir;
    bool fileOnly = false;
    bool busy = false;
    Turnstile turnstile;
    // The last known value of each key read or written; nullopt records a key known to be absent,
    // so a missing session is not looked up again.
    QHash<QString, std::optional<QString>> cache;

    QString filePath(const QString &key) const
    {
        // Example: "sb-abc-auth-token" stays as it is, while "a/b.c" becomes "a_b_c.json", so a
        // key cannot name a path outside fallbackDir.
        QString safe = key;
        for (QChar &c : safe)
            if (!c.isLetterOrNumber() && c != u'-' && c != u'_')
                c = u'_';
        return QDir(fallbackDir).filePath(safe + QStringLiteral(".json"));
    }

    void switchToFile(const QString &why)
    {
        if (fileOnly)
            return;
        fileOnly = true;
        // Said once; the reason is the store's own text, never a value.
        qCWarning(lcStore).noquote() << "No credential store answers (" << why
                                     << "); keeping the session in a file readable only by this user in"
                                     << fallbackDir;
    }

    // One operation at a time, in the order they were asked for.
    QCoro::Task<void> acquire()
    {
        // A loop, not a single wait: released wakes every waiter, and the first to resume sets
        // busy again, so the others must wait once more.
        while (busy)
            co_await qCoro(&turnstile, &Turnstile::released);
        busy = true;
    }
    void release()
    {
        busy = false;
        Q_EMIT turnstile.released();
    }

    static Outcome outcomeOf(const QKeychain::Job &job)
    {
        switch (job.error()) {
        case QKeychain::NoError: return Outcome::Done;
        case QKeychain::EntryNotFound: return Outcome::NotFound;
        default: return Outcome::Unavailable;
        }
    }

    QCoro::Task<Outcome> runJob(QKeychain::Job *job)
    {
        // Auto-delete is off so the job outlives finished for error() and textData(); each caller
        // deletes it with deleteLater.
        job->setAutoDelete(false);
        job->start();
        auto finished = co_await qCoro(job, &QKeychain::Job::finished, kKeychainTimeout);
        if (!finished) {
            switchToFile(QStringLiteral("no answer within %1 ms").arg(kKeychainTimeout.count()));
            co_return Outcome::Unavailable;
        }
        const Outcome o = outcomeOf(*job);
        if (o == Outcome::Unavailable)
            switchToFile(job->errorString());
        co_return o;
    }

    QCoro::Task<std::optional<QString>> read(const QString &key)
    {
        if (!fileOnly) {
            // Heap-allocated and deleted later: on a timeout the job may still finish.
            auto *job = new QKeychain::ReadPasswordJob(service);
            job->setKey(key);
            const Outcome o = co_await runJob(job);
            std::optional<QString> value;
            if (o == Outcome::Done)
                value = job->textData();
            job->deleteLater();
            // NotFound returns nullopt straight from the store without consulting the file; only
            // an unavailable store falls through to it.
            if (o != Outcome::Unavailable)
                co_return value;
        }
        QFile f(filePath(key));
        // A missing or unreadable file reads as absent.
        if (!f.open(QIODevice::ReadOnly))
            co_return std::nullopt;
        co_return QString::fromUtf8(f.readAll());
    }

    QCoro::Task<void> write(const QString &key, const std::optional<QString> &value)
    {
        if (!fileOnly) {
            QKeychain::Job *job = nullptr;
            if (value) {
                auto *w = new QKeychain::WritePasswordJob(service);
                w->setKey(key);
                w->setTextData(*value);
                job = w;
            } else {
                auto *del = new QKeychain::DeletePasswordJob(service);
                del->setKey(key);
                job = del;
            }
            const Outcome o = co_await runJob(job);
            job->deleteLater();
            if (o != Outcome::Unavailable)
                co_return;
        }
        writeFile(key, value);
    }

    void writeFile(const QString &key, const std::optional<QString> &value)
    {
        const QString path = filePath(key);
        if (!value) {
            // Removing a session deletes its file; a failed removal is not reported.
            QFile::remove(path);
            return;
        }
        QDir().mkpath(fallbackDir);
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly)) {
            qCWarning(lcStore) << "cannot write the session file" << path << f.errorString();
            return;
        }
        // Restricted before any byte is written, so the secret is never world-readable.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        f.write(value->toUtf8());
        // QSaveFile replaces the target only on commit, so a failed write leaves the previous
        // session file in place.
        if (!f.commit())
            qCWarning(lcStore) << "cannot write the session file" << path << f.errorString();
        // Applied again to the committed file at its final path.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
};

KeychainSessionStorage::KeychainSessionStorage(QString serviceName, QString fallbackDir)
    : d(std::make_unique<Private>())
{
    d->service = std::move(serviceName);
    d->fallbackDir = std::move(fallbackDir);
}

KeychainSessionStorage::~KeychainSessionStorage() = default;

// Set before the first operation, it bypasses the credential store entirely; setting it false
// after a failure brings the store back.
void KeychainSessionStorage::setUseFileOnly(bool fileOnly) { d->fileOnly = fileOnly; }

QCoro::Task<std::optional<QString>> KeychainSessionStorage::getItem(const QString &key)
{
    co_await d->acquire();
    auto it = d->cache.constFind(key);
    std::optional<QString> value;
    // A cached nullopt is a hit too: the key is known to be absent.
    if (it != d->cache.constEnd()) {
        value = *it;
    } else {
        value = co_await d->read(key);
        d->cache.insert(key, value);
    }
    d->release();
    co_return value;
}

QCoro::Task<void> KeychainSessionStorage::setItem(const QString &key, const QString &value)
{
    co_await d->acquire();
    // The cache is updated first, so it holds the new value even if both the store and the file
    // fail to keep it.
    d->cache.insert(key, value);
    co_await d->write(key, value);
    d->release();
}

QCoro::Task<void> KeychainSessionStorage::removeItem(const QString &key)
{
    co_await d->acquire();
    // nullopt is cached instead of erasing the entry, so a later getItem answers absent without a
    // read.
    d->cache.insert(key, std::nullopt);
    co_await d->write(key, std::nullopt);
    d->release();
}

}  // namespace supabase

#include "keychain_session_storage.moc"
