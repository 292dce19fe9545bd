// The file store client against the local backend.

#include "test_support.h"

#include <QNetworkReply>
#include <QTest>

using namespace testsupport;
using supabase::Client;

// Tests of the client's storage calls. The public address is built with no request. The uploads
// run against the backend named in the environment and are skipped without it.
class StorageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // publicUrl returns the address at once, with nothing awaited. The bucket and the path follow
    // the object/public prefix, with the path's slashes and case kept as given.
    void publicUrl()
    {
        RecordingNetwork network;
        Client c(QUrl(QStringLiteral("http://127.0.0.1:54321/")), QStringLiteral("k"), &network);
        QCOMPARE(c.storage().publicUrl(QStringLiteral("avatar"), QStringLiteral("img/1700000000000000.PNG")),
                 QStringLiteral("http://127.0.0.1:54321/storage/v1/object/public/avatar/img/1700000000000000.PNG"));
    }

    void uploadWithoutOverwrite()
    {
        REQUIRE_BACKEND(b);
        RecordingNetwork network;
        supabase::ClientOptions options;
        // Token refresh is switched off, so the requests recorded here are the ones the test
        // makes.
        options.autoRefreshToken = false;
        Client c(QUrl(b.url), b.anonKey, &network, options);
        QVERIFY(await(c.auth()->signUp(randomEmail(), QStringLiteral("Secret-pass-1"))).ok());

        // The name is random on each run, so the first upload never meets an object left by an
        // earlier run on the same backend.
        const QString path = QStringLiteral("img/") + randomSuffix() + QStringLiteral(".png");
        const QByteArray bytes("\x89PNG\r\n\x1a\n-test-bytes", 19);
        auto up = await(c.storage().upload(QStringLiteral("avatar"), path, bytes));
        QVERIFY2(up.ok(), qPrintable(up.ok() ? QString() : up.error().toString()));
        QCOMPARE(up->fullPath, QStringLiteral("avatar/") + path);
        // The last recorded request is the upload, since the sign-up came before it.
        const SentRequest &sent = network.sent.last();
        // x-upsert false asks the store not to replace an object already at the path. The refusal
        // of the second upload below depends on it.
        QCOMPARE(sent.header("x-upsert"), QByteArray("false"));
        QCOMPARE(sent.header("Content-Type"), QByteArray("image/png"));

        // The object is public at its public address.
        QNetworkReply *reply = network.get(QNetworkRequest(QUrl(c.storage().publicUrl(QStringLiteral("avatar"), path))));
        // The download runs on this thread's event loop. qWaitFor spins that loop for up to ten
        // seconds until the reply has finished.
        QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, 10'000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(reply->readAll(), bytes);
        reply->deleteLater();

        // A second upload to the same path is refused, the object unchanged.
        auto again = await(c.storage().upload(QStringLiteral("avatar"), path, QByteArray("other")));
        QVERIFY(!again.ok());
        QCOMPARE(again.error().kind, supabase::ErrorKind::Storage);
        // A refusal by the store keeps its HTTP status as a string code, next to the server's own
        // message.
        QCOMPARE(again.error().code, QStringLiteral("409"));
        QCOMPARE(again.error().message, QStringLiteral("The resource already exists"));
    }

    void refusedUploads_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("path");
        QTest::newRow("signed out") << false << QStringLiteral("img/x.png");
        QTest::newRow("outside img/") << true << QStringLiteral("elsewhere/x.png");
    }
    void refusedUploads()
    {
        REQUIRE_BACKEND(b);
        QFETCH(bool, signedIn);
        QFETCH(QString, path);
        RecordingNetwork network;
        supabase::ClientOptions options;
        options.autoRefreshToken = false;
        Client c(QUrl(b.url), b.anonKey, &network, options);
        if (signedIn)
            QVERIFY(await(c.auth()->signUp(randomEmail(), QStringLiteral("Secret-pass-1"))).ok());
        auto up = await(c.storage().upload(QStringLiteral("avatar"), randomSuffix() + path, QByteArray("x")));
        QVERIFY(!up.ok());
        QCOMPARE(up.error().kind, supabase::ErrorKind::Storage);
        // Only the kind and a non-empty message are required, so each row passes whatever status
        // the store answers with.
        QVERIFY(!up.error().message.isEmpty());
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, whose event loop the awaits need.
QTEST_GUILESS_MAIN(StorageTest)
#include "storage_test.moc"
