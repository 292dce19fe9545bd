#pragma once

#include <QDebug>
#include <QString>

#include <utility>
#include <variant>

namespace supabase {

// Which service (or layer) an error came from. Callers branch on this: the
// sign-in screens show auth errors to the user and pass everything else on.
enum class ErrorKind {
    Auth,      // the authentication service refused (its message is meant for users)
    Database,  // the REST interface of the database refused (code/details/hint set)
    Storage,   // the file store refused
    Network,   // no HTTP answer at all (connection refused, timeout, TLS)
    Decode,    // an answer or a column value had an unexpected shape
};

QString errorKindName(ErrorKind kind);

struct Error
{
    ErrorKind kind = ErrorKind::Network;
    int status = 0;   // HTTP status; 0 when there was no HTTP answer
    QString code;     // service code: SQLSTATE / PGRST..., auth error_code, storage statusCode
    QString message;  // the service's message, unchanged
    QString details;
    QString hint;
    // Network errors only: the request had gone out in full when the answer was
    // lost (a time-out, a dropped connection, an answer cut off). A write may
    // have taken effect; nothing tells whether it did.
    bool requestSent = false;

    bool isAuthError() const { return kind == ErrorKind::Auth; }
    // One line for logs: kind, status, code and message. Never contains request data.
    QString toString() const;

    static Error network(QString message);
    static Error decode(QString message);
};

QDebug operator<<(QDebug dbg, const Error &error);

// The outcome of an operation: a value or an Error. Operations of this library
// never throw across the event loop; they return one of these.
template <typename T>
class [[nodiscard]] Result
{
public:
    // An empty result is an error: nothing was produced.
    Result() : m_v(std::in_place_index<1>, Error{ErrorKind::Decode, 0, {}, QStringLiteral("No result"), {}, {}}) {}
    Result(T value) : m_v(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : m_v(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_v.index() == 0; }
    explicit operator bool() const { return ok(); }

    T &value() & { return std::get<0>(m_v); }
    const T &value() const & { return std::get<0>(m_v); }
    T &&value() && { return std::get<0>(std::move(m_v)); }
    T *operator->() { return &std::get<0>(m_v); }
    const T *operator->() const { return &std::get<0>(m_v); }
    T &operator*() & { return value(); }
    const T &operator*() const & { return value(); }

    const Error &error() const { return std::get<1>(m_v); }

private:
    std::variant<T, Error> m_v;
};

template <>
class [[nodiscard]] Result<void>
{
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)), m_ok(false) {}

    bool ok() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    const Error &error() const { return m_error; }

private:
    Error m_error;
    bool m_ok = true;
};

}  // namespace supabase
