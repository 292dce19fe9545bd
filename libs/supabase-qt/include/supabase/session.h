#pragma once

#include "supabase/result.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace supabase {

// The authentication service's user record, kept whole so that nothing the
// service sends is lost when a session is stored and read back.
class User
{
public:
    User() = default;
    explicit User(QJsonObject json) : m_json(std::move(json)) {}

    QString id() const;
    QString email() const;
    // Set when the service signed the user in; absent after a sign-up that
    // still waits for the e-mail address to be confirmed.
    std::optional<QDateTime> lastSignInAt() const;
    std::optional<QDateTime> emailConfirmedAt() const;
    bool isEmpty() const { return m_json.isEmpty(); }
    const QJsonObject &json() const { return m_json; }

    friend bool operator==(const User &a, const User &b) { return a.m_json == b.m_json; }

private:
    QJsonObject m_json;
};

// A signed-in session as the token endpoint returns it, plus the absolute
// expiry. Its JSON form (toJson) is what the session store keeps.
struct Session
{
    QString accessToken;
    QString refreshToken;
    QString tokenType = QStringLiteral("bearer");
    qint64 expiresIn = 0;  // seconds, as sent by the service
    qint64 expiresAt = 0;  // seconds since the epoch; 0 when unknown
    User user;

    // A token response counts as a session only with access token, refresh
    // token and expires_in; missing expires_at is computed from expires_in.
    static std::optional<Session> fromTokenResponse(const QJsonObject &json);
    // Reads a stored session. Lenient: an entry without refresh token or
    // expiry is still read (start-up installs it, then signs it out).
    static std::optional<Session> fromStoredJson(const QByteArray &json);

    QJsonObject toJson() const;
    QByteArray serialize() const;

    // True when the access token is expired or expires within marginSecs.
    bool isExpired(qint64 marginSecs = 0) const;
    // Whether a refresh can renew this session.
    bool isComplete() const { return !accessToken.isEmpty() && !refreshToken.isEmpty() && expiresAt > 0; }
};

}  // namespace supabase
