/*
 * Implements the application-wide state singleton and the persistence of its three stored
 * preferences. instance creates the object lazily in a function-local holder that resetForTesting
 * empties. initializePersistedState binds the preferences store and reads each stored field
 * separately; the setters keep a value in memory and write it through once the store is bound.
 * clearUserScopedState returns the per-user list and book fields to their defaults.
 */
#include "app_state.h"

#include "tessaro/preferences_store.h"

#include <QDebug>

#include <exception>
#include <functional>
#include <memory>

namespace {
std::unique_ptr<TzAppState> &holder()
{
    static std::unique_ptr<TzAppState> instance;
    return instance;
}

// One unreadable value must not stop the other reads.
void safeInit(const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::exception &e) {
        qWarning() << "ignoring unreadable preference:" << e.what();
    } catch (...) {
        qWarning() << "ignoring unreadable preference";
    }
}

void readText(PreferencesStore *prefs, const char *key, QString &field)
{
    // A missing key leaves the field at its default; only a value that is present replaces it.
    if (const auto v = prefs->getString(QString::fromLatin1(key)))
        field = *v;
}
} // namespace

TzAppState &TzAppState::instance()
{
    auto &h = holder();
    if (!h)
        h.reset(new TzAppState());
    return *h;
}

void TzAppState::resetForTesting() { holder().reset(); }

QCoro::Task<> TzAppState::initializePersistedState()
{
    prefs = &PreferencesStore::instance();
    safeInit([this] { readText(prefs, kThemeKey, m_theme); });
    safeInit([this] { readText(prefs, kLangKey, m_lang); });
    safeInit([this] { readText(prefs, kConnectionUrlPrefixKey, m_connectionUrlPrefix); });
    co_return;
}

void TzAppState::writeText(const char *key, const QString &value)
{
    // Before initializePersistedState there is no store to write to; the value is
    // still kept for the run.
    if (prefs)
        prefs->setString(QString::fromLatin1(key), value);
}

void TzAppState::setConnectionUrlPrefix(const QString &value)
{
    m_connectionUrlPrefix = value;
    writeText(kConnectionUrlPrefixKey, value);
}

void TzAppState::setTheme(const QString &value)
{
    m_theme = value;
    writeText(kThemeKey, value);
}

void TzAppState::setLang(const QString &value)
{
    m_lang = value;
    writeText(kLangKey, value);
}

void TzAppState::clearUserScopedState()
{
    sharedBooks.clear();
    listBookID = 0;
    listGroupID = 0;
    listTagID = 0;
    listFavourites = false;
    // Must match the member initialiser in app_state.h, so a cleared list looks like a fresh
    // run's.
    listName = QStringLiteral("Wszystkie kontakty");
    listShared = false;
    passwordBookID = 0;
}
