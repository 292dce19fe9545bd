// The credential-store session storage's file fallback.

#include "test_support.h"

#include <supabase/keychain_session_storage.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;
using supabase::KeychainSessionStorage;

class SessionStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileFallbackIsPrivateAndOrdered()
    {
        // The temporary directory is deleted when the test ends, and the "state" subfolder inside
        // it is not created here.
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("state"));
        const QString key = QStringLiteral("sb-127-auth-token");
        {
            // This store lives only inside the braces, so it is destroyed before the file checks
            // and the second store must read from disk.
            KeychainSessionStorage store(QStringLiteral("VorluneTest"), folder);
            // File-only mode makes the test use the JSON fallback instead of the system credential
            // store.
            store.setUseFileOnly(true);
            QCOMPARE(await(store.getItem(key)), std::nullopt);
            // Started together: applied in the order asked, so the removal wins.
            auto a = store.setItem(key, QStringLiteral("{\"a\":1}"));
            auto r = store.removeItem(key);
            auto c = store.setItem(key, QStringLiteral("{\"c\":3}"));
            // All three operations are started before any is awaited, so this tests ordering
            // rather than sequential calls.
            await(std::move(a));
            await(std::move(r));
            await(std::move(c));
            QCOMPARE(await(store.getItem(key)), std::optional<QString>(QStringLiteral("{\"c\":3}")));
        }
        const QString file = QDir(folder).filePath(key + QStringLiteral(".json"));
        QVERIFY(QFile::exists(file));
        // Masking the group and other read/write bits must leave nothing. Owner bits are not
        // checked.
        QCOMPARE(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                             QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        // A new store (next run) reads it back, and a removal deletes the file.
        KeychainSessionStorage next(QStringLiteral("VorluneTest"), folder);
        next.setUseFileOnly(true);
        QCOMPARE(await(next.getItem(key)), std::optional<QString>(QStringLiteral("{\"c\":3}")));
        await(next.removeItem(key));
        QVERIFY(!QFile::exists(file));
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(SessionStoreTest)
#include "session_store_test.moc"
