#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <optional>

// A file handed to an upload or a web call; every field may be missing.
struct TzUploadedFile
{
    std::optional<QString> name;
    std::optional<QByteArray> bytes;
    std::optional<double> height;
    std::optional<double> width;
    std::optional<QString> blurHash;

    friend bool operator==(const TzUploadedFile &, const TzUploadedFile &) = default;
    // "TzUploadedFile(name: …, bytes: <count>, height: …, width: …, blurHash: …,)"
    QString toString() const;
};

size_t qHash(const TzUploadedFile &file, size_t seed = 0);

Q_DECLARE_METATYPE(TzUploadedFile)
