/*
 * Builds, stores and checks auth sessions. Token responses and stored JSON both go through
 * fromObject, which reads the tokens, the expiry and the user object. When expiry is missing, a
 * fresh response gets the clock plus expires_in, and stored JSON gets the access token's JWT exp
 * claim. toJson and serialize write the same keys back, and isExpired compares expiresAt with the
 * current time.
 */
#include "supabase/session.h"

#include <QByteArray>
#include <QJsonDocument>

namespace supabase {

namespace {

std::optional<QDateTime> timestamp(const QJsonObject &o, const char *key)
{
    // A missing, non-string or unparseable value gives nullopt.
    const QString text = o.value(QLatin1String(key)).toString();
    if (text.isEmpty())
        return std::nullopt;
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid())
        return std::nullopt;
    return dt;
}

// The "exp" claim of a JWT, 0 when it has none (the last resort for expiry).
qint64 jwtExpiry(const QString &token)
{
    // A malformed token ends in 0: not three dot-separated parts, bad base64 or JSON, or no exp
    // claim.
    const QList<QStringView> parts = QStringView(token).split(u'.');
    if (parts.size() != 3)
        return 0;
    const QByteArray payload = QByteArray::fromBase64(parts[1].toLatin1(),
                                                      QByteArray::Base64UrlEncoding);
    return QJsonDocument::fromJson(payload).object().value(QLatin1String("exp")).toInteger();
}

Session fromObject(const QJsonObject &o)
{
    Session s;
    s.accessToken = o.value(QLatin1String("access_token")).toString();
    s.refreshToken = o.value(QLatin1String("refresh_token")).toString();
    // A missing or non-string token_type becomes "bearer"; missing numbers become 0.
    s.tokenType = o.value(QLatin1String("token_type")).toString(QStringLiteral("bearer"));
    s.expiresIn = o.value(QLatin1String("expires_in")).toInteger();
    s.expiresAt = o.value(QLatin1String("expires_at")).toInteger();
    s.user = User(o.value(QLatin1String("user")).toObject());
    return s;
}

}  // namespace

QString User::id() const { return m_json.value(QLatin1String("id")).toString(); }
QString User::email() const { return m_json.value(QLatin1String("email")).toString(); }
std::optional<QDateTime> User::lastSignInAt() const { return timestamp(m_json, "last_sign_in_at"); }
std::optional<QDateTime> User::emailConfirmedAt() const { return timestamp(m_json, "email_confirmed_at"); }

std::optional<Session> Session::fromTokenResponse(const QJsonObject &json)
{
    // Without both tokens as strings and a numeric expires_in, the response is not a session.
    if (!json.value(QLatin1String("access_token")).isString() ||
        !json.value(QLatin1String("refresh_token")).isString() ||
        !json.value(QLatin1String("expires_in")).isDouble())
        return std::nullopt;
    Session s = fromObject(json);
    // With expires_in 3600 and no expires_at, expiresAt becomes now + 3600.
    if (s.expiresAt <= 0)
        s.expiresAt = QDateTime::currentSecsSinceEpoch() + s.expiresIn;
    return s;
}

std::optional<Session> Session::fromStoredJson(const QByteArray &json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject())
        return std::nullopt;
    Session s = fromObject(doc.object());
    // Stored JSON without an access token is not a session.
    if (s.accessToken.isEmpty())
        return std::nullopt;
    if (s.expiresAt <= 0)
        s.expiresAt = jwtExpiry(s.accessToken);
    return s;
}

QJsonObject Session::toJson() const
{
    QJsonObject o;
    o.insert(QLatin1String("access_token"), accessToken);
    o.insert(QLatin1String("token_type"), tokenType);
    o.insert(QLatin1String("expires_in"), expiresIn);
    o.insert(QLatin1String("expires_at"), expiresAt);
    o.insert(QLatin1String("refresh_token"), refreshToken);
    o.insert(QLatin1String("user"), user.json());
    return o;
}

QByteArray Session::serialize() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

bool Session::isExpired(qint64 marginSecs) const
{
    // An expiresAt of 0 counts as expired. With a margin of 60 and expiresAt at now + 30, the
    // session is already treated as expired.
    return expiresAt <= 0 || expiresAt <= QDateTime::currentSecsSinceEpoch() + marginSecs;
}

}  // namespace supabase
