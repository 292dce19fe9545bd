#include "tessaro/localization/tz_localizations.h"

#include <QAction>
#include <QDate>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {
QString qtCancel() { return QCoreApplication::translate("QPlatformTheme", "Cancel"); }

QString firstMenuText(QLineEdit &edit)
{
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    // The text without the shortcut the menu shows after a tab.
    return menu->actions().value(0) ? menu->actions().value(0)->text().section(u'\t', 0, 0) : QString();
}
} // namespace

// Qt's own texts follow the application's language, as the application's own do.
class QtTranslationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Start-up applies the language the application starts with: Polish, which
    // is no change of language.
    void startsInPolish()
    {
        if (TzLanguage::instance().language() != u"pl")
            QSKIP("runs only as the first test of its process");
        QCOMPARE(qtCancel(), QStringLiteral("Cancel"));
        TzLanguage::instance().setLanguage(QStringLiteral("pl"));
        QCOMPARE(qtCancel(), QStringLiteral("Anuluj"));
    }

    // A shown button box and a text field's menu switch with the language, at once;
    // so do the dates of what Qt opens next (a file picker, a date edit).
    void switchesLive_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("undo");
        QTest::addColumn<QString>("date");  // 17 December 2023, "d MMMM" in the default locale
        QTest::newRow("to English") << "pl" << "en" << "Cancel" << "&Undo" << "17 December";
        QTest::newRow("to Polish") << "en" << "pl" << "Anuluj" << "&Cofnij" << "17 grudnia";
        QTest::newRow("Polish again") << "pl" << "pl" << "Anuluj" << "&Cofnij" << "17 grudnia";
        QTest::newRow("English again") << "en" << "en" << "Cancel" << "&Undo" << "17 December";
    }
    void switchesLive()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, cancel);
        QFETCH(QString, undo);
        QFETCH(QString, date);
        TzLanguage::instance().setLanguage(from);
        QDialogButtonBox buttons(QDialogButtonBox::Cancel);
        buttons.show();
        QLineEdit edit;
        TzLanguage::instance().setLanguage(to);
        QCOMPARE(qtCancel(), cancel);
        QTRY_COMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), cancel);
        QCOMPARE(firstMenuText(edit), undo);
        QCOMPARE(QLocale().language(), to == u"pl" ? QLocale::Polish : QLocale::English);
        QCOMPARE(QLocale().toString(QDate(2023, 12, 17), QStringLiteral("d MMMM")), date);
        QDateEdit picked(QDate(2023, 12, 17));
        QCOMPARE(picked.locale(), QLocale());
    }
};

QTEST_MAIN(QtTranslationTest)
#include "qt_translation_test.moc"
