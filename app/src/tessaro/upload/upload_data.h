#pragma once

#include "backend/api_requests/uploaded_file.h"

#include <supabase/result.h>

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// Why a chosen file came without its contents.
enum class PickFailure {
    Unreadable,  // gone, no right to read it, or an error while reading
    TooLarge,    // larger than the picker reads: left unread
};

// The largest picture selectMedia reads (the "avatar" bucket's file_size_limit).
inline constexpr qint64 kMaxPictureBytes = 10 * 1024 * 1024;

// A picked file and where it is to be stored.
struct SelectedFile
{
    QString storagePath;
    QByteArray bytes;
    std::optional<QSize> dimensions;  // never known for the files picked here
    // Set when the file was chosen but its contents were not taken: it is no
    // cancel, and nothing of it may be used.
    std::optional<PickFailure> failure = std::nullopt;

    // The file as handed to uploads and web calls (name = last segment of the path).
    TzUploadedFile toUploadedFile() const;
};

// A file the user chose: its name and contents, or why they are missing.
struct PickedFile
{
    QString name;
    QByteArray bytes;
    std::optional<PickFailure> failure = std::nullopt;
};

// Reads the chosen file at path. A file larger than maxBytes (when positive) is
// refused by its size alone, before any of it is read.
PickedFile readPickedFile(const QString &path, qint64 maxBytes = 0);

// The file dialogs' filter of pictures, named in the current language.
QString pictureFileFilter();
// Where the file dialogs open: the user's home folder (the folder the application
// was started in means nothing to the user).
QString pickerStartFolder();

// The platform's pickers. Tests install a ScriptedFilePicker so nothing modal opens.
class FilePicker
{
public:
    virtual ~FilePicker() = default;
    // One picture (jpg, jpeg, png, bmp, webp, gif, tif, tiff, apng), read only when
    // not larger than maxBytes; no value when cancelled.
    virtual QCoro::Task<std::optional<PickedFile>> pickImage(qint64 maxBytes) = 0;
    // One file of any type; no value when cancelled.
    virtual QCoro::Task<std::optional<PickedFile>> pickFile() = 0;

    static FilePicker &instance();
    // nullptr restores the file-open dialogs.
    static void install(std::unique_ptr<FilePicker> picker);
};

class ScriptedFilePicker final : public FilePicker
{
public:
    void next(std::optional<PickedFile> file) { m_next = std::move(file); }
    // The next pick chooses the file at path, which is then read as the dialog's
    // choice would be.
    void nextPath(const QString &path) { m_nextPath = path; }
    QCoro::Task<std::optional<PickedFile>> pickImage(qint64 maxBytes) override;
    QCoro::Task<std::optional<PickedFile>> pickFile() override;
    int picks = 0;

private:
    std::optional<PickedFile> take(qint64 maxBytes);
    std::optional<PickedFile> m_next;
    std::optional<QString> m_nextPath;
};

// One picture from the user; no value when nothing (or an empty file) was chosen.
// A picture that could not be read, or is larger than kMaxPictureBytes, comes as
// a file with its failure set and no bytes.
QCoro::Task<std::optional<QList<SelectedFile>>> selectMedia();
// One file of any type; its storage path has no folder. A file that could not be
// read comes with its failure set.
QCoro::Task<std::optional<QList<SelectedFile>>> selectFiles();

// folder (one trailing "/" dropped) + "/" + microseconds since the epoch + "." +
// the ASCII letters and digits of the text after the last "." of the name (of the
// whole name when it has none); without the "." when none are left.
QString getStoragePath(const QString &folder, const QString &fileName, qint64 epochMicros);
QString getStoragePath(const QString &folder, const QString &fileName);

// The MIME type by the path's extension, "" when unknown.
QString mimeTypeForPath(const QString &path);
// Accepts png, jpeg, mp4 and gif; any other type is refused with a snack bar.
bool validateFileFormat(const QString &path);

// Replaces the shown snack bar; with the spinner it stays for a day, else 4 seconds.
void showUploadMessage(const QString &message, bool showLoading = false);

inline constexpr auto kAvatarBucket = "avatar";

// Uploads to the "avatar" bucket without replacing an existing object; the result is
// the object's public address, or the store's error.
QCoro::Task<supabase::Result<QString>> uploadSupabaseStorageFile(SelectedFile file);
// All uploads at once; the addresses in the order of the files, or the first error.
QCoro::Task<supabase::Result<QList<QString>>> uploadSupabaseStorageFiles(QList<SelectedFile> files);

// The picture upload of the add-contact screen: as uploadSupabaseStorageFiles,
// with the "Uploading file..." spinner shown while it runs and taken away at its
// end. How it ended is the screen's to tell (showUploadEnd).
QCoro::Task<supabase::Result<QList<QString>>> uploadWithProgress(QList<SelectedFile> files);
// The end of an upload shown with its progress: "Success!", or "Failed to upload
// data" when any file failed.
void showUploadEnd(bool uploaded);

// The public address of the starting picture of a new contact.
QString defaultAvatarUrl();
