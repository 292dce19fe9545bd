// Build settings: compiled defaults, overridden by the environment.

#include "backend/build_settings.h"

#include "build_settings_defaults.h"

#include <QTest>

class BuildSettingsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void environmentOverridesDefaults()
    {
        qunsetenv("WEBSITE_URL");
        qputenv("SUPPORT_EMAIL", "help@example.test");
        qputenv("PHOTO_URL", "");
        const BuildSettings s = BuildSettings::read();
        QCOMPARE(s.websiteUrl, QStringLiteral(VORLUNE_DEFAULT_WEBSITE_URL));
        QCOMPARE(s.supportEmail, QStringLiteral("help@example.test"));
        // An empty variable keeps the compiled value.
        QCOMPARE(s.photoUrl, QStringLiteral(VORLUNE_DEFAULT_PHOTO_URL));
    }
};

QTEST_GUILESS_MAIN(BuildSettingsTest)
#include "build_settings_test.moc"
