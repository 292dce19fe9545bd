// Two computers on one account: a screen opened on this one, a change saved on
// the other one meanwhile, then this screen's Save. The other change stays, this
// screen's own change is stored, and a Save with nothing changed writes nothing.
// Edit-book, share-permissions, edit-group and edit-tag, through their models and
// flows against the local backend.

#include "backend/supabase/database/functions/sql_functions.h"
#include "backend/supabase/database/tables/book_share.h"
#include "backend_rows.h"
#include "book_edit_page/book_edit_page_model.h"
#include "book_perms_page/book_perms_page_model.h"
#include "book_screen_tests.h"
#include "components/flow/save_ends.h"
#include "components/forms/group/group_page_model.h"
#include "components/forms/tag/tag_page_model.h"
#include "components/frame/read_text.h"
#include "screen_pushes.h"
#include "test_support.h"

#include <QTest>

using namespace testsupport;

namespace {

// Runs each of four edit screens (book, share permissions, group, tag) through a stale Save: fresh
// rows per data row, the screen loaded into its model, then a different write on the stored row
// (or on the owner's other book), and only then this screen's Save with the row's own changes.
// OpenScreen subclasses hold what each screen read, and openHere must run before saveElsewhere so
// the models keep the values read before the other write. After the Save the row is read back, and
// only the columns listed in "stored" are compared. The Save must report a write exactly when
// "here" is non-empty, and exactly one route push or return must be recorded.
enum class Screen { Book, Perms, Group, Tag };

// The screen the flows run for, open for the whole test.
PageGuard openScreen()
{
    // A function-local static is never destroyed while the test runs, so every PageGuard handed to
    // a flow wraps the same living object.
    static QObject screen;
    return PageGuard(&screen);
}

QString text(const QJsonObject &change, const char *column, const QString &now)
{
    // QJsonValue::toString(now) returns `now` when the column is absent or not a string, so an
    // empty change keeps the loaded value; {"name":"x"} read for "description" gives `now`.
    return change.value(QLatin1String(column)).toString(now);
}

bool flag(const QJsonObject &change, const char *column, bool now)
{
    // As with text: toBool(now) keeps the loaded value unless the column holds a bool.
    return change.value(QLatin1String(column)).toBool(now);
}

// The rows behind the screens, all of one fresh owner.
struct Rows
{
    Account reader;  // the account the book is shared with by name
    Account owner;
    // The ids stay 0 until makeRows fills them.
    qint64 book = 0;
    qint64 otherBook = 0;
    qint64 group = 0;
    qint64 tag = 0;
};

Rows makeRows()
{
    Rows r;
    // Each account gets a new domain from uniqueDomain, so no two data rows share accounts or
    // rows.
    r.reader = signUp(uniqueDomain());
    r.owner = signUp(uniqueDomain());
    // The book starts default, shared and with both domain rights on; the data rows rely on these,
    // e.g. "shared" true expected after "renamed there" is this starting value kept.
    r.book = addBook(QStringLiteral("book"),
                     QJsonObject{{QStringLiteral("default"), true},
                                 {QStringLiteral("shared"), true},
                                 {QStringLiteral("share_user_domain"), QStringLiteral("team.example")},
                                 {QStringLiteral("share_contact_add"), true},
                                 {QStringLiteral("share_contact_edit"), true}});
    // Exists only so the "default moved there" row can make another book the default; this book is
    // then expected stored with "default" false.
    r.otherBook = addBook(QStringLiteral("other book"));
    // The reader starts with all three rights, so every perms row starts from add, edit and remove
    // all true.
    shareWith(r.book, r.reader.uid,
              QJsonObject{{QStringLiteral("contact_add"), true},
                          {QStringLiteral("contact_edit"), true},
                          {QStringLiteral("contact_remove"), true}});
    r.group = addGroup(r.book, QStringLiteral("group"));
    r.tag = addTag(QStringLiteral("tag"));
    return r;
}

// Matches the one share of this book for the reader; used both to read the share back and for the
// other computer's update.
QueryFn shareOf(const Rows &r)
{
    return [book = r.book, uid = r.reader.uid](PostgrestQuery q) {
        q.eq(QStringLiteral("book_id"), book);
        return q.eq(QStringLiteral("user_id"), uid);
    };
}

// The row behind the screen, as stored now.
QJsonObject storedRow(Screen screen, const Rows &r)
{
    switch (screen) {
    case Screen::Book: return rowById<BookTable>(r.book)->data();
    // first() takes the share row the filter matches.
    case Screen::Perms: return must(QCoro::waitFor(BookShareTable().queryRows(shareOf(r))), "share").first().data();
    case Screen::Group: return rowById<GroupTable>(r.group)->data();
    case Screen::Tag: return rowById<TagTable>(r.tag)->data();
    }
    // Only reached for a value outside the four enumerators; an empty object then fails every
    // listed column.
    return {};
}

// What the other computer saves: a book through save_book (as its edit-book
// screen does), a share, a group or a tag by an update of the row.
void saveElsewhere(Screen screen, const Rows &r, const QJsonObject &columns, bool onOtherBook)
{
    // Writes the other book through save_book and leaves this screen's row to whatever that
    // function does to it.
    if (onOtherBook) {
        must(QCoro::waitFor(sqlfunctions::saveBook(r.otherBook, columns)), "the other computer's save");
        return;
    }
    // A false result aborts the whole run with qFatal, so no row checks a Save that followed a
    // failed outside write.
    bool written = false;
    switch (screen) {
    case Screen::Book: written = bool(QCoro::waitFor(sqlfunctions::saveBook(r.book, columns))); break;
    case Screen::Perms: written = bool(QCoro::waitFor(BookShareTable().update(columns, shareOf(r)))); break;
    case Screen::Group:
        written = bool(QCoro::waitFor(
            GroupTable().update(columns, [id = r.group](PostgrestQuery q) { return q.eq(QStringLiteral("id"), id); })));
        break;
    case Screen::Tag:
        written = bool(QCoro::waitFor(
            TagTable().update(columns, [id = r.tag](PostgrestQuery q) { return q.eq(QStringLiteral("id"), id); })));
        break;
    }
    if (!written)
        qFatal("the other computer's save failed");
}

// Each screen opened on this computer: read as its screen reads, and held in its
// model. save() applies the user's changes (columns and values) to what the
// screen holds, runs its Save and tells its end; true when the Save wrote.
class OpenScreen
{
public:
    virtual ~OpenScreen() = default;
    virtual bool save(const QJsonObject &change) = 0;

protected:
    QWidget m_host;  // the parent of the models' text fields
    // Each call makes a new field parented to m_host, so the fields are deleted with the screen
    // object.
    TzTextField *field() { return new TzTextField(QString(), {}, &m_host); }
};

class OpenBook final : public OpenScreen
{
public:
    explicit OpenBook(const Rows &r) : m_rows(r)
    {
        // Loads as the owner, the account whose edit-book screen this is.
        const BookEditLoadResult loaded = QCoro::waitFor(loadBookForEdit(openScreen(), r.book, r.owner.uid));
        if (loaded.end != BookEditLoadEnd::Loaded)
            qFatal("the book did not load");
        m_model.init(nullptr);
        m_model.bookNameField = field();
        m_model.bookDescriptionField = field();
        m_model.passwordField = field();
        m_model.shareUserDomainField = field();
        m_model.bookRows = loaded.rows;
        m_model.fill(loaded.rows.first());
    }

    bool save(const QJsonObject &change) override
    {
        // Starts from the values as loaded, before the other computer's write, and overrides only
        // the named columns; with {"description":"here"} after "shared" went false there, the
        // model still holds shared true, yet the row expects shared false stored.
        BookEditValues v = m_model.values();
        v.name = text(change, "name", v.name);
        v.description = text(change, "description", v.description);
        v.shared = flag(change, "shared", v.shared);
        v.isDefault = flag(change, "default", v.isDefault);
        v.shareContactAdd = flag(change, "share_contact_add", v.shareContactAdd);
        v.shareContactEdit = flag(change, "share_contact_edit", v.shareContactEdit);
        const BookEditSaveResult saved =
            QCoro::waitFor(runBookEditSave(openScreen(), m_rows.book, m_rows.owner.uid, v));
        // The end is told before it is checked, as the screen would after its Save; the snack and
        // the counted push or return are checked against it.
        tellBookEditSave(saved);
        // Only Saved and Unchanged pass; any other end aborts the whole run instead of failing one
        // row.
        if (saved.end != BookEditSaveEnd::Saved && saved.end != BookEditSaveEnd::Unchanged)
            qFatal("the book's save was refused");
        // Unchanged gives false, which the test expects exactly for an empty change.
        return saved.end == BookEditSaveEnd::Saved;
    }

private:
    Rows m_rows;
    BookEditPageModel m_model;
};

class OpenPerms final : public OpenScreen
{
public:
    explicit OpenPerms(const Rows &r) : m_rows(r)
    {
        const PermsLoadResult loaded = QCoro::waitFor(loadPermissions(openScreen(), r.book, r.reader.uid));
        if (loaded.end != PermsLoadEnd::Loaded)
            qFatal("the share did not load");
        const BookShareListViewRow &share = loaded.rows.first();
        m_model.shareRows = loaded.rows;
        // A right missing from the share view is read as false.
        m_model.fillReadRights({share.contactAdd().value_or(false), share.contactEdit().value_or(false),
                                share.contactRemove().value_or(false)});
    }

    bool save(const QJsonObject &change) override
    {
        ShareRights rights = m_model.rights();
        rights.add = flag(change, "contact_add", rights.add);
        rights.edit = flag(change, "contact_edit", rights.edit);
        rights.remove = flag(change, "contact_remove", rights.remove);
        const PermsSaveResult saved = QCoro::waitFor(
            runShareUpdate(openScreen(), m_rows.book, m_rows.reader.uid, rights, m_model.loadedRights()));
        tellShareUpdate(saved);
        if (saved.end != PermsSaveEnd::Saved && saved.end != PermsSaveEnd::Unchanged)
            qFatal("the share's save was refused");
        return saved.end == PermsSaveEnd::Saved;
    }

private:
    Rows m_rows;
    BookPermsPageModel m_model;
};

class OpenGroup final : public OpenScreen
{
public:
    explicit OpenGroup(const Rows &r) : m_rows(r), m_model(GroupScreenKind::Edit)
    {
        const GroupPageLoad loaded = QCoro::waitFor(runGroupLoad(openScreen(), r.group));
        if (loaded.end != GroupPageLoadEnd::Loaded)
            qFatal("the group did not load");
        m_model.init(nullptr);
        m_model.groupNameField = field();
        m_model.groupDescriptionField = field();
        m_model.groupRows = loaded.rows;
        m_model.takeGroup(loaded.rows.first());
    }

    bool save(const QJsonObject &change) override
    {
        GroupSaveRequest request;
        // Set directly since no form is validated here.
        request.formValid = true;
        request.draft = m_model.draft(m_rows.group, 0);
        request.draft.name = text(change, "name", request.draft.name);
        request.draft.description = text(change, "description", request.draft.description);
        request.userId = m_rows.owner.uid;
        const GroupPageSave saved = QCoro::waitFor(runGroupSave(openScreen(), request));
        tellGroupSave(GroupScreenKind::Edit, saved);
        if (saved.end != GroupPageSaveEnd::Saved && saved.end != GroupPageSaveEnd::Unchanged)
            qFatal("the group's save was refused");
        return saved.end == GroupPageSaveEnd::Saved;
    }

private:
    Rows m_rows;
    GroupPageModel m_model;
};

class OpenTag final : public OpenScreen
{
public:
    explicit OpenTag(const Rows &r) : m_rows(r), m_model(TagScreenKind::Edit)
    {
        const TagPageLoad loaded = QCoro::waitFor(runTagLoad(openScreen(), r.tag));
        if (loaded.end != TagPageLoadEnd::Loaded)
            qFatal("the tag did not load");
        m_model.init(nullptr);
        m_model.tagNameField = field();
        m_model.tagRows = loaded.rows;
        // Only the name is filled, the one column the tag rows change.
        fillReadText(m_model.tagNameField, loaded.rows.first().name());
    }

    bool save(const QJsonObject &change) override
    {
        tag_screens::TagDraft draft = m_model.draft(m_rows.tag, m_rows.owner.uid);
        draft.name = text(change, "name", draft.name);
        const TagPageSave saved = QCoro::waitFor(runTagSave(openScreen(), TagSaveRequest{true, draft}));
        tellTagSave(TagScreenKind::Edit, saved);
        if (saved.end != TagPageSaveEnd::Saved && saved.end != TagPageSaveEnd::Unchanged)
            qFatal("the tag's save was refused");
        return saved.end == TagPageSaveEnd::Saved;
    }

private:
    Rows m_rows;
    TagPageModel m_model;
};

// Returns nullptr only for a value outside the four enumerators.
std::unique_ptr<OpenScreen> openHere(Screen screen, const Rows &r)
{
    switch (screen) {
    case Screen::Book: return std::make_unique<OpenBook>(r);
    case Screen::Perms: return std::make_unique<OpenPerms>(r);
    case Screen::Group: return std::make_unique<OpenGroup>(r);
    case Screen::Tag: return std::make_unique<OpenTag>(r);
    }
    return nullptr;
}

// QJsonObject::insert replaces, so a repeated column keeps its last value.
QJsonObject cols(std::initializer_list<QPair<const char *, QJsonValue>> pairs)
{
    QJsonObject o;
    for (const auto &[column, value] : pairs)
        o.insert(QLatin1String(column), value);
    return o;
}

}  // namespace

// Needed so Screen can be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(Screen)

class StaleSaveTest : public QObject
{
    Q_OBJECT

    ScreenPushes m_pushed;

private Q_SLOTS:
    void initTestCase()
    {
        // Skips every test when the local backend is not running.
        if (!startBookTests())
            QSKIP("The local backend is not running (start the tests with scripts/test.sh).");
    }

    // Runs before each data row, with the recorder whose routes and returns the row counts at its
    // end.
    void init() { freshBookCase(m_pushed); }

    void otherComputersChangeStays_data()
    {
        QTest::addColumn<Screen>("screen");
        QTest::addColumn<QJsonObject>("elsewhere");  // saved on the other computer after the screen opened here
        QTest::addColumn<bool>("onOtherBook");  // the other computer saved the owner's other book
        QTest::addColumn<QJsonObject>("here");  // changed on this screen (nothing: an unchanged Save)
        QTest::addColumn<QJsonObject>("stored");  // columns of the row after this screen's Save

        QTest::newRow("book: Shared off there, description here")
            << Screen::Book << cols({{"shared", false}}) << false << cols({{"description", QStringLiteral("here")}})
            << cols({{"shared", false}, {"description", QStringLiteral("here")}, {"name", QStringLiteral("book")}});
        QTest::newRow("book: domain right withdrawn there, name here")
            << Screen::Book << cols({{"share_contact_edit", false}}) << false
            << cols({{"name", QStringLiteral("renamed here")}})
            << cols({{"share_contact_edit", false},
                     {"share_contact_add", true},
                     {"name", QStringLiteral("renamed here")}});
        // onOtherBook is true here, so "default" is set on the other book, and this book is
        // expected stored with "default" false after its own Save.
        QTest::newRow("book: default moved there, description here")
            << Screen::Book << cols({{"default", true}}) << true << cols({{"description", QStringLiteral("here")}})
            << cols({{"default", false}, {"description", QStringLiteral("here")}});
        // An empty change: the stored name is the other side's, so the unchanged Save wrote
        // nothing over it.
        QTest::newRow("book: renamed there, nothing changed here")
            << Screen::Book << cols({{"name", QStringLiteral("renamed there")}}) << false << QJsonObject()
            << cols({{"name", QStringLiteral("renamed there")}, {"shared", true}});
        QTest::newRow("perms: Remove taken there, nothing changed here")
            << Screen::Perms << cols({{"contact_remove", false}}) << false << QJsonObject()
            << cols({{"contact_add", true}, {"contact_edit", true}, {"contact_remove", false}});
        // Both sides take a different right away; the stored row must hold both removals.
        QTest::newRow("perms: Remove taken there, Add taken here")
            << Screen::Perms << cols({{"contact_remove", false}}) << false << cols({{"contact_add", false}})
            << cols({{"contact_add", false}, {"contact_edit", true}, {"contact_remove", false}});
        QTest::newRow("group: renamed there, nothing changed here")
            << Screen::Group << cols({{"name", QStringLiteral("renamed there")}}) << false << QJsonObject()
            << cols({{"name", QStringLiteral("renamed there")}});
        QTest::newRow("group: renamed there, description here")
            << Screen::Group << cols({{"name", QStringLiteral("renamed there")}}) << false
            << cols({{"description", QStringLiteral("here")}})
            << cols({{"name", QStringLiteral("renamed there")}, {"description", QStringLiteral("here")}});
        QTest::newRow("tag: renamed there, nothing changed here")
            << Screen::Tag << cols({{"name", QStringLiteral("renamed there")}}) << false << QJsonObject()
            << cols({{"name", QStringLiteral("renamed there")}});
    }

    void otherComputersChangeStays()
    {
        QFETCH(Screen, screen);
        QFETCH(QJsonObject, elsewhere);
        QFETCH(bool, onOtherBook);
        QFETCH(QJsonObject, here);
        QFETCH(QJsonObject, stored);
        const Rows rows = makeRows();
        // Opened first, so the model holds the rows as they were before the other write.
        const std::unique_ptr<OpenScreen> opened = openHere(screen, rows);
        saveElsewhere(screen, rows, elsewhere, onOtherBook);

        const bool wrote = opened->save(here);
        const QJsonObject row = storedRow(screen, rows);
        // Columns absent from "stored" are not compared, e.g. the book's description in the
        // "domain right withdrawn" row.
        for (auto it = stored.begin(); it != stored.end(); ++it)
            QVERIFY2(row.value(it.key()) == it.value(), qPrintable(it.key()));
        QCOMPARE(wrote, !here.isEmpty());
        // Nothing changed: the user is told so, and leaves as after a save.
        QCOMPARE(lastSnackText() == nothingToSaveText(), here.isEmpty());
        // Counts routes and returns together, so either kind of leaving passes, but one Save must
        // lead to exactly one.
        QCOMPARE(m_pushed.routes().size() + m_pushed.returns().size(), qsizetype(1));
    }
};

QTEST_MAIN(StaleSaveTest)
#include "book_group_tag_stale_save_test.moc"
