#include "components/frame/link_line.h"

#include "tessaro/theme/tessaro_theme.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace {
// A window with both kinds of link, shown and active so that they can hold the
// keyboard focus; `spare` takes the focus away from them.
struct LinkWindow
{
    QWidget window;
    QLineEdit *spare = new QLineEdit(&window);
    LinkLine *line = new LinkLine(&window);
    TextLink *text = new TextLink(&window);
    int lineActivations = 0;
    int textActivations = 0;

    LinkWindow()
    {
        auto *column = new QVBoxLayout(&window);
        column->addWidget(spare);
        column->addWidget(line);
        column->addWidget(text);
        line->setTexts(QStringLiteral("Don't have an account? "), QStringLiteral("Sign Up here"));
        line->setTheme(TessaroTheme::of());
        text->setText(QStringLiteral("Privacy policy"));
        text->applyTheme(TessaroTheme::of());
        QObject::connect(line, &LinkLine::linkActivated, line, [this] { ++lineActivations; });
        QObject::connect(text, &TextLink::activated, text, [this] { ++textActivations; });
        window.resize(420, 200);
    }
    bool showActive()
    {
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        return QTest::qWaitForWindowActive(&window);
    }
    // The widget of a link that takes the focus.
    QWidget *focusTarget(bool textLink) const { return textLink ? static_cast<QWidget *>(text) : line->linkLabel(); }
};
}  // namespace

// The links of the sign-in screens and the account and settings pages by
// keyboard: Tab reaches them, Enter and Space follow them, and they draw the
// kit's focus ring.
class LinkLineTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { applyTheme(ThemeMode::Light); }

    void linksFollowTheKeyboard_data()
    {
        QTest::addColumn<bool>("textLink");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("activations");
        QTest::newRow("link line, Enter") << false << int(Qt::Key_Return) << 1;
        QTest::newRow("link line, Space") << false << int(Qt::Key_Space) << 1;
        QTest::newRow("link line, a letter") << false << int(Qt::Key_A) << 0;
        QTest::newRow("text link, Enter") << true << int(Qt::Key_Return) << 1;
        QTest::newRow("text link, keypad Enter") << true << int(Qt::Key_Enter) << 1;
        QTest::newRow("text link, Space") << true << int(Qt::Key_Space) << 1;
    }
    void linksFollowTheKeyboard()
    {
        QFETCH(bool, textLink);
        QFETCH(int, key);
        QFETCH(int, activations);
        LinkWindow w;
        QVERIFY(w.showActive());
        w.spare->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), w.spare);
        // Tab from the field before them: the line's link, then the text link.
        for (int i = 0; i < (textLink ? 2 : 1); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.focusTarget(textLink));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QCOMPARE(textLink ? w.textActivations : w.lineActivations, activations);
        QCOMPARE(textLink ? w.lineActivations : w.textActivations, 0);
    }

    void linksDrawTheFocusRing_data()
    {
        QTest::addColumn<bool>("textLink");
        QTest::addColumn<bool>("dark");
        for (const bool dark : {false, true}) {
            QTest::addRow("link line, %s", dark ? "dark" : "light") << false << dark;
            QTest::addRow("text link, %s", dark ? "dark" : "light") << true << dark;
        }
    }
    void linksDrawTheFocusRing()
    {
        QFETCH(bool, textLink);
        QFETCH(bool, dark);
        applyTheme(dark ? ThemeMode::Dark : ThemeMode::Light);
        LinkWindow w;
        QVERIFY(w.showActive());
        w.window.setAttribute(Qt::WA_KeyboardFocusChange);  // as after a Tab
        QWidget *target = w.focusTarget(textLink);
        w.spare->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), w.spare);
        const QImage unfocused = target->grab().toImage();
        target->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), target);
        const QImage focused = target->grab().toImage();
        QVERIFY(focused != unfocused);
        // The ring runs along the top edge in the theme's primaryText.
        QCOMPARE(focused.pixelColor(focused.width() / 2, 0), TessaroTheme::of().primaryText());
        QVERIFY(unfocused.pixelColor(unfocused.width() / 2, 0) != TessaroTheme::of().primaryText());
    }
};

QTEST_MAIN(LinkLineTest)
#include "link_line_test.moc"
