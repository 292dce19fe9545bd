#include "tessaro/localization/tz_localizations.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLineEdit>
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

    // A shown button box and a text field's menu switch with the language, at once.
    void switchesLive_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("undo");
        QTest::newRow("to English") << "pl" << "en" << "Cancel" << "&Undo";
        QTest::newRow("to Polish") << "en" << "pl" << "Anuluj" << "&Cofnij";
        QTest::newRow("Polish again") << "pl" << "pl" << "Anuluj" << "&Cofnij";
        QTest::newRow("English again") << "en" << "en" << "Cancel" << "&Undo";
    }
    void switchesLive()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, cancel);
        QFETCH(QString, undo);
        TzLanguage::instance().setLanguage(from);
        QDialogButtonBox buttons(QDialogButtonBox::Cancel);
        buttons.show();
        QLineEdit edit;
        TzLanguage::instance().setLanguage(to);
        QCOMPARE(qtCancel(), cancel);
        QTRY_COMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), cancel);
        QCOMPARE(firstMenuText(edit), undo);
    }
};

QTEST_MAIN(QtTranslationTest)
#include "qt_translation_test.moc"
