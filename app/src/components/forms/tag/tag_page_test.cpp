#include "app_state.h"
#include "backend_rows.h"
#include "components/frame/edit_page_frame.h"
#include "tag_add_page/tag_add_page_widget.h"
#include "tag_edit_page/tag_edit_page_widget.h"
#include "screen_driving.h"
#include "screen_pushes.h"
#include "test_support.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/widgets/tz_button.h"

#include <QTest>

using namespace testsupport;

namespace {

QStringList ownTagNames()
{
    QStringList names;
    if (auto rows = QCoro::waitFor(TagTable().queryRows([](PostgrestQuery q) { return q; })))
        for (const TagRow &row : *rows)
            names << row.name();
    names.sort();
    return names;
}

}  // namespace

class TagPageTest : public QObject
{
    Q_OBJECT

    ScreenPushes m_pushed;  // the routes the screens pushed

private Q_SLOTS:
    void initTestCase()
    {
        startBackend();
        REQUIRE_BACKEND();
    }
    void init()
    {
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
        TzAppState::instance().tagID = 0;
        signUp();
        m_pushed.clear();
        clearSnackBars();
    }

    // Add: the field has the focus, an empty name is required, a name the user
    // has is refused, any other is stored as typed and announced.
    void add_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QStringList>("messages");  // required, taken, added
        QTest::newRow("en") << QStringLiteral("en")
                            << QStringList{QStringLiteral("Field is required"),
                                           QStringLiteral("Tag with this name already exists"),
                                           QStringLiteral("Tag has been added")};
        QTest::newRow("pl") << QStringLiteral("pl")
                            << QStringList{QStringLiteral("Pole jest wymagane"),
                                           QStringLiteral("Tag z taką nazwą już istnieje"),
                                           QStringLiteral("Tag został dodany")};
    }

    void add()
    {
        QFETCH(QString, lang);
        QFETCH(QStringList, messages);
        addTag(QStringLiteral("vip"));
        TzLanguage::instance().setLanguage(lang);
        auto page = showScreen<TagAddPageWidget>();
        QVERIFY(page);
        QCOMPARE(page->title(), lang == u"en" ? QStringLiteral("Add tag") : QStringLiteral("Dodaj tag"));
        QCOMPARE(page->headingText(), lang == u"en" ? QStringLiteral("New tag") : QStringLiteral("Nowy tag"));
        QVERIFY(waitUntil([&] { return page->nameField()->lineEdit()->hasFocus(); }));

        QVERIFY(pressAndWait(page->saveButton()));
        QCOMPARE(page->nameField()->errorText(), messages[0]);
        QVERIFY(snackTexts().isEmpty());

        page->nameField()->setText(QStringLiteral("vip"));
        QVERIFY(pressAndWait(page->saveButton()));
        QVERIFY(m_pushed.routes().isEmpty());
        QCOMPARE(snackTexts(), QStringList{messages[1]});
        QCOMPARE(lastSnackBar()->backgroundColor, TessaroTheme::of().error());

        page->nameField()->setText(QStringLiteral("vip "));
        QVERIFY(pressAndWait(page->saveButton()));
        QCOMPARE(m_pushed.routes(), QStringList{QStringLiteral("contactListPage")});
        QCOMPARE(snackTexts(), (QStringList{messages[1], messages[2]}));
        QCOMPARE(lastSnackBar()->backgroundColor, TessaroTheme::of().accent3());
        QCOMPARE(lastSnackBar()->durationMs, 3000);
        QCOMPARE(ownTagNames(), (QStringList{QStringLiteral("vip"), QStringLiteral("vip ")}));
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
    }

    // Edit: the stored name fills the field (caret at its end, no focus) and the
    // heading (cut to 15 characters); an unchanged name writes nothing and
    // leaves as a save does, another tag's name is refused.
    void edit_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("snack");
        QTest::newRow("renamed, 15 characters shown whole")
            << QStringLiteral("fifteen chars!!") << QStringLiteral("fifteen chars!!") << QStringLiteral("renamed")
            << QStringLiteral("Tag name changed");
        QTest::newRow("unchanged, 16 characters cut") << QStringLiteral("sixteen chars!!!")
                                                      << QStringLiteral("sixteen chars!!…")
                                                      << QStringLiteral("sixteen chars!!!")
                                                      << QStringLiteral("Nothing to save: no field was changed.");
        QTest::newRow("another tag's name") << QStringLiteral("mine") << QStringLiteral("mine")
                                            << QStringLiteral("other") << QStringLiteral("Tag with this name already exists");
    }

    void edit()
    {
        QFETCH(QString, stored);
        QFETCH(QString, heading);
        QFETCH(QString, typed);
        QFETCH(QString, snack);
        addTag(QStringLiteral("other"));
        TzAppState::instance().tagID = addTag(stored);
        auto page = showScreen<TagEditPageWidget>();
        QVERIFY(page);
        QCOMPARE(page->title(), QStringLiteral("Edit tag"));
        QCOMPARE(page->headingText(), heading);
        QCOMPARE(page->nameField()->text(), stored);
        QVERIFY(waitUntil([&] { return page->nameField()->lineEdit()->cursorPosition() == stored.size(); }));
        QVERIFY(!page->nameField()->lineEdit()->hasFocus());
        page->nameField()->setText(typed);
        QVERIFY(pressAndWait(page->saveButton()));
        QCOMPARE(snackTexts(), QStringList{snack});
        const bool saved = snack == u"Tag name changed";
        const bool left = saved || typed == stored;
        QCOMPARE(m_pushed.routes(), left ? QStringList{QStringLiteral("contactListPage")} : QStringList{});
        QStringList expected{QStringLiteral("other"), saved ? typed : stored};
        expected.sort();
        QCOMPARE(ownTagNames(), expected);
    }

    // A name typed before the tag is read stays (the heading shows the stored
    // name) and is the one saved.
    void typedBeforeTheTagIsRead()
    {
        TzAppState::instance().tagID = addTag(QStringLiteral("stored"));
        auto page = showScreen<TagEditPageWidget>(false);
        QTest::keyClicks(page->nameField()->lineEdit(), QStringLiteral("typed"));
        QVERIFY(waitUntil([&] { return page->isLoaded(); }));
        QCOMPARE(page->headingText(), QStringLiteral("stored"));
        QCOMPARE(page->nameField()->text(), QStringLiteral("typed"));
        QVERIFY(pressAndWait(page->saveButton()));
        QCOMPARE(ownTagNames(), QStringList{QStringLiteral("typed")});
    }

    // A Save pressed before the tag is read waits for the read and takes the
    // name it brings, rather than failing the empty field's check: the name is
    // the one read, so there is nothing to write.
    void savedWhileTheTagIsRead()
    {
        TzAppState::instance().tagID = addTag(QStringLiteral("stored"));
        auto page = showScreen<TagEditPageWidget>(false);
        QVERIFY(!page->isLoaded());
        QVERIFY(pressAndWait(page->saveButton()));
        QCOMPARE(page->nameField()->errorText(), QString());
        QCOMPARE(snackTexts(), QStringList{QStringLiteral("Nothing to save: no field was changed.")});
        QVERIFY(page->isLoaded());
        QCOMPARE(m_pushed.routes(), QStringList{QStringLiteral("contactListPage")});
        QCOMPARE(ownTagNames(), QStringList{QStringLiteral("stored")});
    }

    // A tag whose id does not fit 32 bits (or a double) is read and renamed as
    // itself.
    void bigTagId_data()
    {
        QTest::addColumn<int>("bits");
        QTest::newRow("past 2^31") << 31;
        QTest::newRow("past 2^53") << 53;
    }

    void bigTagId()
    {
        QFETCH(int, bits);
        const qint64 tag = moveToBigId(QStringLiteral("tag"), addTag(QStringLiteral("far")), bits);
        TzAppState::instance().tagID = tag;
        auto page = showScreen<TagEditPageWidget>();
        QVERIFY(page);
        QCOMPARE(page->nameField()->text(), QStringLiteral("far"));
        page->nameField()->setText(QStringLiteral("renamed"));
        QVERIFY(pressAndWait(page->saveButton()));
        QCOMPARE(sqlValue(QStringLiteral("select name from public.tag where id = %1").arg(tag)), QStringLiteral("renamed"));
    }

    // Enter in the name is Save, on both screens and with either Enter key; a
    // second Enter while the first save runs starts no second one.
    void enterSaves_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<int>("key");
        QTest::newRow("add, Return") << false << int(Qt::Key_Return);
        QTest::newRow("add, keypad Enter") << false << int(Qt::Key_Enter);
        QTest::newRow("edit, Return") << true << int(Qt::Key_Return);
    }

    void enterSaves()
    {
        QFETCH(bool, edit);
        QFETCH(int, key);
        std::unique_ptr<TagPageWidget> page;
        if (edit) {
            TzAppState::instance().tagID = addTag(QStringLiteral("old"));
            page = showScreen<TagEditPageWidget>();
        } else {
            page = showScreen<TagAddPageWidget>();
        }
        QVERIFY(page);
        page->nameField()->setText(QStringLiteral("typed"));
        QLineEdit *field = page->nameField()->lineEdit();
        QTest::keyClick(field, Qt::Key(key));
        QVERIFY(page->saveButton()->isLoading());
        QTest::keyClick(field, Qt::Key(key));
        QVERIFY(waitUntil([&] { return !page->saveButton()->isLoading(); }));
        QCOMPARE(m_pushed.routes(), QStringList{QStringLiteral("contactListPage")});
        QCOMPARE(snackTexts().size(), 1);
        QCOMPARE(ownTagNames(), QStringList{QStringLiteral("typed")});
    }

    // Opened with no tag: the contact list comes back at once. Opened for a tag
    // that is not there: an empty field headed "tag", and a Save is a refusal,
    // never "saved".
    void editWithoutATag()
    {
        TzAppState::instance().tagID = 0;
        {
            TagEditPageWidget page;
            QVERIFY(waitUntil([this] { return !m_pushed.routes().isEmpty(); }));
            QCOMPARE(m_pushed.routes(), QStringList{QStringLiteral("contactListPage")});
        }
        m_pushed.clear();

        TzAppState::instance().tagID = addTag(QStringLiteral("gone")) + 1000000;
        auto page = showScreen<TagEditPageWidget>();
        QVERIFY(page);
        QCOMPARE(page->headingText(), QStringLiteral("tag"));
        QCOMPARE(page->nameField()->text(), QString());
        page->nameField()->setText(QStringLiteral("anything"));
        QVERIFY(pressAndWait(page->saveButton()));
        QVERIFY(m_pushed.routes().isEmpty());
        QCOMPARE(snackTexts(), QStringList{QStringLiteral("Nothing was changed: the item is gone or you may not change it.")});
        QCOMPARE(lastSnackBar()->backgroundColor, TessaroTheme::of().error());
        QCOMPARE(ownTagNames(), QStringList{QStringLiteral("gone")});
    }
};

QTEST_MAIN(TagPageTest)
#include "tag_page_test.moc"
