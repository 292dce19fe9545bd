// The wide contact list just above the narrow layout (479 pixels): the 350-pixel
// side column keeps its width, the main area takes what is left and never
// overlaps it, and its texts end in "…" instead of running under the column.

#include "app_state.h"
#include "backend/supabase/database/tables/book_list_view.h"
#include "components/forms/book/list_selection.h"
#include "contact_list_page/contact_list_page_widget.h"
#include "contact_list_page/contact_search_field.h"
#include "contact_list_page/side_panel/contact_list_side_panel.h"
#include "contact_list_page/side_panel/side_panel_data.h"
#include "tessaro/localization/tz_localizations.h"

#include "screen_fit.h"

#include <QJsonObject>
#include <QLabel>
#include <QTest>

using namespace testsupport;

namespace {
ContactListSidePanel *panel(bool drawer, QWidget *parent)
{
    auto *data = new SidePanelData(QStringLiteral("uid"), QStringLiteral("ann@corp.example"));
    const BookListViewRow book(QJsonObject{{QStringLiteral("id"), 1},
                                           {QStringLiteral("name"), QStringLiteral("Office")},
                                           {QStringLiteral("default"), true},
                                           {QStringLiteral("has_contacts"), true},
                                           {QStringLiteral("has_groups"), false}});
    QHash<qint64, QList<GroupListViewRow>> groups;
    groups.insert(1, {});
    data->showRows({book}, {}, {}, {TagRow(QJsonObject{{QStringLiteral("id"), 4}, {QStringLiteral("name"), QStringLiteral("urgent")}})},
                   groups);
    return new ContactListSidePanel(drawer, data, parent);
}

QList<ContactListViewRow> rows()
{
    QList<ContactListViewRow> out;
    for (int i = 1; i <= 3; ++i)
        out.append(ContactListViewRow(QJsonObject{{QStringLiteral("id"), i},
                                                  {QStringLiteral("cid"), 100200300 + i},
                                                  {QStringLiteral("alias"), QStringLiteral("Reception desk %1").arg(i)},
                                                  {QStringLiteral("hidden"), false}}));
    return out;
}
}  // namespace

class ContactListLayoutTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
        TzAppState::instance().clearUserScopedState();
    }

    // The heading over the list, from the start in each language and after a
    // live switch to the other: a fixed entry's follows the language (also the
    // one a run or a sign-in starts with, whose stored name is Polish), a book's
    // shows its name as stored, even one that reads like a fixed entry's title.
    void headingFollowsTheLanguage_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");  // after switching to the other language
        const QString allEn = QStringLiteral("All contacts");
        const QString allPl = QStringLiteral("Wszystkie kontakty");
        const QString favEn = QStringLiteral("Favourites contacts");
        const QString favPl = QStringLiteral("Ulubione kontakty");
        for (const QString &lang : {QStringLiteral("en"), QStringLiteral("pl")}) {
            const bool en = lang == u"en";
            const auto row = [&](const char *list, const QString &before, const QString &after) {
                QTest::addRow("%s, %s", qPrintable(lang), list) << lang << QString::fromLatin1(list) << before << after;
            };
            row("start", en ? allEn : allPl, en ? allPl : allEn);
            row("all contacts picked", en ? allEn : allPl, en ? allPl : allEn);
            row("favourites picked", en ? favEn : favPl, en ? favPl : favEn);
            row("book named Wszystkie kontakty", allPl, allPl);
            row("book named All contacts", allEn, allEn);
            row("shared book named Ulubione kontakty", favPl, favPl);
        }
    }
    void headingFollowsTheLanguage()
    {
        QFETCH(QString, lang);
        QFETCH(QString, list);
        QFETCH(QString, before);
        QFETCH(QString, after);
        // As a run or a sign-in starts: the selection of no user yet.
        TzAppState &app = TzAppState::instance();
        app.clearUserScopedState();
        TzLanguage::instance().setLanguage(lang);
        const auto book = [](const QString &name) {
            return BookListViewRow(QJsonObject{{QStringLiteral("id"), 1}, {QStringLiteral("name"), name}});
        };
        if (list == u"all contacts picked")
            applySelection(app, allContactsSelection());
        else if (list == u"favourites picked")
            applySelection(app, favouritesSelection(false));
        else if (list.startsWith(u"book named "))
            applySelection(app, ownBookSelection(book(list.mid(11))));
        else if (list.startsWith(u"shared book named "))
            applySelection(app, sharedBookSelection(SharedBook::fromDomainBook(book(list.mid(18)))));
        const QString stored = app.listName;
        ContactListPageFixture fixture;
        fixture.rows = rows();
        fixture.sidePanel = panel;
        ContactListPageWidget page(std::move(fixture));
        page.resize(1000, 800);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(page.listTitle()->text(), before);
        TzLanguage::instance().setLanguage(lang == u"en" ? QStringLiteral("pl") : QStringLiteral("en"));
        QCOMPARE(page.listTitle()->text(), after);
        // What other code reads stays as the entry wrote it.
        QCOMPARE(app.listName, stored);
    }

    void mainAreaBesideTheColumn_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("lang");
        for (int width : {479, 500, 520, 540, 600, 1280})
            for (const QString &lang : {QStringLiteral("en"), QStringLiteral("pl")})
                QTest::addRow("%d %s", width, qPrintable(lang)) << width << lang;
    }
    void mainAreaBesideTheColumn()
    {
        QFETCH(int, width);
        QFETCH(QString, lang);
        TzLanguage::instance().setLanguage(lang);
        TzAppState::instance().viewType = ViewType::card;
        // A book of a long name.
        TzAppState::instance().listBookID = 1;
        TzAppState::instance().listName = QStringLiteral("Biuro rachunkowe – oddział w Warszawie");
        ContactListPageFixture fixture;
        fixture.rows = rows();
        fixture.sidePanel = panel;
        ContactListPageWidget page(std::move(fixture));
        page.resize(width, 800);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(!page.isNarrow());
        QWidget *column = page.sideColumn();
        QWidget *main = page.findChild<QWidget *>(QStringLiteral("mainArea"));
        QVERIFY(column && main);
        QCOMPARE(page.width(), width);
        QCOMPARE(column->width(), 350);
        const QRect columnBox = inWindow(column);
        const QRect mainBox = inWindow(main);
        QVERIFY2(mainBox.left() > columnBox.right(), qPrintable(QStringLiteral("main area at %1").arg(mainBox.left())));
        QVERIFY(mainBox.right() < width);
        // Nothing of the main area reaches over the column or out of the window.
        for (QWidget *w : main->findChildren<QWidget *>()) {
            if (!w->isVisibleTo(&page) || w->size().isEmpty())
                continue;
            const QRect box = inWindow(w) & visibleArea(w);
            if (box.isEmpty())
                continue;
            QVERIFY2(box.left() > columnBox.right() && box.right() < width,
                     qPrintable(QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName()));
        }
        // The column's own rows are whole and uncovered.
        for (QWidget *w : column->findChildren<QWidget *>())
            if (w->isVisibleTo(&page) && !w->size().isEmpty())
                QVERIFY2(visibleArea(w).contains(inWindow(w)), qPrintable(w->objectName()));
        // The title keeps the whole name and is no wider than the main area.
        QLabel *title = page.listTitle();
        QCOMPARE(title->text(), TzAppState::instance().listName);
        QVERIFY(inWindow(title).right() <= mainBox.right());
        QVERIFY(page.searchField()->width() <= main->width());
        QCOMPARE(page.searchField()->label(), lang == u"pl" ? QStringLiteral("Szukaj kontaktów") : QStringLiteral("Search contacts"));
    }
};

QTEST_MAIN(ContactListLayoutTest)
#include "contact_list_layout_test.moc"
