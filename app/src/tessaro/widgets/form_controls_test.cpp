#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/widgets/avatar_cache.h"
#include "tessaro/widgets/tz_help_icon.h"
#include "tessaro/widgets/tz_network_image.h"
#include "tessaro/widgets/tz_switch.h"
#include "tessaro/widgets/tz_tabs.h"
#include "tessaro/widgets/tz_text_field.h"

#include "manual_clock.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Types text key by key (QTest::keyClicks knows only ASCII).
void typeText(QWidget *target, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &release);
    }
}

TzTextField *digitsField()
{
    auto *field = new TzTextField(u"ID"_s, TzTextFieldStyle{});
    field->setDigitsOnly(true);
    return field;
}
}  // namespace

class FormControlsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { applyTheme(ThemeMode::Light); }

    // ---- Switch ----------------------------------------------------------------

    void switchClicks_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("start");
        QTest::addColumn<bool>("afterClick");
        QTest::addColumn<int>("toggles");
        QTest::newRow("enabled, off") << true << false << true << 1;
        QTest::newRow("enabled, on") << true << true << false << 1;
        QTest::newRow("disabled, off") << false << false << false << 0;
        QTest::newRow("disabled, on") << false << true << true << 0;
    }

    void switchClicks()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, start);
        QFETCH(bool, afterClick);
        QFETCH(int, toggles);
        TzSwitch toggle(u"Default"_s, start);
        toggle.setEnabled(enabled);
        toggle.resize(toggle.sizeHint());
        toggle.show();
        QSignalSpy spy(&toggle, &TzSwitch::toggled);
        QTest::mouseClick(&toggle, Qt::LeftButton, {}, toggle.switchRect().center());
        QCOMPARE(toggle.isChecked(), afterClick);
        QCOMPARE(spy.count(), toggles);
        // A click on the caption toggles as well (the whole row is the control).
        QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(2, toggle.height() / 2));
        QCOMPARE(toggle.isChecked(), start);
        QCOMPARE(spy.count(), 2 * toggles);
    }

    void switchSetByCodeWhileDisabled()
    {
        // The screens set a disabled switch from the stored row: the value follows.
        TzSwitch toggle(u"Default"_s, false);
        toggle.setEnabled(false);
        QSignalSpy spy(&toggle, &TzSwitch::toggled);
        toggle.setChecked(true);
        QVERIFY(toggle.isChecked());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(toggle.caption(), u"Default"_s);
    }

    void switchKeyboard()
    {
        QWidget window;
        auto *toggle = new TzSwitch(u"Active"_s, false, &window);
        window.show();
        toggle->setFocus();
        QTest::keyClick(toggle, Qt::Key_Space);
        QVERIFY(toggle->isChecked());
        toggle->setEnabled(false);
        QTest::keyClick(toggle, Qt::Key_Space);
        QVERIFY(toggle->isChecked());
    }

    // ---- Tabs ------------------------------------------------------------------

    void tabsKeepPagesAlive_data()
    {
        QTest::addColumn<QList<int>>("switches");  // the tabs chosen in turn
        QTest::newRow("away and back") << QList<int>{1, 0};
        QTest::newRow("through all") << QList<int>{1, 2, 0};
        QTest::newRow("same tab twice") << QList<int>{0, 0};
    }

    void tabsKeepPagesAlive()
    {
        QFETCH(QList<int>, switches);
        QWidget window;
        auto *tabs = new TzTabs(&window);
        QList<QLineEdit *> edits;
        for (const QString &label : {u"Main"_s, u"Personal"_s, u"Tags"_s}) {
            auto *page = new QWidget;
            auto *edit = new QLineEdit(page);
            edits << edit;
            tabs->addTab(label, page);
        }
        window.resize(400, 300);
        window.show();
        edits[0]->setText(u"typed on Main"_s);
        edits[0]->setCursorPosition(5);
        QSignalSpy changed(tabs, &TzTabs::currentChanged);
        int expectedChanges = 0;
        int last = 0;
        for (int index : switches) {
            QTest::mouseClick(tabs->tabButton(index), Qt::LeftButton);
            if (index != last)
                ++expectedChanges;
            last = index;
            QCOMPARE(tabs->currentIndex(), index);
            QVERIFY(tabs->page(index)->isVisible());
        }
        QCOMPARE(changed.count(), expectedChanges);
        QCOMPARE(edits[0]->text(), u"typed on Main"_s);
        QCOMPARE(edits[0]->cursorPosition(), 5);
        QCOMPARE(tabs->page(0), edits[0]->parentWidget());
    }

    void tabsLabels()
    {
        TzTabs tabs;
        QCOMPARE(tabs.currentIndex(), -1);
        tabs.addTab(u"Details"_s, new QWidget);
        tabs.addTab(u"Sharing"_s, new QWidget);
        QCOMPARE(tabs.currentIndex(), 0);
        QCOMPARE(tabs.count(), 2);
        QCOMPARE(tabs.tabLabel(1), u"Sharing"_s);
        tabs.setCurrentIndex(5);  // out of range: nothing changes
        QCOMPARE(tabs.currentIndex(), 0);
    }

    // ---- "?" icon --------------------------------------------------------------

    void helpIconTaps_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("taps");
        QTest::addColumn<bool>("shown");
        QTest::newRow("one tap shows") << u"Hidden in shared books"_s << 1 << true;
        QTest::newRow("second tap hides") << u"Hidden in shared books"_s << 2 << false;
        QTest::newRow("markup stays text") << u"<b>bold</b>"_s << 1 << true;
    }

    void helpIconTaps()
    {
        QFETCH(QString, text);
        QFETCH(int, taps);
        QFETCH(bool, shown);
        ManualClock clock;
        QWidget window;
        window.resize(400, 200);
        auto *icon = new TzHelpIcon(text, &window);
        icon->move(20, 20);
        window.show();
        QVERIFY(!icon->isTextShown());
        for (int i = 0; i < taps; ++i)
            QTest::mouseClick(icon, Qt::LeftButton);
        QCOMPARE(icon->isTextShown(), shown);
        QCOMPARE(icon->shownText(), shown ? text : QString());
        if (shown) {
            auto *bubble = window.findChild<QLabel *>(u"helpBubble"_s);
            QVERIFY(bubble);
            QCOMPARE(bubble->textFormat(), Qt::PlainText);
            QVERIFY(bubble->y() >= icon->geometry().bottom());
        }
    }

    void helpIconHidesOnTapElsewhereAndInTime()
    {
        ManualClock clock;
        QWidget window;
        window.resize(400, 200);
        auto *icon = new TzHelpIcon(u"Why"_s, &window);
        auto *other = new QWidget(&window);
        other->setGeometry(200, 100, 50, 50);
        window.show();
        QTest::mouseClick(icon, Qt::LeftButton);
        QVERIFY(icon->isTextShown());
        QTest::mouseClick(other, Qt::LeftButton);
        QVERIFY(!icon->isTextShown());

        QTest::mouseClick(icon, Qt::LeftButton);
        clock.advance(TzHelpIcon::kShownMs - 1);
        QVERIFY(icon->isTextShown());
        clock.advance(1);
        QVERIFY(!icon->isTextShown());
    }

    // ---- Digits filter ---------------------------------------------------------

    // Typed key by key or pasted at once: only the ASCII digits stay, and the
    // caret stands after the digits it followed.
    void digitsFilter_data()
    {
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("expectedCaret");
        QTest::newRow("typed digits") << false << QString() << 0 << u"123"_s << u"123"_s << 3;
        QTest::newRow("typed letters dropped") << false << QString() << 0 << u"1a2b3"_s << u"123"_s << 3;
        QTest::newRow("typed in the middle") << false << u"1234"_s << 2 << u"x9"_s << u"12934"_s << 3;
        QTest::newRow("typed only a letter") << false << u"1234"_s << 2 << u"x"_s << u"1234"_s << 2;
        QTest::newRow("typed space and minus") << false << u"12"_s << 2 << u" -3"_s << u"123"_s << 3;
        // Other scripts' digits are no ASCII digits.
        QTest::newRow("typed arabic-indic digit") << false << u"12"_s << 2 << QString(QChar(0x0663)) << u"12"_s << 2;
        QTest::newRow("typed fullwidth digit") << false << u"12"_s << 0 << QString(QChar(0xFF13)) << u"12"_s << 0;
        QTest::newRow("pasted spaced number") << true << QString() << 0 << u"123 456 789"_s << u"123456789"_s << 9;
        QTest::newRow("pasted into the middle") << true << u"19"_s << 1 << u"a2-3b"_s << u"1239"_s << 3;
        QTest::newRow("pasted no digits") << true << u"19"_s << 1 << u"abc"_s << u"19"_s << 1;
        QTest::newRow("pasted line break") << true << QString() << 0 << u"12\n34"_s << u"1234"_s << 4;
    }

    void digitsFilter()
    {
        QFETCH(bool, paste);
        QFETCH(QString, start);
        QFETCH(int, caret);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QFETCH(int, expectedCaret);
        std::unique_ptr<TzTextField> field(digitsField());
        field->show();
        field->setText(start);
        field->lineEdit()->setCursorPosition(caret);
        if (paste) {
            QApplication::clipboard()->setText(input);
            field->lineEdit()->paste();
        } else {
            typeText(field->lineEdit(), input);
        }
        QCOMPARE(field->text(), expected);
        QCOMPARE(field->lineEdit()->cursorPosition(), expectedCaret);
    }

    void digitsValidatorOnItsOwn_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("pos");
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("outPos");
        QTest::newRow("empty") << QString() << 0 << QString() << 0;
        QTest::newRow("caret after letters") << u"ab12"_s << 2 << u"12"_s << 0;
        QTest::newRow("caret at end") << u"1x2y"_s << 4 << u"12"_s << 2;
    }

    void digitsValidatorOnItsOwn()
    {
        QFETCH(QString, input);
        QFETCH(int, pos);
        QFETCH(QString, output);
        QFETCH(int, outPos);
        TzDigitsOnlyValidator validator;
        QCOMPARE(validator.validate(input, pos), QValidator::Acceptable);
        QCOMPARE(input, output);
        QCOMPARE(pos, outPos);
    }

    void digitsFilterAppliesToTextSetBefore()
    {
        TzTextField field(u"ID"_s, TzTextFieldStyle{});
        field.setText(u"12ab3"_s);
        field.setDigitsOnly(true);
        QCOMPARE(field.text(), u"123"_s);
    }

    // ---- Read-only field -------------------------------------------------------

    void readOnlyField_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("expected");
        QTest::newRow("editable") << false << u"Bookx"_s;
        QTest::newRow("read-only") << true << u"Book"_s;
    }

    void readOnlyField()
    {
        QFETCH(bool, readOnly);
        QFETCH(QString, expected);
        TzTextField field(u"Book"_s, TzTextFieldStyle{});
        field.setText(u"Book"_s);
        field.setReadOnly(readOnly);
        field.show();
        field.lineEdit()->setFocus();
        field.lineEdit()->end(false);
        QTest::keyClicks(field.lineEdit(), u"x"_s);
        QCOMPARE(field.text(), expected);
        QCOMPARE(field.isReadOnly(), readOnly);
        // Its text can still be selected and copied.
        field.lineEdit()->selectAll();
        QCOMPARE(field.lineEdit()->selectedText(), expected);
    }

    // ---- Picture from an address -----------------------------------------------

    void pictureFetchesOnlyWebAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("fetched");
        QTest::newRow("https") << u"https://127.0.0.1:1/a.png"_s << true;
        QTest::newRow("http") << u"http://127.0.0.1:1/a.png"_s << true;
        QTest::newRow("file") << u"file:///etc/passwd"_s << false;
        QTest::newRow("qrc") << u"qrc:/assets/images/splash.png"_s << false;
        QTest::newRow("data") << u"data:image/png;base64,AAAA"_s << false;
        QTest::newRow("no scheme") << u"/tmp/a.png"_s << false;
        QTest::newRow("empty") << QString() << false;
    }

    void pictureFetchesOnlyWebAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, fetched);
        QNetworkAccessManager network;
        AvatarCache::instance().clear();
        AvatarCache::instance().setNetwork(&network);
        TzNetworkImage picture;
        QCOMPARE(picture.size(), QSize(100, 100));
        picture.setAddress(address);
        picture.show();
        QCOMPARE(picture.hasPicture(), false);
        QCOMPARE(AvatarCache::instance().fetchCount(), fetched ? 1 : 0);
        AvatarCache::instance().setNetwork(nullptr);
        AvatarCache::instance().clear();
    }

    void pictureLargerThanAnyAvatarIsNotRead()
    {
        // A host that announces a gigabyte and then waits: the fetch is abandoned
        // at once instead of reading it into memory.
        QTcpServer host;
        QVERIFY(host.listen(QHostAddress::LocalHost));
        bool closedByClient = false;
        connect(&host, &QTcpServer::newConnection, &host, [&] {
            QTcpSocket *s = host.nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, s, [s] {
                s->readAll();
                s->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 1073741824\r\n\r\n\x89PNG");
            });
            connect(s, &QTcpSocket::disconnected, s, [&closedByClient] { closedByClient = true; });
        });
        QNetworkAccessManager network;
        AvatarCache::instance().clear();
        AvatarCache::instance().setNetwork(&network);
        TzNetworkImage picture;
        picture.setAddress(u"http://127.0.0.1:%1/huge.png"_s.arg(host.serverPort()));
        picture.show();
        QTRY_VERIFY_WITH_TIMEOUT(closedByClient, 10'000);
        QVERIFY(!picture.hasPicture());
        AvatarCache::instance().setNetwork(nullptr);
        AvatarCache::instance().clear();
    }

    void pictureShowsArrivedImage()
    {
        AvatarCache::instance().clear();
        const QString address = u"https://example.test/p.png"_s;
        QImage wide(200, 100, QImage::Format_ARGB32);
        wide.fill(Qt::blue);
        AvatarCache::instance().insertImage(address, wide);
        TzNetworkImage picture;
        QSignalSpy taps(&picture, &TzNetworkImage::tapped);
        picture.setAddress(address);
        picture.show();
        QVERIFY(picture.hasPicture());
        const QImage shown = picture.grab().toImage();
        QCOMPARE(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::blue));
        QTest::mouseClick(&picture, Qt::LeftButton);
        QCOMPARE(taps.count(), 1);
        AvatarCache::instance().clear();
    }
};

QTEST_MAIN(FormControlsTest)
#include "form_controls_test.moc"
