/*
 * Gives TzUploadedFile a readable text form and a Qt hash that agrees with its defaulted equality.
 */
#include "backend/api_requests/uploaded_file.h"

#include <QHash>

namespace {
QString orNull(const std::optional<QString> &v) { return v ? *v : QStringLiteral("null"); }
// QString::number prints 2.0 as "2".
QString orNull(const std::optional<double> &v) { return v ? QString::number(*v) : QStringLiteral("null"); }
} // namespace

QString TzUploadedFile::toString() const
{
    const QString count = bytes ? QString::number(bytes->size()) : QStringLiteral("null");
    return QStringLiteral("TzUploadedFile(name: ") + orNull(name) + QStringLiteral(", bytes: ") + count
        + QStringLiteral(", height: ") + orNull(height) + QStringLiteral(", width: ") + orNull(width)
        + QStringLiteral(", blurHash: ") + orNull(blurHash) + QStringLiteral(",)");
}

size_t qHash(const TzUploadedFile &f, size_t seed)
{
    // Missing fields hash as empty text, empty bytes or -1, so equal files always hash equally.
    return qHashMulti(seed, f.name.value_or(QString()), f.bytes.value_or(QByteArray()),
                      f.height.value_or(-1.0), f.width.value_or(-1.0), f.blurHash.value_or(QString()));
}
