#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <optional>

namespace supabase {

// Where the auth client keeps the session (and the PKCE verifier) between runs.
// Asynchronous because the operating system's credential store is.
// Implementations must apply writes in the order they were requested.
class SessionStorage
{
public:
    virtual ~SessionStorage() = default;
    virtual QCoro::Task<std::optional<QString>> getItem(const QString &key) = 0;
    virtual QCoro::Task<void> setItem(const QString &key, const QString &value) = 0;
    virtual QCoro::Task<void> removeItem(const QString &key) = 0;
};

// Keeps everything in memory; for tests and for clients that must not persist.
class MemorySessionStorage final : public SessionStorage
{
public:
    QCoro::Task<std::optional<QString>> getItem(const QString &key) override;
    QCoro::Task<void> setItem(const QString &key, const QString &value) override;
    QCoro::Task<void> removeItem(const QString &key) override;

    // Synchronous access for tests.
    std::optional<QString> value(const QString &key) const;
    void setValue(const QString &key, const QString &value) { m_items.insert(key, value); }
    bool contains(const QString &key) const { return m_items.contains(key); }

private:
    QHash<QString, QString> m_items;
};

}  // namespace supabase
