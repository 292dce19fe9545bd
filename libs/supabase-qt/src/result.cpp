/*
 * Turns a supabase error into readable text. errorKindName maps each kind to a lowercase word, and
 * Error::toString builds one line from the kind, status, code, message and details. The network
 * and decode factories fill only the kind and the message, and the QDebug operator prints that
 * line unquoted.
 */
#include "supabase/result.h"

namespace supabase {

QString errorKindName(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::Auth: return QStringLiteral("auth");
    case ErrorKind::Database: return QStringLiteral("database");
    case ErrorKind::Storage: return QStringLiteral("storage");
    case ErrorKind::Network: return QStringLiteral("network");
    case ErrorKind::Decode: return QStringLiteral("decode");
    }
    return {};
}

QString Error::toString() const
{
    // Unset parts drop out: status 0 and an empty code or details are skipped, so a decode error
    // with message "bad" reads "decode error: bad".
    QString s = errorKindName(kind) + QStringLiteral(" error");
    if (status)
        s += QStringLiteral(" ") + QString::number(status);
    if (!code.isEmpty())
        s += QStringLiteral(" [") + code + QStringLiteral("]");
    s += QStringLiteral(": ") + message;
    if (!details.isEmpty())
        s += QStringLiteral(" (") + details + QStringLiteral(")");
    return s;
}

Error Error::network(QString message)
{
    Error e;
    e.kind = ErrorKind::Network;
    e.message = std::move(message);
    return e;
}

Error Error::decode(QString message)
{
    Error e;
    e.kind = ErrorKind::Decode;
    e.message = std::move(message);
    return e;
}

QDebug operator<<(QDebug dbg, const Error &error)
{
    QDebugStateSaver saver(dbg);
    dbg.noquote() << error.toString();
    return dbg;
}

}  // namespace supabase
