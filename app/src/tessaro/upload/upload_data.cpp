/*
 * Picks, reads, names and uploads the user's files. A FilePicker singleton (Qt's file dialog by
 * default, a ScriptedFilePicker in tests) returns a PickedFile filled by readPickedFile, and
 * selectMedia and selectFiles wrap it into a SelectedFile with a timestamped storage path.
 * uploadSupabaseStorageFiles starts one storage upload per file and collects public addresses in
 * file order; uploadWithProgress wraps that in a spinner snack bar. Every snack bar helper here
 * hides the current bar first, so its message replaces what is shown instead of queueing behind
 * it.
 */
#include "tessaro/upload/upload_data.h"

#include "backend/build_settings.h"
#include "backend/supabase/supa_tessaro.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/upload/file_dialog_dates.h"
#include "tessaro/ui_host/dialog_service.h"
#include "tessaro/ui_host/snack_bar_host.h"

#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace {
// A day, so the spinner outlasts any upload; uploadWithProgress hides it when the upload ends.
constexpr int kLoadingMs = 86'400'000;
constexpr int kMessageMs = 4000;

std::optional<PickedFile> readChosen(const QString &path, qint64 maxBytes = 0)
{
    // An empty path means the dialog was cancelled: no value, as distinct from a PickedFile that
    // carries a failure.
    if (path.isEmpty())
        return std::nullopt;
    return readPickedFile(path, maxBytes);
}

// Qt's own dialog, so that its texts, sizes and dates all follow the
// interface's language; an empty path when nothing was chosen.
QString chooseExistingFile(const QString &filter)
{
    // The parent is the dialog host window, so the picker sits over that window even when no
    // window is active.
    QFileDialog dialog(dialogHostWindow(), QString(), pickerStartFolder(), filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Qt's widget dialog is required, because only that dialog uses the proxy model set next.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The dialog is the proxy's QObject parent and deletes it along with itself.
    dialog.setProxyModel(new AppLocaleFileColumns(&dialog));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // value(0) yields an empty string when nothing was selected.
    return dialog.selectedFiles().value(0);
}

class DialogFilePicker final : public FilePicker
{
public:
    QCoro::Task<std::optional<PickedFile>> pickImage(qint64 maxBytes) override
    {
        co_return readChosen(chooseExistingFile(pictureFileFilter()), maxBytes);
    }
    QCoro::Task<std::optional<PickedFile>> pickFile() override
    {
        co_return readChosen(chooseExistingFile(QString()));
    }
};

std::unique_ptr<FilePicker> &pickerHolder()
{
    // A function-local static: created empty on first use and kept for the program's life; install
    // replaces its contents.
    static std::unique_ptr<FilePicker> picker;
    return picker;
}

// The text after the last '/', e.g. "img/123.png" gives "123.png"; a path without '/' comes back
// whole.
QString lastSegment(const QString &path) { return path.section(u'/', -1); }
} // namespace

QString pictureFileFilter()
{
    return tzVariableText(QStringLiteral("Images"), QStringLiteral("Obrazy"))
           + QStringLiteral(" (*.jpg *.jpeg *.png *.bmp *.webp *.gif *.tif *.tiff *.apng)");
}

QString pickerStartFolder() { return QStandardPaths::writableLocation(QStandardPaths::HomeLocation); }

PickedFile readPickedFile(const QString &path, qint64 maxBytes)
{
    const QString name = QFileInfo(path).fileName();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return PickedFile{name, {}, PickFailure::Unreadable};
    // The size on disk decides before anything is read: a file of gigabytes
    // never reaches memory.
    if (maxBytes > 0 && f.size() > maxBytes)
        return PickedFile{name, {}, PickFailure::TooLarge};
    // With a limit, at most limit + 1 bytes are read; the one extra byte is enough to notice a
    // file that grew.
    QByteArray bytes = maxBytes > 0 ? f.read(maxBytes + 1) : f.readAll();
    if (f.error() != QFileDevice::NoError)
        return PickedFile{name, {}, PickFailure::Unreadable};
    // It grew while being read.
    if (maxBytes > 0 && bytes.size() > maxBytes)
        return PickedFile{name, {}, PickFailure::TooLarge};
    return PickedFile{name, std::move(bytes), std::nullopt};
}

TzUploadedFile SelectedFile::toUploadedFile() const
{
    TzUploadedFile f;
    f.name = lastSegment(storagePath);
    f.bytes = bytes;
    // Files picked here never have dimensions, so width and height keep their defaults.
    if (dimensions) {
        f.height = dimensions->height();
        f.width = dimensions->width();
    }
    return f;
}

FilePicker &FilePicker::instance()
{
    auto &h = pickerHolder();
    // After install(nullptr) the holder is empty and the next call creates the dialog picker
    // again.
    if (!h)
        h = std::make_unique<DialogFilePicker>();
    return *h;
}

void FilePicker::install(std::unique_ptr<FilePicker> picker) { pickerHolder() = std::move(picker); }

std::optional<PickedFile> ScriptedFilePicker::take(qint64 maxBytes)
{
    // Every call counts, even one that ends as a cancel.
    ++picks;
    // A scripted path wins over a scripted file. exchange clears each one, so it serves a single
    // pick; after that the pick is a cancel.
    if (const auto path = std::exchange(m_nextPath, std::nullopt))
        return readChosen(*path, maxBytes);
    return std::exchange(m_next, std::nullopt);
}

QCoro::Task<std::optional<PickedFile>> ScriptedFilePicker::pickImage(qint64 maxBytes) { co_return take(maxBytes); }

QCoro::Task<std::optional<PickedFile>> ScriptedFilePicker::pickFile() { co_return take(0); }

QString getStoragePath(const QString &folder, const QString &fileName, qint64 epochMicros)
{
    QString dir = folder;
    // Only one trailing '/' goes: "img//" becomes "img/".
    if (dir.endsWith(u'/'))
        dir.chop(1);
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // The name is the user's; it ends up in the upload's multipart headers and in
    // the storage path, so only ASCII letters and digits of it are kept.
    QString extension;
    // Examples with micros 1000: "photo.JPG" in "img" gives "img/1000.JPG", "a.tar.gz" gives
    // "img/1000.gz", "README" gives "img/1000.README", and "x.é" gives "img/1000" because no ASCII
    // characters are left.
    for (const QChar c : dot < 0 ? fileName : fileName.mid(dot + 1))
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            extension += c;
    const QString stem = dir + u'/' + QString::number(epochMicros);
    return extension.isEmpty() ? stem : stem + u'.' + extension;
}

QString getStoragePath(const QString &folder, const QString &fileName)
{
    // Milliseconds scaled to microseconds, so the last three digits are always 000, and two calls
    // in the same millisecond give the same path.
    const qint64 micros = QDateTime::currentMSecsSinceEpoch() * 1000;
    return getStoragePath(folder, fileName, micros);
}

QCoro::Task<std::optional<QList<SelectedFile>>> selectMedia()
{
    const auto picked = co_await FilePicker::instance().pickImage(kMaxPictureBytes);
    // A cancel, or a file read whole but empty, gives no value. A failed read still returns a file
    // so that the caller can report the failure.
    if (!picked || (!picked->failure && picked->bytes.isEmpty()))
        co_return std::nullopt;
    co_return QList<SelectedFile>{
        {getStoragePath(QStringLiteral("img"), picked->name), picked->bytes, std::nullopt, picked->failure}};
}

QCoro::Task<std::optional<QList<SelectedFile>>> selectFiles()
{
    const auto picked = co_await FilePicker::instance().pickFile();
    if (!picked)
        co_return std::nullopt;
    // No folder here, so the path starts with "/", e.g. "/1000.pdf". Unlike selectMedia, an empty
    // file passes.
    co_return QList<SelectedFile>{{getStoragePath(QString(), picked->name), picked->bytes, std::nullopt, picked->failure}};
}

QString mimeTypeForPath(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    // No dot, or a dot as the last character, means no extension and so "".
    if (dot < 0 || dot == path.size() - 1)
        return {};
    const QString extension = path.mid(dot + 1).toLower();
    // The type is judged by the name alone; the extension is lowercased so ".PNG" matches too, and
    // the first entry is the database's preferred match.
    const auto types = QMimeDatabase().mimeTypesForFileName(QStringLiteral("f.") + extension);
    return types.isEmpty() ? QString() : types.first().name();
}

bool validateFileFormat(const QString &path)
{
    static const QStringList accepted{QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
                                      QStringLiteral("video/mp4"), QStringLiteral("image/gif")};
    if (accepted.contains(mimeTypeForPath(path)))
        return true;
    // Hidden first, so the refusal replaces the shown bar instead of waiting behind it.
    hideCurrentSnackBar();
    showSnackBar(tzText(QStringLiteral("hta3tpaj")));
    return false;
}

void showUploadMessage(const QString &message, bool showLoading)
{
    hideCurrentSnackBar();
    TzSnackBar bar;
    bar.text = message;
    bar.showSpinner = showLoading;
    // E.g. showUploadMessage(text) alone shows a 4000 ms bar without a spinner.
    bar.durationMs = showLoading ? kLoadingMs : kMessageMs;
    showSnackBar(bar);
}

QCoro::Task<supabase::Result<QString>> uploadSupabaseStorageFile(SelectedFile file)
{
    const auto &storage = SupaTessaro::client().storage();
    const QString bucket = QString::fromLatin1(kAvatarBucket);
    auto r = co_await storage.upload(bucket, file.storagePath, file.bytes);
    // The store's error is passed on unchanged and no address is built.
    if (!r)
        co_return r.error();
    co_return storage.publicUrl(bucket, file.storagePath);
}

QCoro::Task<supabase::Result<QList<QString>>> uploadSupabaseStorageFiles(QList<SelectedFile> files)
{
    // Every upload starts before the first is awaited.
    std::vector<QCoro::Task<supabase::Result<QString>>> running;
    running.reserve(files.size());
    for (const auto &f : files)
        running.push_back(uploadSupabaseStorageFile(f));
    QList<QString> urls;
    std::optional<supabase::Error> firstError;
    // Awaited in file order, so the addresses keep that order. Every task is awaited even after a
    // failure, so no upload is left running unobserved.
    for (auto &task : running) {
        auto r = co_await task;
        // Only the first error is kept; successes after it are still appended, but the error is
        // what gets returned.
        if (!r && !firstError)
            firstError = r.error();
        else if (r)
            urls.append(*r);
    }
    if (firstError)
        co_return *firstError;
    co_return urls;
}

QCoro::Task<supabase::Result<QList<QString>>> uploadWithProgress(QList<SelectedFile> files)
{
    // The spinner is what the user sees during the wait, so it shows from here,
    // where the wait is; the end is told by the screen.
    showUploadMessage(tzText(QStringLiteral("az60qdfr")), true);
    // Built outside the co_await: the list argument has a destructor (rule 1 of
    // async_action.h).
    auto uploading = uploadSupabaseStorageFiles(std::move(files));
    auto r = co_await std::move(uploading);
    // The spinner goes on success and on failure alike; the final message is left to
    // showUploadEnd.
    hideCurrentSnackBar();
    if (!r)
        qWarning() << "upload failed:" << r.error().toString();
    co_return r;
}

void showUploadEnd(bool uploaded)
{
    // Goes through showUploadMessage, so it replaces the shown bar and lasts 4 seconds.
    showUploadMessage(tzText(uploaded ? QStringLiteral("gncu8cz1") : QStringLiteral("0k4n3lou")));
}

QString defaultAvatarUrl()
{
    QString base = BuildSettings::get().supabaseUrl;
    // Every trailing '/' is removed, unlike getStoragePath, which drops only one, so the joined
    // path never has a doubled slash.
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + QStringLiteral("/storage/v1/object/public/avatar/img/default.png");
}
