// The editing and settings screens in a window as narrow as a small phone and as
// wide as a desktop, in both languages: the window keeps the width it was given
// (no screen widens it), the form column narrows with it, and nothing is cut off.
// The edit-book screen is seen on both of its tabs.

#include "app_harness.h"
#include "app_state.h"
#include "backend_rows.h"
#include "book_add_page/book_add_page_widget.h"
#include "book_edit_page/book_edit_page_widget.h"
#include "book_edit_page/book_sharing_tab.h"
#include "components/frame/edit_page_frame.h"
#include "contact_add_page/contact_add_page_widget.h"
#include "contact_edit_page/contact_edit_page_widget.h"
#include "contact_import_page/contact_import_logic.h"
#include "contact_import_page/contact_import_page_widget.h"
#include "screen_fit.h"
#include "settings_page/settings_page_widget.h"
#include "tessaro/ui_host/dialog_service.h"
#include "tessaro/widgets/tz_button.h"
#include "test_support.h"

#include <QApplication>
#include <QMainWindow>
#include <QScrollArea>
#include <QTest>

using namespace testsupport;

namespace {
// The screen has read what it shows (its rows sit where they end up).
bool settledOn(const QString &location, QWidget *page)
{
    if (!page)
        return false;
    if (location == u"/contact/add")
        return static_cast<ContactAddPageWidget *>(page)->isLoaded();
    if (location == u"/contact/edit")
        return static_cast<ContactEditPageWidget *>(page)->isLoaded();
    if (location == u"/contact/import")
        return static_cast<ContactImportPageWidget *>(page)->bookDropDown() != nullptr;
    if (location == u"/book/edit")
        return static_cast<BookEditPageWidget *>(page)->loadState() == BookEditPageWidget::LoadState::Loaded;
    if (location == u"/settings")
        return static_cast<SettingsPageWidget *>(page)->isLoaded();
    return true;
}
}  // namespace

class ScreensFitNarrowTest : public QObject
{
    Q_OBJECT

    qint64 m_book = 0;
    qint64 m_sharedBook = 0;
    qint64 m_contact = 0;

private Q_SLOTS:
    void initTestCase()
    {
        startBackend();
        REQUIRE_BACKEND();
        resetAppState();
        const Account reader = signUp();
        signUp();
        m_book = addBook(QStringLiteral("Biuro rachunkowe – Warszawa"), {{QStringLiteral("default"), true}});
        // The Sharing tab with its rights and one named account listed.
        m_sharedBook = addBook(QStringLiteral("Biuro rachunkowe – Kraków"),
                               {{QStringLiteral("shared"), true},
                                {QStringLiteral("share_user_domain"), QStringLiteral("biuro-rachunkowe.example")}});
        shareWith(m_sharedBook, reader.uid, {{QStringLiteral("contact_add"), true}});
        addGroup(m_book, QStringLiteral("Recepcja"));
        m_contact = addContact(m_book, {}, QStringLiteral("Serwer księgowości"));
        addTag(QStringLiteral("praca"));
    }
    void cleanup()
    {
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
        tearDown();
    }

    void screensFitTheWindow_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("sharingTab");
        const QStringList screens{QStringLiteral("/contact/add"), QStringLiteral("/contact/edit"),
                                  QStringLiteral("/contact/import"), QStringLiteral("/book/add"),
                                  QStringLiteral("/book/edit"), QStringLiteral("/settings")};
        // The narrowest in both languages (Polish texts are the longer ones).
        const QList<QPair<int, QString>> variants{{360, QStringLiteral("en")},
                                                  {360, QStringLiteral("pl")},
                                                  {480, QStringLiteral("pl")},
                                                  {1280, QStringLiteral("en")}};
        for (const QString &location : screens)
            for (const auto &[width, lang] : variants)
                QTest::addRow("%s %d %s", qPrintable(location), width, qPrintable(lang))
                    << location << width << lang << false;
        for (const auto &[width, lang] : variants)
            QTest::addRow("/book/edit Sharing %d %s", width, qPrintable(lang))
                << QStringLiteral("/book/edit") << width << lang << true;
    }
    void screensFitTheWindow()
    {
        QFETCH(QString, location);
        QFETCH(int, width);
        QFETCH(QString, lang);
        QFETCH(bool, sharingTab);
        TzAppState &state = TzAppState::instance();
        state.listBookID = int(m_book);
        state.bookID = int(sharingTab ? m_sharedBook : m_book);
        state.bookEditOpensOnSharing = sharingTab;
        state.contactID = int(m_contact);
        state.setLang(lang);
        TzLanguage::instance().setLanguage(lang);
        AppHarness h(location, QSize(width, 800));
        QWidget *page = h.router()->currentPage();
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(settledOn(location, h.router()->currentPage()), 15000);
        page = h.router()->currentPage();
        if (sharingTab) {
            BookSharingTab *tab = static_cast<BookEditPageWidget *>(page)->sharingTab();
            QTRY_VERIFY_WITH_TIMEOUT(tab->sharesShown(), 15000);
            QTRY_VERIFY(tab->isVisible());
            QCOMPARE(tab->lines().size(), 1);
        }
        QCoreApplication::processEvents();
        QVERIFY2(page->window()->minimumSizeHint().width() <= width,
                 qPrintable(QString::number(page->window()->minimumSizeHint().width())));
        QTRY_COMPARE(page->window()->width(), width);
        auto *frame = page->findChild<EditPageFrame *>();
        QVERIFY(frame);
        // The column, with its margins, in what the scroll bar leaves of the window.
        const int room = frame->scrollArea()->viewport()->width();
        QVERIFY(room > width - 24);
        QTRY_COMPARE(frame->formWidth(), qMin(int(EditPageFrame::kFormWidth), room - 32));
        // The body scrolls up and down; nothing sticks out to a side.
        QTRY_VERIFY2(cutOff(page, true).isEmpty(), qPrintable(cutOff(page, true).join(QStringLiteral(", "))));
    }

    // A question over a window as narrow as a small phone keeps its card inside
    // the window with margins on both sides, its texts wrapped to the card and
    // its buttons on it; from a window with room on, the card is 400 wide.
    void dialogFitsTheWindow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("lang");
        for (int width : {320, 360, 432, 480, 1280})
            for (const QString &lang : {QStringLiteral("en"), QStringLiteral("pl")})
                QTest::addRow("%d %s", width, qPrintable(lang)) << width << lang;
    }
    void dialogFitsTheWindow()
    {
        QFETCH(int, width);
        QFETCH(QString, lang);
        TzLanguage::instance().setLanguage(lang);
        QWidget window;
        window.resize(width, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The longest question of the import, on a connection ID of 19 digits.
        const TzDialogRequest request{contactimport::dialogTitle(),
                                      contactimport::duplicateQuestion(9'223'372'036'854'775'807),
                                      {{tzVariableText(QStringLiteral("No"), QStringLiteral("Nie")), false},
                                       {tzVariableText(QStringLiteral("Yes"), QStringLiteral("Tak")), true}}};
        TzDialog dialog(request, &window);
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTRY_COMPARE(dialog.size(), window.size());
        const QRect card = dialog.cardRect();
        QCOMPARE(card.width(), qMin(400, width - 32));
        QVERIFY2(card.left() >= 16 && card.right() < width - 15,
                 qPrintable(QStringLiteral("%1..%2").arg(card.left()).arg(card.right())));
        QVERIFY(dialog.rect().contains(card));
        for (TzButtonWidget *button : dialog.buttons())
            QVERIFY(QRect(QPoint(0, 0), card.size()).contains(button->geometry()));
        QTRY_COMPARE(cutOff(&dialog), QStringList());
    }
};

QTEST_MAIN(ScreensFitNarrowTest)
#include "screens_fit_narrow_test.moc"
