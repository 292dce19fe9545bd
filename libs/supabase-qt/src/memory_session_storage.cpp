/*
 * Keeps session items in the in-memory map m_items, behind coroutine methods that never await
 * anything.
 */
#include "supabase/session_storage.h"

namespace supabase {

QCoro::Task<std::optional<QString>> MemorySessionStorage::getItem(const QString &key)
{
    co_return value(key);
}

QCoro::Task<void> MemorySessionStorage::setItem(const QString &key, const QString &value)
{
    // A key already stored gets the new value in place of the old one.
    m_items.insert(key, value);
    co_return;
}

QCoro::Task<void> MemorySessionStorage::removeItem(const QString &key)
{
    m_items.remove(key);
    co_return;
}

std::optional<QString> MemorySessionStorage::value(const QString &key) const
{
    auto it = m_items.constFind(key);
    // An absent key gives no value, which is distinct from a stored empty text.
    if (it == m_items.constEnd())
        return std::nullopt;
    return *it;
}

}  // namespace supabase
