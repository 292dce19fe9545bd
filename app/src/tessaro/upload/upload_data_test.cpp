/*
 * Tests the upload helpers: storage-path naming, format checks, the file pickers and their dialog,
 * reading a chosen file under a size limit, the upload snack bars, and a real upload against a
 * backend. Before each test, init clears the snack-bar history and installs a fresh
 * ScriptedFilePicker, so selectMedia and selectFiles get scripted picks instead of a dialog. The
 * dialog tests install nullptr and then see a real QFileDialog. English is set once for all tests;
 * tests that switch the language restore English through a scope guard, so later rows still expect
 * English texts. The backend test is skipped when no backend can be started.
 */
#include "tessaro/upload/upload_data.h"
#include "tessaro/upload/file_dialog_dates.h"

#include "backend/build_settings.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/ui_host/dialog_service.h"
#include "tessaro/ui_host/snack_bar_host.h"

#include "test_support.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QSignalSpy>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

using namespace testsupport;

class UploadDataTest : public QObject
{
    Q_OBJECT

    ScriptedFilePicker *picker = nullptr;
    // Texts of every snack bar in the host's history, in order. This lets a test check everything
    // that was shown, not only the current bar.
    QStringList snackTexts() const
    {
        QStringList out;
        for (const auto &b : TzSnackBarHost::instance().history())
            out << b.text;
        return out;
    }

private Q_SLOTS:
    // Expected texts such as "Invalid file format", "Open" and "Success!" are English, so English
    // is the starting language for every test.
    void initTestCase() { TzLanguage::instance().setLanguage(QStringLiteral("en")); }
    void init()
    {
        // Runs before each test row, so each row starts with an empty history and a picker with
        // nothing scripted.
        TzSnackBarHost::resetForTesting();
        auto p = std::make_unique<ScriptedFilePicker>();
        // The raw pointer is taken before the move; after install the unique_ptr is empty.
        picker = p.get();
        FilePicker::install(std::move(p));
    }

    // Rows give a folder, a picked name and the expected path. Worked: "img" and "Photo.Final.PNG"
    // give "img/", then the third argument, then ".PNG". Only the text after the last dot is kept,
    // and its case is unchanged. One trailing slash is dropped, so "img/" and "img" give the same
    // path, but "img//" keeps one slash. An empty folder still gives a leading slash.
    void storagePath_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::newRow("picture") << "img" << "Photo.Final.PNG" << "img/1700000000000001.PNG";
        QTest::newRow("trailing slash") << "img/" << "a.jpg" << "img/1700000000000001.jpg";
        QTest::newRow("no dot") << "img" << "README" << "img/1700000000000001.README";
        QTest::newRow("no folder") << "" << "list.csv" << "/1700000000000001.csv";
        QTest::newRow("only one slash dropped") << "img//" << "a.gif" << "img//1700000000000001.gif";
        // The extension travels in multipart headers: nothing but letters and digits.
        QTest::newRow("quote and line break") << "" << "x.cs\"v\r\nX-Evil: 1" << "/1700000000000001.csvXEvil1";
        // Every character that is not an ASCII letter or digit is removed from the extension: "p
        // n/g" becomes "png" and "cśv" becomes "cv".
        QTest::newRow("blank and slash") << "img" << "a.p n/g" << "img/1700000000000001.png";
        QTest::newRow("non-ASCII letters") << "" << "kontakty.cśv" << "/1700000000000001.cv";
        // When nothing is left of the extension, or the name ends in a dot, the path gets no dot
        // at all.
        QTest::newRow("nothing left") << "" << "a.;;" << "/1700000000000001";
        QTest::newRow("dot at the end") << "" << "list." << "/1700000000000001";
    }
    void storagePath()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, path);
        // A fixed third argument makes the expected paths predictable.
        QCOMPARE(getStoragePath(folder, name, 1700000000000001), path);
    }

    // Accepted are png, jpg, jpeg, gif and mp4 in any case; every other extension in these rows is
    // refused.
    void fileFormat_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("png") << "img/1.png" << true;
        QTest::newRow("PNG upper") << "img/1.PNG" << true;
        QTest::newRow("jpg") << "img/1.jpg" << true;
        QTest::newRow("jpeg") << "img/1.jpeg" << true;
        QTest::newRow("gif") << "img/1.gif" << true;
        QTest::newRow("mp4") << "img/1.mp4" << true;
        QTest::newRow("webp") << "img/1.webp" << false;
        QTest::newRow("bmp") << "img/1.bmp" << false;
        QTest::newRow("unknown") << "img/1.qqq" << false;
        QTest::newRow("no extension") << "img/1.README" << false;
    }
    void fileFormat()
    {
        QFETCH(QString, path);
        QFETCH(bool, accepted);
        // A bar is shown first so the row can tell whether validation touched it; an accepted path
        // leaves this bar as the current one.
        showSnackBar(QStringLiteral("before"));
        QCOMPARE(validateFileFormat(path), accepted);
        if (accepted) {
            QCOMPARE(TzSnackBarHost::instance().current()->text, QStringLiteral("before"));
        } else {
            // The shown snack bar is hidden first, then the refusal is shown.
            QCOMPARE(TzSnackBarHost::instance().current()->text, QStringLiteral("Invalid file format"));
        }
    }

    void pickers()
    {
        // With nothing scripted, the pick counts as cancelled and the result is an empty optional.
        QVERIFY(!QCoro::waitFor(selectMedia()));  // cancelled
        picker->next(PickedFile{QStringLiteral("Me.Final.JPG"), QByteArray("\xff\xd8 data")});
        const auto media = QCoro::waitFor(selectMedia());
        QVERIFY(media);
        QCOMPARE(media->size(), 1);
        // The media path is under img/, with a 16-digit base and the picked extension in its
        // original case.
        QVERIFY(QRegularExpression(QStringLiteral("^img/\\d{16}\\.JPG$")).match(media->first().storagePath).hasMatch());
        QVERIFY(!media->first().dimensions);
        const auto up = media->first().toUploadedFile();
        // toUploadedFile names the upload after the last segment of the storage path, not the
        // picked name, and carries the bytes unchanged.
        QCOMPARE(*up.name, media->first().storagePath.section(u'/', -1));
        QCOMPARE(*up.bytes, QByteArray("\xff\xd8 data"));

        picker->next(PickedFile{QStringLiteral("list.csv"), QByteArray("1,a,b\n")});
        const auto files = QCoro::waitFor(selectFiles());
        QVERIFY(files);
        // selectFiles keeps the picked extension, here csv.
        QVERIFY(files->first().storagePath.section(u'/', -1).endsWith(QStringLiteral(".csv")));
    }

    // The file pickers open over the registered main window, modal, also when
    // no window is active, for pictures and for any file alike, in the user's
    // home folder, with Qt's texts and the picture filter in the user's language.
    void filePickersBelongToTheMainWindow_data()
    {
        QTest::addColumn<bool>("image");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("filters");
        const QString pictures = QStringLiteral(" (*.jpg *.jpeg *.png *.bmp *.webp *.gif *.tif *.tiff *.apng)");
        QTest::newRow("picture, Polish") << true << "pl" << QStringLiteral("Otwórz")
                                         << QStringList{QStringLiteral("Obrazy") + pictures};
        QTest::newRow("picture, English") << true << "en" << QStringLiteral("Open")
                                          << QStringList{QStringLiteral("Images") + pictures};
        QTest::newRow("any file, Polish") << false << "pl" << QStringLiteral("Otwórz") << QStringList();
        QTest::newRow("any file, English") << false << "en" << QStringLiteral("Open") << QStringList();
    }
    void filePickersBelongToTheMainWindow()
    {
        QFETCH(bool, image);
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QStringList, filters);
        TzLanguage::instance().setLanguage(language);
        const auto restoreLanguage = qScopeGuard([] { TzLanguage::instance().setLanguage(QStringLiteral("en")); });
        // nullptr removes the scripted picker so that the real dialog opens.
        FilePicker::install(nullptr);
        QWidget window;
        window.setGeometry(100, 80, 1000, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        setDialogHostWindow(&window);
        // With no active window, the dialog's parent can only come from setDialogHostWindow.
        QApplication::setActiveWindow(nullptr);
        QPointer<QFileDialog> seen;
        QWidget *seenParent = nullptr;
        bool seenModal = false;
        bool seenDates = false;
        QString seenTitle, seenFolder;
        QStringList seenFilters;
        QTimer poll;
        poll.setInterval(10);
        // A modal dialog runs its own event loop. This 10 ms timer fires inside that loop, records
        // the dialog's parent, title, folder, filters, modality and proxy model, and then rejects
        // it so that the pick returns.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            seen = dialog;
            seenParent = dialog->parentWidget();
            seenTitle = dialog->windowTitle();
            seenFolder = dialog->directory().absolutePath();
            seenFilters = dialog->nameFilters();
            seenModal = dialog->isModal() && dialog->windowModality() != Qt::NonModal;
            // An AppLocaleFileColumns proxy is the sign that sizes and dates follow the
            // application's language.
            seenDates = qobject_cast<AppLocaleFileColumns *>(dialog->proxyModel()) != nullptr;
            dialog->reject();
        });
        poll.start();
        const auto picked = QCoro::waitFor(image ? FilePicker::instance().pickImage(kMaxPictureBytes)
                                                 : FilePicker::instance().pickFile());
        poll.stop();
        setDialogHostWindow(nullptr);
        // A rejected dialog gives an empty result, just like a cancel.
        QVERIFY(!picked);
        QVERIFY(seenParent);
        QCOMPARE(seenParent, &window);
        QVERIFY(seenModal);
        QVERIFY(seenDates);
        QCOMPARE(seenTitle, title);
        QCOMPARE(seenFolder, QDir::homePath());
        // Filters are compared only for the picture dialog; the any-file rows give no filter list.
        if (image)
            QCOMPARE(seenFilters, filters);
    }

    // The dialog's sizes and dates are written as the interface's language
    // writes them, whatever the system's locale.
    void fileDialogColumnsFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("pl") << QStringLiteral("pl");
        QTest::newRow("en") << QStringLiteral("en");
    }
    void fileDialogColumnsFollowTheLanguage()
    {
        QFETCH(QString, language);
        TzLanguage::instance().setLanguage(language);
        const auto restoreLanguage = qScopeGuard([] { TzLanguage::instance().setLanguage(QStringLiteral("en")); });
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile file(dir.filePath(QStringLiteral("picture.png")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 1536 bytes are written so the size column shows a formatted size, compared against the
        // language's formattedDataSize.
        file.write(QByteArray(1536, 'x'));
        // Written out first: a write at close would set the time again.
        QVERIFY(file.flush());
        const QDateTime modified(QDate(2026, 12, 17), QTime(9, 30));
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        file.close();

        QFileSystemModel files;
        QSignalSpy loaded(&files, &QFileSystemModel::directoryLoaded);
        files.setRootPath(dir.path());
        // The model fills in rows only after directoryLoaded, so index() would find no row before
        // that.
        QVERIFY(loaded.wait(10000));
        AppLocaleFileColumns columns;
        columns.setSourceModel(&files);
        const QModelIndex name = columns.mapFromSource(files.index(file.fileName()));
        QVERIFY(name.isValid());
        const QLocale locale(language);
        // Column 3 holds the modification time in the short format and column 1 the size. Both
        // come from a QLocale of the chosen language, not the system's.
        QCOMPARE(columns.index(name.row(), 3, name.parent()).data().toString(),
                 locale.toString(modified, QLocale::ShortFormat));
        QCOMPARE(columns.index(name.row(), 1, name.parent()).data().toString(), locale.formattedDataSize(1536));
    }

    // What the file dialogs' choice turns into. A file above the limit is refused
    // by its size: a sparse file of gigabytes is never read into memory.
    void readingAChosenFile_data()
    {
        // A limit of 0 means no limit. An empty file name makes the path the temporary folder
        // itself, which is reported as Unreadable, like a missing file.
        QTest::addColumn<QString>("file");  // under a temporary folder
        QTest::addColumn<qint64>("size");   // -1: not made
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<int>("failure");   // -1: read
        const int unreadable = int(PickFailure::Unreadable);
        const int tooLarge = int(PickFailure::TooLarge);
        QTest::newRow("small") << "a.png" << qint64(5) << kMaxPictureBytes << -1;
        QTest::newRow("at the limit") << "a.png" << kMaxPictureBytes << kMaxPictureBytes << -1;
        QTest::newRow("one byte more") << "a.png" << kMaxPictureBytes + 1 << kMaxPictureBytes << tooLarge;
        // 6 GiB by resize: the file is sparse, so its reported size alone must cause the refusal.
        QTest::newRow("several GB") << "a.png" << (qint64(6) << 30) << kMaxPictureBytes << tooLarge;
        QTest::newRow("no limit") << "list.csv" << qint64(3000) << qint64(0) << -1;
        QTest::newRow("gone") << "gone.png" << qint64(-1) << kMaxPictureBytes << unreadable;
        QTest::newRow("a folder") << "" << qint64(-1) << qint64(0) << unreadable;
    }
    void readingAChosenFile()
    {
        QFETCH(QString, file);
        QFETCH(qint64, size);
        QFETCH(qint64, limit);
        QFETCH(int, failure);
        QTemporaryDir dir;
        const QString path = file.isEmpty() ? dir.path() : dir.filePath(file);
        if (size >= 0) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("\x89PNG");
            // resize extends the bytes already written to the row's size without writing the rest.
            QVERIFY(f.resize(size));
        }
        const PickedFile picked = readPickedFile(path, limit);
        // Even on failure, the picked name is the file-name part of the path.
        QCOMPARE(picked.name, QFileInfo(path).fileName());
        if (failure < 0) {
            QVERIFY(!picked.failure);
            QCOMPARE(picked.bytes.size(), size);
        } else {
            // The -1 fallback never equals a failure code here, so a result with no failure fails
            // this comparison.
            QCOMPARE(int(picked.failure.value_or(PickFailure(-1))), failure);
            QVERIFY(picked.bytes.isEmpty());
        }
    }

    // A chosen file that could not be read is no cancel.
    void unreadablePicks()
    {
        // A failed pick still gives an entry with its failure set. The caller can then report it
        // instead of treating it as a cancel.
        picker->next(PickedFile{QStringLiteral("gone.png"), {}, PickFailure::Unreadable});
        const auto media = QCoro::waitFor(selectMedia());
        QVERIFY(media);
        QCOMPARE(media->first().failure, std::optional(PickFailure::Unreadable));
        // nextPath scripts a path instead of bytes, so the real read runs; a missing folder ends
        // as Unreadable with no bytes.
        picker->nextPath(QStringLiteral("/nonexistent-folder-of-the-test/list.csv"));
        const auto files = QCoro::waitFor(selectFiles());
        QVERIFY(files);
        QCOMPARE(files->first().failure, std::optional(PickFailure::Unreadable));
        QVERIFY(files->first().bytes.isEmpty());
    }

    void uploadMessage()
    {
        // With the spinner flag, the bar is shown with a duration of 86,400,000 ms and a spinner.
        showUploadMessage(QStringLiteral("Uploading file..."), true);
        QCOMPARE(TzSnackBarHost::instance().current()->durationMs, 86'400'000);
        QVERIFY(TzSnackBarHost::instance().current()->showSpinner);
        showUploadMessage(QStringLiteral("Success!"));
        QCOMPARE(TzSnackBarHost::instance().current()->text, QStringLiteral("Success!"));
        QCOMPARE(TzSnackBarHost::instance().current()->durationMs, 4000);
        // The new message replaced the spinner bar instead of waiting behind it.
        QCOMPARE(TzSnackBarHost::instance().waitingCount(), 0);
    }

    void defaultAvatar()
    {
        QCOMPARE(defaultAvatarUrl(), BuildSettings::get().supabaseUrl.section(u'/', 0, 2)
                                         + QStringLiteral("/storage/v1/object/public/avatar/img/default.png"));
    }

    void uploadAndReportFailure()
    {
        // startBackend and signUp need a running backend; without one the whole test is skipped.
        if (!startBackend())
            QSKIP("SUPABASE_URL / SUPABASE_ANON_KEY not set: run under scripts/test.sh");
        QVERIFY(!signUp().uid.isEmpty());
        const QByteArray png("\x89PNG\r\n\x1a\nfake");
        SelectedFile a{getStoragePath(QStringLiteral("img"), QStringLiteral("a.png")), png, std::nullopt};
        // b's path puts a 0 before ".png", so the two uploads go to different paths even though
        // both come from one name.
        SelectedFile b{QString(a.storagePath).replace(QStringLiteral(".png"), QStringLiteral("0.png")), png, std::nullopt};
        const auto urls = QCoro::waitFor(uploadWithProgress({a, b}));
        QVERIFY(urls);
        QCOMPARE(urls->size(), 2);
        // The spinner only; the end is the screen's to tell.
        QCOMPARE(snackTexts(), QStringList{QStringLiteral("Uploading file...")});
        // The test calls showUploadEnd itself, in the place of the screen that started the upload.
        showUploadEnd(true);
        QVERIFY(urls->at(0).endsWith(QStringLiteral("/storage/v1/object/public/avatar/") + a.storagePath));
        QVERIFY(urls->at(1).endsWith(b.storagePath));
        QCOMPARE(snackTexts(), (QStringList{QStringLiteral("Uploading file..."), QStringLiteral("Success!")}));

        // The stored picture is served at its public address.
        QNetworkAccessManager net;
        QNetworkReply *reply = net.get(QNetworkRequest(QUrl(urls->at(0))));
        QCoro::waitFor(qCoro(reply).waitForFinished());
        QCOMPARE(reply->readAll(), png);
        reply->deleteLater();

        // The same path again is refused by the store: reported, not swallowed.
        TzSnackBarHost::resetForTesting();
        // The first upload already took this path, so storing it again must fail.
        const auto again = QCoro::waitFor(uploadWithProgress({a}));
        QVERIFY(!again);
        QCOMPARE(snackTexts(), QStringList{QStringLiteral("Uploading file...")});
        showUploadEnd(false);
        QCOMPARE(snackTexts(), (QStringList{QStringLiteral("Uploading file..."), QStringLiteral("Failed to upload data")}));
        // The failure bar replaced the spinner bar, so no spinner is left on screen.
        QVERIFY(!TzSnackBarHost::instance().current()->showSpinner);
        const auto raw = QCoro::waitFor(uploadSupabaseStorageFiles({a}));
        // The lower-level upload call also reports the refusal in its result.
        QVERIFY(!raw.ok());
    }
};

QTEST_MAIN(UploadDataTest)
#include "upload_data_test.moc"
