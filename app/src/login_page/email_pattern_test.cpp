/*
 * Checks the shared e-mail pattern and the rules built on it, all without a window. It covers the
 * pattern's text and validity, which whole inputs count as addresses, the messages each of the
 * three address screens gives, the Polish texts, the password rules of sign-in and account
 * creation, and how the minimum-version gate reads odd answers. English is set before any case
 * runs. The one case that switches to Polish sets English back, because the later cases compare
 * English texts.
 */
#include "components/flow/email_pattern.h"
#include "create_account_page/create_account_page_model.h"
#include "login_page/login_page_model.h"
#include "login_page/min_version_gate.h"
#include "reset_password_page/reset_password_page_model.h"
#include "tessaro/localization/tz_localizations.h"

#include <QTest>

class EmailPatternTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Every expected message below is English unless a case sets another language itself.
    void initTestCase() { TzLanguage::instance().setLanguage(QStringLiteral("en")); }

    void patternIsThePublishedOne()
    {
        const QString text = emailPatternText();
        // The length and both ends pin the pattern text, so a change to its length or to either
        // end fails this case.
        QCOMPARE(text.size(), 478);
        QVERIFY(text.startsWith(QStringLiteral("^(?:[a-zA-Z0-9!#$%&'*+/=?^_`{|}~-]+")));
        QVERIFY(text.endsWith(QStringLiteral("\\x7f])+)\\])$")));
        // The text must also compile as a regular expression, or every check built on it would
        // fail.
        QVERIFY(emailPattern().isValid());
    }

    // Each row pairs a whole input with whether it must be accepted. Blanks and line breaks at
    // either end are refused, so the check neither trims the text nor accepts a match of only part
    // of it.
    void addresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << QStringLiteral("user@example.com") << true;
        QTest::newRow("capitals, plus, dots") << QStringLiteral("John.Q+tag@Example.co.UK") << true;
        QTest::newRow("symbols of the local part") << QStringLiteral("a!#$%&'*/=?^_`{|}~-b@example.com") << true;
        QTest::newRow("two-label domain") << QStringLiteral("a@b.pl") << true;
        QTest::newRow("hyphen inside a label") << QStringLiteral("a@my-host.example") << true;
        QTest::newRow("quoted local part") << QStringLiteral("\"john..doe\"@example.com") << true;
        // Inside quotes, two dots in a row pass but a blank does not.
        QTest::newRow("blank inside quotes") << QStringLiteral("\"john doe\"@example.com") << false;
        QTest::newRow("bracketed IPv4") << QStringLiteral("a@[192.168.0.1]") << true;
        // Each bracketed IPv4 part is held to the range 0 to 255: 255 passes and 256 fails.
        QTest::newRow("IPv4 with 255") << QStringLiteral("a@[255.255.255.255]") << true;
        QTest::newRow("IPv4 above 255") << QStringLiteral("a@[256.1.1.1]") << false;
        // The domain needs at least two labels, so a bare host name is refused.
        QTest::newRow("single-label domain") << QStringLiteral("a@localhost") << false;
        QTest::newRow("two dots in a row") << QStringLiteral("a..b@example.com") << false;
        QTest::newRow("leading dot") << QStringLiteral(".a@example.com") << false;
        QTest::newRow("label starting with hyphen") << QStringLiteral("a@-example.com") << false;
        QTest::newRow("blank inside") << QStringLiteral("a b@example.com") << false;
        QTest::newRow("trailing blank") << QStringLiteral("a@example.com ") << false;
        QTest::newRow("leading blank") << QStringLiteral(" a@example.com") << false;
        QTest::newRow("trailing line break") << QStringLiteral("a@example.com\n") << false;
        QTest::newRow("trailing CR LF") << QStringLiteral("a@example.com\r\n") << false;
        QTest::newRow("two lines") << QStringLiteral("a@example.com\nb@example.com") << false;
        QTest::newRow("line break in front") << QStringLiteral("\na@example.com") << false;
        // Only ASCII characters pass in the local part; one letter outside ASCII fails the whole
        // address.
        QTest::newRow("letter outside ASCII") << QStringLiteral("żaba@example.com") << false;
        QTest::newRow("no at sign") << QStringLiteral("example.com") << false;
        QTest::newRow("two at signs") << QStringLiteral("a@b@example.com") << false;
        // A null string is refused like any other text that is not an address.
        QTest::newRow("empty") << QString() << false;
    }
    void addresses()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        // isEmailAddress must give exactly the row's answer, with no case where a near-miss
        // passes.
        QCOMPARE(isEmailAddress(text), accepted);
    }

    // The three screens that ask for an address share the pattern but not the
    // messages.
    void validatorMessages_data()
    {
        // Each of the last three columns holds one screen's expected message, and an empty string
        // means the text passes.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("create");
        QTest::addColumn<QString>("reset");
        QTest::newRow("empty") << QString() << QStringLiteral("Enter e-mail address")
                               << QStringLiteral("Field is required") << QStringLiteral("Field is required");
        // Sign-in words its invalid message differently from account creation and reset, while
        // those two agree with each other.
        QTest::newRow("no address") << QStringLiteral("a") << QStringLiteral("Incorrect email address")
                                    << QStringLiteral("Invalid e-mail address")
                                    << QStringLiteral("Invalid e-mail address");
        // A trailing line break gets the invalid message on every screen, not the empty-field one
        // and not a pass.
        QTest::newRow("trailing line break")
            << QStringLiteral("a@b.pl\n") << QStringLiteral("Incorrect email address")
            << QStringLiteral("Invalid e-mail address") << QStringLiteral("Invalid e-mail address");
        // A valid address passes on all three screens, so every expected message is empty.
        QTest::newRow("address") << QStringLiteral("a@b.pl") << QString() << QString() << QString();
    }
    void validatorMessages()
    {
        QFETCH(QString, text);
        QFETCH(QString, login);
        QFETCH(QString, create);
        QFETCH(QString, reset);
        // value_or turns a passing nullopt into an empty string, so it can be compared with the
        // empty column.
        QCOMPARE(LoginPageModel::validateLogin(text).value_or(QString()), login);
        QCOMPARE(CreateAccountPageModel::validateEmail(text).value_or(QString()), create);
        QCOMPARE(ResetPasswordPageModel::validateEmail(text).value_or(QString()), reset);
    }

    void polishMessages()
    {
        // After the switch, the static validators and the version texts return Polish, so their
        // texts are looked up at each call.
        TzLanguage::instance().setLanguage(QStringLiteral("pl"));
        QCOMPARE(*LoginPageModel::validateLogin(QString()), QStringLiteral("Podaj adres e-mail"));
        QCOMPARE(*LoginPageModel::validateLogin(QStringLiteral("x")), QStringLiteral("Błędny adres e-mail"));
        QCOMPARE(*LoginPageModel::validatePassword(QString()), QStringLiteral("Pole jest wymagane"));
        QCOMPARE(versionTooLowText(), QStringLiteral("Wersja aplikacji jest zbyt niska. Proszę pobrać aktualną wersję."));
        QCOMPARE(versionUnknownText(), QStringLiteral("Nie udało się sprawdzić wersji aplikacji. Logowanie nie jest "
                                                      "możliwe, dopóki nie da się jej sprawdzić."));
        // English is set back before the English version texts are checked, which also keeps the
        // later cases in English.
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
        QCOMPARE(versionTooLowText(), QStringLiteral("The app version is too low. Please download the latest version."));
        QCOMPARE(versionUnknownText(),
                 QStringLiteral("The app version could not be checked. Signing in is not possible until it can be."));
    }

    // Sign-in takes any non-empty password, even a single character, unlike account creation.
    void signInPasswordHasNoMinimum()
    {
        QCOMPARE(*LoginPageModel::validatePassword(QString()), QStringLiteral("Field is required"));
        QVERIFY(!LoginPageModel::validatePassword(QStringLiteral("x")));
    }

    // Account creation requires six characters; the password and its confirmation follow the same
    // rule.
    void createAccountPasswords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QString() << QStringLiteral("Field is required");
        // Five characters get the minimum-length message, while six pass.
        QTest::newRow("5") << QStringLiteral("12345") << QStringLiteral("Minimum password length is 6 characters");
        QTest::newRow("6") << QStringLiteral("123456") << QString();
        // Counted in UTF-16 code units: one emoji is two.
        QTest::newRow("2 emoji + 2") << QStringLiteral("\U0001F600\U0001F600ab") << QString();
    }
    void createAccountPasswords()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        QCOMPARE(CreateAccountPageModel::validatePassword(text).value_or(QString()), message);
        // The confirmation is checked on its own text against the length rule here, not compared
        // with the password.
        QCOMPARE(CreateAccountPageModel::validatePasswordConfirm(text).value_or(QString()), message);
    }

    // The gate on answers the backend cannot give on demand: no row, no number,
    // no answer at all.
    void gateOnOddAnswers()
    {
        using Rows = supabase::Result<QList<SettingsRow>>;
        // Builds a settings row named MIN_VERSION whose integer column holds v, which may be null.
        auto row = [](QJsonValue v) {
            return SettingsRow(QJsonObject{{QStringLiteral("name"), QStringLiteral("MIN_VERSION")}, {QStringLiteral("integer"), v}});
        };
        // An empty answer, a null number and a decode error all count as Unknown; only the network
        // error counts as QueryFailed.
        QCOMPARE(minVersionGate(Rows(QList<SettingsRow>{})), VersionGate::Unknown);
        QCOMPARE(minVersionGate(Rows(QList<SettingsRow>{row(QJsonValue::Null)})), VersionGate::Unknown);
        QCOMPARE(minVersionGate(Rows(supabase::Error::decode(QStringLiteral("null in integer")))), VersionGate::Unknown);
        QCOMPARE(minVersionGate(Rows(supabase::Error::network(QStringLiteral("refused")))), VersionGate::QueryFailed);
        // Minimums of 4 and 5 let this build in and 6 does not, so a minimum above 5 is refused.
        QCOMPARE(minVersionGate(Rows(QList<SettingsRow>{row(4)})), VersionGate::Allowed);
        QCOMPARE(minVersionGate(Rows(QList<SettingsRow>{row(5)})), VersionGate::Allowed);
        QCOMPARE(minVersionGate(Rows(QList<SettingsRow>{row(6)})), VersionGate::TooLow);
    }
};

// QTEST_MAIN supplies main, which runs the private slots in declaration order; that order is what
// the language handling above relies on.
QTEST_MAIN(EmailPatternTest)
#include "email_pattern_test.moc"
