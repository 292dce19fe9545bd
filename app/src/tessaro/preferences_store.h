#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

// The application's key-value preferences store. Every local preference of the
// application (its own "tz_" keys, the theme mode, the backend session when no
// credential store is available) goes through this one store, so tests can point
// the whole application at a throwaway file.
class PreferencesStore
{
public:
    // The store of the running application (QSettings in the user's config folder),
    // or the file given by setFileForTesting().
    static PreferencesStore &instance();
    // Points instance() at an INI file; used by tests and the screenshot tool.
    static void setFileForTesting(const QString &path);

    std::optional<QString> getString(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;

    void setString(const QString &key, const QString &value);
    void setBool(const QString &key, bool value);
    void setInt(const QString &key, qint64 value);
    void remove(const QString &key);
    bool contains(const QString &key) const;
    void sync();

private:
    explicit PreferencesStore(std::unique_ptr<QSettings> settings);
    std::unique_ptr<QSettings> m_settings;
};
