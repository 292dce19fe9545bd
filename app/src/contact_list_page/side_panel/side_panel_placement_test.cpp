#include "backend_rows.h"
#include "components/flow/screen_navigation.h"
#include "contact_list_page/contact_list_page_widget.h"
#include "contact_list_page/side_panel/contact_list_side_panel.h"
#include "tessaro/widgets/tessaro_icon_button.h"
#include "test_support.h"

#include <QApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

using namespace testsupport;

namespace {
QList<ContactListSidePanel *> panels(QWidget *page, bool drawer)
{
    QList<ContactListSidePanel *> out;
    for (auto *p : page->findChildren<ContactListSidePanel *>())
        if (p->isDrawerForm() == drawer)
            out << p;
    return out;
}

// The page's form at its current width, with the panel where that form puts it.
void checkForm(ContactListPageWidget &page, bool column)
{
    QCOMPARE(page.isNarrow(), !column);
    QCOMPARE(page.sideColumn()->isVisible(), column);
    QCOMPARE(page.menuButton()->isVisible(), !column);
    const auto wide = panels(&page, false);
    if (column) {
        QCOMPARE(wide.size(), 1);
        QVERIFY(wide.first()->isVisible());
        QCOMPARE(page.sideColumn()->width(), 350);
        QVERIFY(waitUntil([&] { return wide.first()->data()->isIdle(); }));
        return;
    }
    for (auto *p : wide)
        QVERIFY(!p->isVisible());
    page.openDrawer();
    QVERIFY(page.isDrawerOpen());
    const auto drawer = panels(&page, true);
    QCOMPARE(drawer.size(), 1);
    QVERIFY(drawer.first()->isVisible());
    QVERIFY(drawer.first()->findChild<QWidget *>(QStringLiteral("drawerHeader")));
    QVERIFY(waitUntil([&] { return drawer.first()->data()->isIdle(); }));
    page.closeDrawer();
}

// The page's panel of that form, shown, with its lists in.
ContactListSidePanel *shownPanel(ContactListPageWidget &page, bool drawer)
{
    if (drawer)
        page.openDrawer();
    if (!waitUntil([&] { return !panels(&page, drawer).isEmpty(); }))
        return nullptr;
    ContactListSidePanel *panel = panels(&page, drawer).first();
    if (!waitUntil([&] { return panel->data()->isIdle(); }))
        return nullptr;
    // The last answers' lines are laid out through posted layout requests, each
    // box's posting its parent's: their last round is sent before the panel is
    // looked at.
    for (int depth = 0; depth < 10; ++depth)
        QCoreApplication::sendPostedEvents();
    return panel;
}

QScrollArea *scrollOf(ContactListSidePanel *panel)
{
    return panel->findChild<QScrollArea *>(QStringLiteral("sidePanelScroll"));
}

// How far below the top of the panel's view the tag's line is.
std::optional<int> tagOffset(ContactListSidePanel *panel, qint64 tag)
{
    QWidget *viewport = scrollOf(panel)->viewport();
    for (QWidget *line : panel->findChildren<QWidget *>(QStringLiteral("tag_%1").arg(tag)))
        if (line->isVisibleTo(viewport))
            return line->mapTo(viewport, QPoint(0, 0)).y();
    return std::nullopt;
}
}  // namespace

// Where the page puts the panel: a column of 350 pixels from 479 pixels of width,
// only the drawer below. The page sits in a stacked view, as the router shows it.
class SidePanelPlacementTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!startBackend())
            QSKIP("The local backend is not running (start the tests with scripts/test.sh).");
        signUp();
        addBook(QStringLiteral("placed"));
    }

    void columnOrDrawer_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("column");
        QTest::newRow("478: drawer only") << 478 << false;
        QTest::newRow("479: column") << 479 << true;
    }

    void columnOrDrawer()
    {
        QFETCH(int, width);
        QFETCH(bool, column);
        QStackedWidget view;
        view.resize(width, 700);
        auto *page = new ContactListPageWidget;
        view.addWidget(page);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(page->width(), width);
        checkForm(*page, column);
    }

    // A window made narrower than 479 pixels takes the drawer form.
    void narrowingTheWindow()
    {
        QStackedWidget view;
        view.resize(1000, 700);
        auto *page = new ContactListPageWidget;
        view.addWidget(page);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        checkForm(*page, true);
        view.resize(478, 700);
        QCoreApplication::processEvents();
        QCOMPARE(view.width(), 478);
        checkForm(*page, false);
    }

    // The open drawer of a narrow window closes when the window is widened to
    // the column form, and when Escape is pressed (also with the keyboard in
    // the panel).
    void drawerCloses_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("widened to 479") << QStringLiteral("479");
        QTest::newRow("widened to 1000") << QStringLiteral("1000");
        QTest::newRow("Escape") << QStringLiteral("escape");
        QTest::newRow("Escape in the panel") << QStringLiteral("escape in panel");
    }
    void drawerCloses()
    {
        QFETCH(QString, how);
        QStackedWidget view;
        view.resize(360, 700);
        auto *page = new ContactListPageWidget;
        view.addWidget(page);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(page->isNarrow());
        page->menuButton()->click();
        QVERIFY(waitUntil([&] { return page->isDrawerOpen(); }));
        if (how.startsWith(u"escape")) {
            QWidget *keyboard = QApplication::focusWidget();
            if (how.endsWith(u"panel")) {
                auto *panel = panels(page, true).value(0);
                QVERIFY(panel);
                panel->setFocusPolicy(Qt::StrongFocus);
                panel->setFocus();
                keyboard = panel;
            }
            QVERIFY(keyboard);
            QTest::keyClick(keyboard, Qt::Key_Escape);
            QVERIFY(!page->isDrawerOpen());
            QVERIFY(page->isNarrow());
            return;
        }
        view.resize(how.toInt(), 700);
        QCoreApplication::processEvents();
        QVERIFY(!page->isNarrow());
        QVERIFY(!page->isDrawerOpen());
        checkForm(*page, true);
    }

    // A tag chosen low in the panel stays where it was in the panel of the new
    // list the choice opens, and of every list a save opens after it (where the
    // user left the panel); lists read again keep the panel where it was.
    void panelKeepsItsPlace_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("drawer");
        QTest::addColumn<bool>("choice");
        QTest::addColumn<int>("saves");      // lists opened again after the choice, as a save does
        QTest::addColumn<bool>("scrolled");  // the user moves the panel before the first save
        QTest::newRow("column, a choice") << 1000 << false << true << 0 << false;
        QTest::newRow("column, a choice, two saves") << 1000 << false << true << 2 << false;
        QTest::newRow("column, a choice, scrolled, a save") << 1000 << false << true << 1 << true;
        QTest::newRow("column, read again") << 1000 << false << false << 0 << false;
        QTest::newRow("drawer, a choice") << 360 << true << true << 0 << false;
        QTest::newRow("drawer, a choice, two saves") << 360 << true << true << 2 << false;
        QTest::newRow("drawer, a choice, scrolled, a save") << 360 << true << true << 1 << true;
        QTest::newRow("drawer, read again") << 360 << true << false << 0 << false;
    }
    void panelKeepsItsPlace()
    {
        QFETCH(int, width);
        QFETCH(bool, drawer);
        QFETCH(bool, choice);
        QFETCH(int, saves);
        QFETCH(bool, scrolled);
        signUp();
        QList<qint64> tags;
        for (int i = 1; i <= 30; ++i)
            tags << addTag(QStringLiteral("tag %1").arg(i, 2, 10, QLatin1Char('0')));
        const qint64 tag = tags[27];
        QStackedWidget view;
        view.resize(width, 700);
        // As the router does: the choice's list, and each save's, a new page on top.
        QPointer<ContactListPageWidget> opened;
        setScreenPusherForTesting([&](const QString &route) {
            if (route != u"contactListPage")
                return;
            opened = new ContactListPageWidget;
            view.addWidget(opened);
            view.setCurrentWidget(opened);
        });
        const auto restorePusher = qScopeGuard([] { setScreenPusherForTesting({}); });
        auto *first = new ContactListPageWidget;
        view.addWidget(first);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        ContactListSidePanel *panel = shownPanel(*first, drawer);
        QVERIFY(panel);
        QScrollBar *bar = scrollOf(panel)->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        std::optional<int> before = tagOffset(panel, tag);
        QVERIFY(before && *before > 0 && *before < scrollOf(panel)->viewport()->height() - 36);

        if (choice) {
            QWidget *line = panel->findChild<QWidget *>(QStringLiteral("tag_%1").arg(tag));
            QTest::mouseClick(line, Qt::LeftButton, {}, line->rect().center());
            QVERIFY(opened);
            panel = shownPanel(*opened, drawer);
            QVERIFY(panel);
        } else {
            panel->readAgain();
            QVERIFY(waitUntil([&] { return panel->data()->isIdle(); }));
        }
        QTRY_COMPARE(tagOffset(panel, tag).value_or(-1), *before);

        for (int save = 0; save < saves; ++save) {
            if (scrolled && save == 0) {
                const int chosenAt = *before;
                scrollOf(panel)->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
                before = tagOffset(panel, tag);
                QVERIFY(before && *before > chosenAt);
            }
            const QPointer<ContactListPageWidget> shown = opened;
            pushScreen(QStringLiteral("contactListPage"));
            QVERIFY(opened && opened != shown);
            panel = shownPanel(*opened, drawer);
            QVERIFY(panel);
            QTRY_COMPARE(tagOffset(panel, tag).value_or(-1), *before);
        }
    }
};

QTEST_MAIN(SidePanelPlacementTest)
#include "side_panel_placement_test.moc"
