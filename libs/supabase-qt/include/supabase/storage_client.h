#pragma once

#include "supabase/result.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace supabase {

class Client;

struct UploadedObject
{
    QString id;        // the object's id in the store
    QString path;      // path inside the bucket
    QString fullPath;  // "<bucket>/<path>"
};

// The file store client (/storage/v1).
class StorageClient
{
public:
    explicit StorageClient(const Client *client) : m_client(client) {}

    // Uploads bytes to bucket/path. Without upsert an existing object is not
    // replaced: the store refuses ("The resource already exists"). An empty
    // contentType is looked up from the path's extension.
    QCoro::Task<Result<UploadedObject>> upload(const QString &bucket, const QString &path, const QByteArray &bytes,
                                               const QString &contentType = {}, bool upsert = false) const;

    // base + "/storage/v1/object/public/<bucket>/<path>"
    QString publicUrl(const QString &bucket, const QString &path) const;

private:
    const Client *m_client;
};

}  // namespace supabase
