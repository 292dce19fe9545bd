/*
 * Runs the tag screens' save and load against a live backend with two signed-up accounts: the
 * test's own user and another one that owns a tag. Data-driven cases cover the per-user uniqueness
 * of names, a screen closed during the name check, the page-level Save flow, a name taken by a
 * concurrent insert, renames that match no row, and the row loads. Each row gives its names a
 * random suffix, so rows never collide with one another or with earlier runs.
 */
#include "held_transaction.h"
#include "components/forms/tag/tag_page_model.h"
#include "components/forms/tag/tag_screens.h"
#include "backend_rows.h"
#include "row_load_cases.h"
#include "test_support.h"
#include "tessaro/localization/tz_localizations.h"

#include <QTest>

using namespace testsupport;
using namespace tag_screens;

Q_DECLARE_METATYPE(TagScreenKind)
Q_DECLARE_METATYPE(TagSaveEnd)
Q_DECLARE_METATYPE(TagPageSaveEnd)

namespace {

// The screen the saves run for, open for the whole test.
PageGuard openScreen()
{
    // Static, so the guard's object outlives every save, and saves run through it never end as
    // Gone.
    static QObject screen;
    return PageGuard(&screen);
}

// The signed-in user's tags of exactly that name.
qsizetype tagsNamed(const QString &name) { return rowsWhere<TagTable>(QStringLiteral("name"), name).size(); }

}  // namespace

class TagScreensTest : public QObject
{
    Q_OBJECT

private:
    Account m_other;
    qint64 m_otherTag = 0;
    QString m_otherName;
    Account m_me;

private Q_SLOTS:
    void initTestCase()
    {
        startBackend();
        REQUIRE_BACKEND_SQL();
        const QString domain = uniqueDomain();
        // The other account signs up first and adds its tag before the second sign-up, so that tag
        // belongs to m_other while the rest of the run works as m_me.
        m_other = signUp(domain);
        m_otherName = QStringLiteral("theirs ") + randomToken();
        m_otherTag = addTag(m_otherName);
        m_me = signUp(domain);
        // Fixes the language of the localized texts for the whole run.
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
    }

    // Add and rename: the uniqueness rule among the user's own tags and what
    // ends up stored. "taken" is a tag the user already has; the edited tag is
    // called "edited" before the save.
    void save_data()
    {
        QTest::addColumn<TagScreenKind>("kind");
        QTest::addColumn<QString>("taken");
        QTest::addColumn<QString>("name");
        QTest::addColumn<TagSaveEnd>("expected");
        const auto add = TagScreenKind::Add;
        const auto edit = TagScreenKind::Edit;
        const QString work = QStringLiteral("Work");
        QTest::newRow("add: new name") << add << QString() << work << TagSaveEnd::Saved;
        QTest::newRow("add: name taken") << add << work << work << TagSaveEnd::NameTaken;
        // The backend's equality counts case and blanks, so these names differ from "Work" and are
        // saved.
        QTest::newRow("add: other letter case") << add << work << QStringLiteral("work") << TagSaveEnd::Saved;
        QTest::newRow("add: trailing blank") << add << work << QStringLiteral("Work ") << TagSaveEnd::Saved;
        QTest::newRow("add: blanks only") << add << QString() << QStringLiteral("  ") << TagSaveEnd::Saved;
        QTest::newRow("add: name of another account's tag") << add << QString() << QStringLiteral("@other")
                                                            << TagSaveEnd::Saved;
        // Without a storedName the draft writes even an unchanged name, so this row expects Saved,
        // not Unchanged.
        QTest::newRow("edit: name unchanged") << edit << QString() << QStringLiteral("edited") << TagSaveEnd::Saved;
        QTest::newRow("edit: renamed") << edit << QString() << QStringLiteral("renamed") << TagSaveEnd::Saved;
        QTest::newRow("edit: renamed to a taken name") << edit << work << work << TagSaveEnd::NameTaken;
        QTest::newRow("edit: renamed to other letter case") << edit << work << QStringLiteral("WORK")
                                                            << TagSaveEnd::Saved;
        QTest::newRow("edit: trailing blank") << edit << work << QStringLiteral("Work ") << TagSaveEnd::Saved;
    }

    void save()
    {
        QFETCH(TagScreenKind, kind);
        QFETCH(QString, taken);
        QFETCH(QString, name);
        QFETCH(TagSaveEnd, expected);
        // Each row's names are its own: tags are unique per user, not per book.
        const QString suffix = QStringLiteral(" ") + randomToken();
        // The suffix goes before trailing blanks: "Work " becomes "Work <suffix> ".
        auto own = [&](const QString &n) -> QString { return n.trimmed() + suffix + n.mid(n.trimmed().size()); };
        if (!taken.isEmpty())
            addTag(own(taken));
        // A name of blanks only is typed as it stands (no other row uses one).
        const QString written = name == QStringLiteral("@other") ? m_otherName
                                : name.trimmed().isEmpty()       ? name
                                                                 : own(name);
        // Counted before the save, so a refused case can show that no row of that name was added.
        const qsizetype before = tagsNamed(written);

        // Add drafts keep tagId 0; edit drafts get a freshly added tag to rename, which the
        // namesake check leaves out.
        TagDraft draft{kind, 0, m_me.uid, written};
        if (kind == TagScreenKind::Edit)
            draft.tagId = addTag(own(QStringLiteral("edited")));
        const TagSave result = QCoro::waitFor(saveTag(openScreen(), draft));
        QCOMPARE(result.end, expected);
        // Every expected end in this table is Saved or NameTaken, so no error may be carried.
        QVERIFY(!result.error);
        if (expected == TagSaveEnd::Saved) {
            QVERIFY(result.row);
            const auto stored = rowById<TagTable>(result.row->id());
            QVERIFY(stored);
            QCOMPARE(stored->name(), written);
            QCOMPARE(stored->data().value(QStringLiteral("user_id")).toString(), m_me.uid);
            if (kind == TagScreenKind::Edit)
                QCOMPARE(stored->id(), draft.tagId);
        } else {
            QVERIFY(!result.row);
            // A refusal must leave the count as it was and, for an edit, leave the tag with its
            // first name.
            QCOMPARE(tagsNamed(written), before);
            if (kind == TagScreenKind::Edit)
                QCOMPARE(rowById<TagTable>(draft.tagId)->name(), own(QStringLiteral("edited")));
        }
    }

    // The screen closed while the save checks the name: nothing is written.
    void closedDuringTheNameCheck_data()
    {
        QTest::addColumn<TagScreenKind>("kind");
        QTest::newRow("add") << TagScreenKind::Add;
        QTest::newRow("edit") << TagScreenKind::Edit;
    }

    void closedDuringTheNameCheck()
    {
        QFETCH(TagScreenKind, kind);
        const QString name = QStringLiteral("left ") + randomToken();
        TagDraft draft{kind, 0, m_me.uid, name};
        const QString before = QStringLiteral("before ") + randomToken();
        if (kind == TagScreenKind::Edit)
            draft.tagId = addTag(before);
        // The screen is a heap object so it can be destroyed while the save still waits on its
        // name query; the save must not be ready at once, or the close would come too late.
        auto screen = std::make_unique<QObject>();
        QCoro::Task<TagSave> saving = saveTag(PageGuard(screen.get()), draft);
        QVERIFY(!saving.isReady());
        screen.reset();
        QVERIFY(waitUntil([&] { return saving.isReady(); }));
        QCOMPARE(QCoro::waitFor(std::move(saving)).end, TagSaveEnd::Gone);
        QCOMPARE(tagsNamed(name), 0);
        if (kind == TagScreenKind::Edit)
            QCOMPARE(rowById<TagTable>(draft.tagId)->name(), before);
    }

    // The screen's Save flow, run without a window: an invalid form, or a
    // screen closed during the name check, writes nothing.
    void pageSave_data()
    {
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<TagPageSaveEnd>("expected");
        QTest::newRow("valid") << true << false << TagPageSaveEnd::Saved;
        QTest::newRow("invalid form") << false << false << TagPageSaveEnd::Invalid;
        QTest::newRow("closed during the name check") << true << true << TagPageSaveEnd::Gone;
    }

    void pageSave()
    {
        QFETCH(bool, valid);
        QFETCH(bool, closed);
        QFETCH(TagPageSaveEnd, expected);
        const QString name = QStringLiteral("page ") + randomToken();
        auto screen = std::make_unique<QObject>();
        // runTagSave takes the form's validity together with the draft; the table expects an
        // invalid form to end Invalid and a close during the check to end Gone, both with no row
        // written.
        QCoro::Task<TagPageSave> saving =
            runTagSave(PageGuard(screen.get()), TagSaveRequest{valid, TagDraft{TagScreenKind::Add, 0, m_me.uid, name}});
        if (closed) {
            QVERIFY(!saving.isReady());
            screen.reset();
        }
        const TagPageSave ended = QCoro::waitFor(std::move(saving));
        QCOMPARE(ended.end, expected);
        QVERIFY(!ended.error);
        QCOMPARE(tagsNamed(name), expected == TagPageSaveEnd::Saved ? 1 : 0);
    }

    // Two saves past the screen's check at once: only the backend's unique key
    // catches the name, and that must read as "name taken".
    void nameTakenByARace_data()
    {
        QTest::addColumn<TagScreenKind>("kind");
        QTest::newRow("add") << TagScreenKind::Add;
        QTest::newRow("edit") << TagScreenKind::Edit;
    }

    void nameTakenByARace()
    {
        QFETCH(TagScreenKind, kind);
        const QString name = QStringLiteral("race ") + randomToken();
        TagDraft draft{kind, 0, m_me.uid, name};
        const QString before = QStringLiteral("before ") + randomToken();
        if (kind == TagScreenKind::Edit)
            draft.tagId = addTag(before);
        // Another session inserts the same name for the same user and keeps its transaction open;
        // the save's namesake check does not see that uncommitted row, so the save gets past the
        // check to its write.
        HeldTransaction other;
        QVERIFY(other.begin(
            QStringLiteral("insert into public.tag (user_id, name) values ('%1', '%2')").arg(m_me.uid, name)));
        auto save = saveTag(openScreen(), draft);
        // The commit comes only after waitUntilBlocking succeeds; the save must then end NameTaken
        // with a single row of that name, the committed one, and an edited tag must keep its old
        // name.
        QVERIFY(other.waitUntilBlocking());
        QVERIFY(other.commit());
        const TagSave result = QCoro::waitFor(std::move(save));
        QCOMPARE(result.end, TagSaveEnd::NameTaken);
        QCOMPARE(tagsNamed(name), 1);
        if (kind == TagScreenKind::Edit)
            QCOMPARE(rowById<TagTable>(draft.tagId)->name(), before);
    }

    // A rename that changed no row is a refusal, never "saved".
    void renameOfNoRow_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("id 0") << 0;
        QTest::newRow("id that matches nothing") << 1;
        QTest::newRow("tag of another account") << 2;
    }

    void renameOfNoRow()
    {
        QFETCH(int, which);
        // The ids per row are 0, an id one million past a freshly added tag, and the other
        // account's tag.
        const qint64 ids[] = {0, addTag(QStringLiteral("gone ") + randomToken()) + 1000000, m_otherTag};
        const QString name = QStringLiteral("nothing ") + randomToken();
        const TagSave result = QCoro::waitFor(saveTag(openScreen(), TagDraft{TagScreenKind::Edit, ids[which], m_me.uid, name}));
        QCOMPARE(result.end, TagSaveEnd::NotChanged);
        QCOMPARE(tagsNamed(name), 0);
        // The other account's tag is read as that account, then the run signs back in so later
        // tests act as m_me again.
        signIn(m_other);
        QCOMPARE(rowById<TagTable>(m_otherTag)->name(), m_otherName);
        signIn(m_me);
    }

    void load_data() { rowLoadCases(); }

    void load()
    {
        QFETCH(int, which);
        QFETCH(TagLoadEnd, expected);
        const QString name = QStringLiteral("loaded ") + randomToken();
        const qint64 own = addTag(name);
        // rowLoadCases supplies which and the expected end; which indexes id 0, the user's own new
        // tag, an id one million past it, and the other account's tag.
        const qint64 ids[] = {0, own, own + 1000000, m_otherTag};
        const TagLoad load = QCoro::waitFor(loadTag(ids[which]));
        QCOMPARE(load.end, expected);
        QVERIFY(!load.error);
        // Only a Loaded end carries a row, compared by name; every other end must leave the rows
        // empty.
        if (expected == TagLoadEnd::Loaded)
            QCOMPARE(load.row().name(), name);
        else
            QVERIFY(load.rows.isEmpty());
    }
};

QTEST_MAIN(TagScreensTest)
#include "tag_screens_test.moc"
