/*
 * Wraps one QSettings in a process-wide PreferencesStore whose typed getters return an empty
 * optional, instead of a default, when a key is absent or unreadable. instance() lazily builds the
 * native per-user store on first use. setFileForTesting() replaces whatever store exists with an
 * INI file, so it has to run before callers take a reference from instance().
 */
#include "tessaro/preferences_store.h"

namespace {
std::unique_ptr<PreferencesStore> &storage()
{
    // A function-local static, so the slot exists before first use and is shared by instance() and
    // setFileForTesting().
    static std::unique_ptr<PreferencesStore> store;
    return store;
}
} // namespace

PreferencesStore::PreferencesStore(std::unique_ptr<QSettings> settings)
    : m_settings(std::move(settings))
{
}

PreferencesStore &PreferencesStore::instance()
{
    auto &s = storage();
    if (!s) {
        s.reset(new PreferencesStore(std::make_unique<QSettings>(
            QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vorlune"),
            QStringLiteral("Vorlune"))));
    }
    return *s;
}

void PreferencesStore::setFileForTesting(const QString &path)
{
    storage().reset(new PreferencesStore(std::make_unique<QSettings>(path, QSettings::IniFormat)));
}

std::optional<QString> PreferencesStore::getString(const QString &key) const
{
    const QVariant v = m_settings->value(key);
    // An absent key and a value that cannot become text both read as "no value".
    if (!v.isValid() || !v.canConvert<QString>())
        return std::nullopt;
    return v.toString();
}

std::optional<bool> PreferencesStore::getBool(const QString &key) const
{
    const QVariant v = m_settings->value(key);
    if (!v.isValid())
        return std::nullopt;
    // INI files hand booleans back as text.
    const QString text = v.toString().toLower();
    if (text == u"true" || text == u"1")
        return true;
    if (text == u"false" || text == u"0")
        return false;
    return std::nullopt;
}

std::optional<qint64> PreferencesStore::getInt(const QString &key) const
{
    const QVariant v = m_settings->value(key);
    if (!v.isValid())
        return std::nullopt;
    bool ok = false;
    // "12" gives 12, while text that is not a whole number, such as "abc", gives no value instead
    // of 0.
    const qint64 n = v.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

void PreferencesStore::setString(const QString &key, const QString &value) { m_settings->setValue(key, value); }
void PreferencesStore::setBool(const QString &key, bool value) { m_settings->setValue(key, value); }
void PreferencesStore::setInt(const QString &key, qint64 value) { m_settings->setValue(key, value); }
void PreferencesStore::remove(const QString &key) { m_settings->remove(key); }
bool PreferencesStore::contains(const QString &key) const { return m_settings->contains(key); }
void PreferencesStore::sync() { m_settings->sync(); }
