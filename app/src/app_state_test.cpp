/*
 * Qt Test cases for TzAppState's persistence and defaults, run against an INI preferences file in
 * a temporary directory. startRun acts as an application start: it points the store at that file,
 * drops the singleton and waits until the persisted fields are read. writeRaw puts values into the
 * file directly, and init deletes the file so each case starts with nothing stored.
 */
#include "app_state.h"

#include "tessaro/preferences_store.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

class AppStateTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString file() const { return dir.filePath(QStringLiteral("prefs.ini")); }

    // A new run: a fresh instance reading the store file.
    TzAppState &startRun()
    {
        PreferencesStore::setFileForTesting(file());
        TzAppState::resetForTesting();
        auto &s = TzAppState::instance();
        // waitFor blocks until the coroutine completes, so the returned state already holds the
        // stored values.
        QCoro::waitFor(s.initializePersistedState());
        return s;
    }
    void writeRaw(const QString &key, const QVariant &value)
    {
        QSettings raw(file(), QSettings::IniFormat);
        raw.setValue(key, value);
    }

private Q_SLOTS:
    void init() { QFile::remove(file()); }

    void firstRunDefaults()
    {
        auto &s = startRun();
        QCOMPARE(s.theme(), QStringLiteral("system"));
        QCOMPARE(s.lang(), QStringLiteral("pl"));
        QCOMPARE(s.connectionUrlPrefix(), QString());
        QVERIFY(s.viewType == ViewType::card);
        QVERIFY(s.sortField == SortField::alias);
        QVERIFY(s.sortOrder == SortOrder::ASC);
        QCOMPARE(s.listName, QStringLiteral("Wszystkie kontakty"));
        QCOMPARE(s.cardsButtonFillColor, 0u);
        QVERIFY(s.prefs);
        QCOMPARE(toString(s.viewType), QStringLiteral("ViewType.card"));
        QCOMPARE(toString(SortOrder::DESC), QStringLiteral("SortOrder.DESC"));
    }

    void storedValuesAreRead()
    {
        writeRaw(QStringLiteral("tz_theme"), QStringLiteral("dark"));
        // The stored empty prefix and the absent language both leave the same values a fresh run
        // has.
        writeRaw(QStringLiteral("tz_connectionUrlPrefix"), QString());
        auto &s = startRun();
        QCOMPARE(s.theme(), QStringLiteral("dark"));
        QCOMPARE(s.lang(), QStringLiteral("pl"));
        QCOMPARE(s.connectionUrlPrefix(), QString());
    }

    void settersWriteThroughAndSurviveRestart()
    {
        auto &s = startRun();
        s.setLang(QStringLiteral("en"));
        s.setTheme(QStringLiteral("light"));
        s.setConnectionUrlPrefix(QStringLiteral("vorlune:"));
        s.listBookID = 9;
        s.updateDeclined = true;
        // sync writes the store to the file before the next run reads it; listBookID and
        // updateDeclined have no setters, so they come back at their defaults and never reach the
        // file.
        PreferencesStore::instance().sync();
        auto &next = startRun();
        QCOMPARE(next.lang(), QStringLiteral("en"));
        QCOMPARE(next.theme(), QStringLiteral("light"));
        QCOMPARE(next.connectionUrlPrefix(), QStringLiteral("vorlune:"));
        QCOMPARE(next.listBookID, 0);
        QVERIFY(!next.updateDeclined);
        QVERIFY(!QSettings(file(), QSettings::IniFormat).contains(QStringLiteral("listBookID")));
    }

    void oneInstance()
    {
        // Without startRun this case uses whatever instance is current, so it checks only identity
        // and a shared field.
        auto &a = TzAppState::instance();
        a.tagID = 42;
        QCOMPARE(&TzAppState::instance(), &a);
        QCOMPARE(TzAppState::instance().tagID, 42);
    }

    void clearUserScopedState()
    {
        auto &s = startRun();
        s.addToSharedBooks(1);
        s.addToSharedBooks(2);
        s.listGroupID = 5;
        s.listFavourites = true;
        s.listName = QStringLiteral("#tag");
        // Set before clearing to show that a persisted preference is outside the user-scoped
        // state.
        s.setLang(QStringLiteral("en"));
        s.clearUserScopedState();
        QVERIFY(s.sharedBooks.isEmpty());
        QCOMPARE(s.listGroupID, 0);
        QVERIFY(!s.listFavourites);
        QCOMPARE(s.listName, QStringLiteral("Wszystkie kontakty"));
        QCOMPARE(s.lang(), QStringLiteral("en"));  // the device's choices stay
    }
};

QTEST_GUILESS_MAIN(AppStateTest)
#include "app_state_test.moc"
