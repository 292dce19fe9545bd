// The frame of the sign-in screens: narrow windows, the logo, the picture beside
// the form.

#include "app_harness.h"
#include "components/frame/sign_in_frame.h"
#include "create_account_page/create_account_page_widget.h"
#include "login_page/login_page_widget.h"
#include "reset_password_form_page/reset_password_form_page_widget.h"
#include "reset_password_page/reset_password_page_widget.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/widgets/tz_button.h"
#include "tessaro/widgets/tz_text_field.h"
#include "screen_fit.h"
#include "test_support.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;

namespace {

AuthPageFrame *frameOf(QWidget *page) { return page ? page->findChild<AuthPageFrame *>() : nullptr; }

// The mean colour of the picture's box, sampled on a grid.
QColor meanColour(const QImage &image, const QRect &box)
{
    qint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = box.top(); y <= box.bottom(); y += 7)
        for (int x = box.left(); x <= box.right(); x += 7) {
            const QColor c = image.pixelColor(x, y);
            r += c.red();
            g += c.green();
            b += c.blue();
            ++n;
        }
    return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

// The picture as drawn, inside its white box with rounded corners (16 in from the
// edges, a little more to stay off the corners).
QImage drawn(DecorativePhoto *photo) { return photo->grab().toImage(); }
QRect innerBox(const QWidget *photo) { return photo->rect().adjusted(32, 32, -32, -32); }

// Light: the warm red of the light drawing; dark: the dark drawing's slate.
bool looksLike(const QColor &mean, bool dark)
{
    if (dark)
        return mean.lightnessF() < 0.3;
    return mean.red() > 180 && mean.red() > mean.green() + 80;
}

} // namespace

class SignInFrameTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The build's address of the photograph: none in these tests.
        qunsetenv("PHOTO_URL");
        if (!startBackend())
            QSKIP("local backend not configured (run scripts/test.sh)");
    }
    void init() { resetAppState(); }
    void cleanup() { applyTheme(ThemeMode::Light); }
    void cleanupTestCase() { tearDown(); }

    // Every screen of the family, at widths from below a small phone (320: the
    // longest link lines put their link under the text) to a wide window, in both
    // languages: nothing sticks out of the window or out of what holds it,
    // every text fits its label; the column is 370 wide where there is room and
    // narrows with the form part where there is not; the logo is whole, in its
    // proportions, unscaled where the band has room for it.
    void screensFitTheWindow_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("lang");
        const QList<QPair<const char *, QString>> screens = {{"sign in", QStringLiteral("/login")},
                                                             {"create account", QStringLiteral("/register")},
                                                             {"reset", QStringLiteral("/password")},
                                                             {"new password", QStringLiteral("/password/reset")}};
        for (const auto &[name, location] : screens)
            for (int width : {320, 360, 434, 800, 1280})
                for (const QString &lang : {QStringLiteral("en"), QStringLiteral("pl")})
                    QTest::addRow("%s %d %s", name, width, qPrintable(lang)) << location << width << lang;
    }
    void screensFitTheWindow()
    {
        QFETCH(QString, location);
        QFETCH(int, width);
        QFETCH(QString, lang);
        // The sign-in screen applies the stored language when it opens; the others
        // follow a switch.
        TzAppState::instance().setLang(lang);
        AppHarness h(location, QSize(width, 800));
        QWidget *page = h.app->router()->currentPage();
        AuthPageFrame *frame = frameOf(page);
        QVERIFY(frame);
        TzLanguage::instance().setLanguage(lang);
        QCoreApplication::processEvents();
        QTRY_COMPARE(page->window()->width(), width);

        const int formPart = width >= 767 ? width / 2 : width;
        const int column = qMin(370, formPart - 64);
        QTRY_COMPARE(frame->columnWidth(), column);
        for (TzTextField *field : page->findChildren<TzTextField *>())
            QCOMPARE(field->width(), column);
        const auto buttons = page->findChildren<TzButtonWidget *>();
        QVERIFY(!buttons.isEmpty());
        for (TzButtonWidget *button : buttons)
            QCOMPARE(button->size(), QSize(column, 44));
        QTRY_COMPARE(cutOff(page), QStringList());

        LogoBand *band = frame->logoBand();
        const QRectF logo = band->logoRect();
        QCOMPARE(band->width(), formPart);
        QVERIFY2(QRectF(band->rect()).contains(logo), qPrintable(QStringLiteral("logo %1,%2 %3x%4")
                                                                     .arg(logo.x()).arg(logo.y())
                                                                     .arg(logo.width()).arg(logo.height())));
        QCOMPARE(logo.width(), qMin(480.0, qreal(formPart)));
        QVERIFY(qAbs(logo.width() / logo.height() - 480.0 / 128.0) < 0.01);

        // Beside the form on wide windows, the drawn picture (no address is set).
        QCOMPARE(frame->photoShown(), width >= 767);
        QCOMPARE(frame->photo()->content(), DecorativePhoto::Content::Art);
    }

    // The picture at an address wins over the drawing; no address, or one that
    // gives no picture, shows the drawing of the theme, cover-fitted.
    void pictureOfTheAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("photograph");
        const QString storage = BackendEnv::fromEnvironment().url % QStringLiteral("/storage/v1/object/public/avatar/");
        QTest::newRow("none, light") << QString() << false << false;
        QTest::newRow("none, dark") << QString() << true << false;
        QTest::newRow("file") << QStringLiteral("file") << false << true;
        QTest::newRow("file, dark") << QStringLiteral("file") << true << true;
        QTest::newRow("web") << storage % QStringLiteral("img/default.png") << true << true;
        QTest::newRow("no such file") << QStringLiteral("file:///nonexistent/photo.png") << false << false;
        QTest::newRow("no such object") << storage % QStringLiteral("img/no-such-photo.png") << true << false;
        QTest::newRow("not an address") << QStringLiteral("http://[::1") << false << false;
    }
    void pictureOfTheAddress()
    {
        QFETCH(QString, address);
        QFETCH(bool, dark);
        QFETCH(bool, photograph);
        QTemporaryDir dir;
        if (address == u"file") {
            // A picture wider than the box, in two colours: cover shows only the middle one.
            QImage picture(900, 300, QImage::Format_RGB32);
            picture.fill(QColor(0x10, 0x80, 0x30));
            for (int x = 300; x < 600; ++x)
                for (int y = 0; y < 300; ++y)
                    picture.setPixelColor(x, y, QColor(0x20, 0x60, 0xE0));
            const QString path = dir.filePath(QStringLiteral("photo.png"));
            QVERIFY(picture.save(path));
            address = QUrl::fromLocalFile(path).toString();
        }
        applyTheme(dark ? ThemeMode::Dark : ThemeMode::Light);
        DecorativePhoto photo(address);
        photo.resize(300, 600);
        photo.show();
        QTRY_VERIFY_WITH_TIMEOUT(photo.content() != DecorativePhoto::Content::Loading, 10000);
        QCOMPARE(photo.content(), photograph ? DecorativePhoto::Content::Photograph : DecorativePhoto::Content::Art);

        const QImage image = drawn(&photo);
        const QRect box = innerBox(&photo);
        if (!photograph) {
            QVERIFY(photo.artAsset().endsWith(dark ? QStringLiteral("-dark.svg") : QStringLiteral("-light.svg")));
            const QColor mean = meanColour(image, box);
            QVERIFY2(looksLike(mean, dark), qPrintable(mean.name()));
            return;
        }
        // Cover: the box is filled, the photograph's centre at the box's centre,
        // undistorted (its height fills the box, so its middle third is what shows).
        const QImage source = photo.photograph().toImage();
        const QColor shown = image.pixelColor(box.center());
        const QColor centre = source.pixelColor(source.rect().center());
        QVERIFY2(qAbs(shown.red() - centre.red()) + qAbs(shown.green() - centre.green())
                         + qAbs(shown.blue() - centre.blue()) < 24,
                 qPrintable(shown.name() % u' ' % centre.name()));
        if (address.startsWith(u"file")) {
            for (const QPoint &p : {box.topLeft(), box.bottomRight(), box.bottomLeft(), box.topRight()})
                QCOMPARE(image.pixelColor(p), QColor(0x20, 0x60, 0xE0));
        }
    }

    // The screens show the drawing of the theme in use, also after a switch.
    void pictureFollowsTheTheme()
    {
        AppHarness h(QStringLiteral("/login"), QSize(1280, 800));
        AuthPageFrame *frame = frameOf(h.page<LoginPageWidget>());
        QVERIFY(frame);
        DecorativePhoto *photo = frame->photo();
        QTRY_VERIFY(photo->isVisible() && photo->width() > 100);
        QVERIFY(looksLike(meanColour(drawn(photo), innerBox(photo)), false));
        h.app->setThemeMode(ThemeMode::Dark);
        QTRY_VERIFY(photo->artAsset().endsWith(QStringLiteral("-dark.svg")));
        QTRY_VERIFY(looksLike(meanColour(drawn(photo), innerBox(photo)), true));
        h.app->setThemeMode(ThemeMode::Light);
        QTRY_VERIFY(looksLike(meanColour(drawn(photo), innerBox(photo)), false));

        // A resize first stretches the last rendering, then renders it at the new size.
        const QSize before = photo->artSize();
        QCOMPARE(before, photo->size() - QSize(32, 32));
        photo->window()->resize(1000, 700);
        QTRY_COMPARE(photo->size(), QSize(500, 700));
        QTRY_COMPARE(photo->artSize(), QSize(468, 668));
        QVERIFY(looksLike(meanColour(drawn(photo), innerBox(photo)), false));
    }
};

QTEST_MAIN(SignInFrameTest)
#include "sign_in_screens_test.moc"
