/*
 * Builds and drives one form page for both adding and editing a group. The constructor makes the
 * model, lays out the name and description fields, a book row and an Active switch, and queues the
 * reads for after construction. Read answers go through applyBooksLoad and applyGroupLoad into the
 * model, then into the form through showBooks and showModel. refresh re-applies every text and
 * colour whenever it is triggered. Save runs through the frame's save flow: startSave decides
 * whether to write now, wait for the edit screen's read or read again, saveRequest snapshots the
 * form, and applySave takes back any book list the save had to read.
 */
#include "components/forms/group/group_page_widget.h"

#include "app_state.h"
#include "auth/supabase_auth/supabase_user.h"
#include "backend/supabase/supa_tessaro.h"
#include "components/frame/edit_page_frame.h"
#include "components/frame/form_tokens.h"
#include "components/frame/save_once_loaded.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/utils/utils.h"
#include "tessaro/widgets/tz_button.h"
#include "tessaro/widgets/tz_spinner.h"
#include "tessaro/widgets/tz_switch.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The texts in which the two kinds differ: the keys of each kind, and the inline
// pair of the book label.
struct KindTexts
{
    // Each field holds a localization key, turned into shown text through key() at refresh time.
    const char16_t *title;
    const char16_t *name;
    const char16_t *description;
    const char16_t *search;
    const char16_t *active;
    const char16_t *save;
};

const KindTexts &textsOf(GroupScreenKind kind)
{
    // Both tables are built once, and textsOf returns a reference into them, so the pointers stay
    // valid for the rest of the run.
    static const KindTexts add{u"vnfcos49", u"tqqzage1", u"fcmgoidw", u"u7hgaip9", u"dtamvrtp", u"gn22yvz2"};
    static const KindTexts edit{u"66ak14eo", u"9lfnzctf", u"5hp8oovk", u"u6otuuiy", u"9rzasuxd", u"8veupq8u"};
    return kind == GroupScreenKind::Add ? add : edit;
}

// Turns a key from the tables into a QString and looks up its text in the current language.
QString key(const char16_t *k) { return tzText(QString::fromUtf16(k)); }

QString bookLabelText(GroupScreenKind kind)
{
    return kind == GroupScreenKind::Add
        ? tzVariableText(QStringLiteral("Choose address book"), QString::fromUtf8("Wybierz książkę"))
        : tzVariableText(QStringLiteral("Choose address"), QString::fromUtf8("Wybierz książkę"));
}

}  // namespace

GroupPageWidget::GroupPageWidget(const ModelFactory &makeModel, QWidget *parent)
    : FormPageOf(QStringLiteral("groups"), parent)
{
    // The model comes from the caller's factory; its kind chooses the object name here and every
    // kind-dependent branch below.
    m_model = createModel(this, makeModel);
    setObjectName(m_model->kind == GroupScreenKind::Add ? QStringLiteral("GroupAddPageWidget")
                                                        : QStringLiteral("GroupEditPageWidget"));
    // This is queued before build but runs only after the constructor returns to the event loop,
    // so build has already created the spinner, switch and fields that the load handlers touch.
    QTimer::singleShot(0, this, &GroupPageWidget::startLoads);
    build();
    // A second queued call repaints once the event loop has run its first turn.
    QTimer::singleShot(0, this, [this] { update(); });
}

// Calls the model's dispose before the unique_ptr member frees the model.
GroupPageWidget::~GroupPageWidget() { m_model->dispose(); }

void GroupPageWidget::startLoads()
{
    // Without a backend client (the screenshot tool) there is nothing to read.
    if (!SupaTessaro::isInitialized())
        return;
    // The books first: the edit screen's read of no group ends at once.
    startOpeningRead<GroupBooksLoad>(runGroupBooksLoad(guard(), currentUserUid()),
                                     [this](GroupBooksLoad load) { applyBooksLoad(load); });
    // Only the edit screen reads a group, using the app state's groupID. The failure flag is
    // cleared as each read starts, so a retry from startSave begins clean.
    if (kind() == GroupScreenKind::Edit) {
        m_groupReadFailed = false;
        startOpeningRead<GroupPageLoad>(runGroupLoad(guard(), TzAppState::instance().groupID),
                                        [this](GroupPageLoad load) { applyGroupLoad(load); });
    }
}

void GroupPageWidget::applyBooksLoad(const GroupBooksLoad &load)
{
    // The load is reported in every case, but only a Loaded answer replaces the book list; after a
    // failed read the spinner stays.
    tellGroupBooksLoad(load);
    if (load.end == GroupPageLoadEnd::Loaded)
        takeBooks(load.books);
}

void GroupPageWidget::applyGroupLoad(const GroupPageLoad &load)
{
    tellGroupLoad(load);
    // Set on every answer, so a later successful read clears it and Save stops reading again.
    m_groupReadFailed = load.end == GroupPageLoadEnd::Failed;
    // Any end other than Loaded or Missing leaves the model and the form untouched.
    if (load.end != GroupPageLoadEnd::Loaded && load.end != GroupPageLoadEnd::Missing)
        return;
    // Missing stores its rows too and repaints the heading; only Loaded hands the first row to
    // takeGroup.
    m_model->groupRows = load.rows;
    if (load.end == GroupPageLoadEnd::Loaded)
        m_model->takeGroup(load.rows.first());
    showModel();
    update();
}

void GroupPageWidget::takeBooks(QList<BookRow> books)
{
    // The app state's bookID goes along with the list; what happens to it is up to the model.
    m_model->takeBooks(std::move(books), TzAppState::instance().bookID);
    showBooks();
    update();
}

// The edit screen writes the columns that differ from its read, so it saves only
// a form its read has filled in: a Save pressed while the group is being read waits for the
// read, and one after a failed read reads again and stops there (the user sees
// the stored group before the next Save writes it). Not a coroutine: the add
// screen's request is taken at the press.
QCoro::Task<GroupPageSave> GroupPageWidget::startSave()
{
    // Edit after a failed read: startLoads reads the group again, and the returned task ends as
    // NotLoaded through endOnceLoaded, writing nothing.
    if (kind() == GroupScreenKind::Edit && m_groupReadFailed) {
        startLoads();
        return formsave::endOnceLoaded<GroupPageSave>(this, GroupPageSave{GroupPageSaveEnd::NotLoaded, {}, {}});
    }
    // Edit while its read is still running: saveOnceLoaded defers the lambda, so saveRequest is
    // built from the filled form. The third argument, ending Gone, is the result saveOnceLoaded
    // falls back on.
    if (kind() == GroupScreenKind::Edit && !isLoaded())
        return formsave::saveOnceLoaded<GroupPageSave>(
            this, [this] { return runGroupSave(guard(), saveRequest()); },
            GroupPageSave{GroupPageSaveEnd::Gone, {}, {}});
    // Add, or edit after a successful read: the request is taken at once, from the form as it
    // stands at the press.
    return runGroupSave(guard(), saveRequest());
}

GroupSaveRequest GroupPageWidget::saveRequest()
{
    const TzAppState &state = TzAppState::instance();
    GroupSaveRequest request;
    // Validation runs at request time. runGroupSave ends an invalid request as Invalid without
    // writing, as the test's invalid-form row shows.
    request.formValid = validateForm();
    request.draft = m_model->draft(state.groupID, state.bookID);
    // Still empty when Save is pressed before the book list arrives. runGroupSave then reads the
    // list itself and returns it in the save's books.
    request.books = m_model->bookRows;
    request.userId = currentUserUid();
    return request;
}

GroupPageSaveEnd GroupPageWidget::applySave(const GroupPageSave &save)
{
    // A list the save had to read is taken like a loaded one, which also fills the drop-down.
    if (save.books)
        takeBooks(*save.books);
    update();
    return save.end;
}

TessaroDropDownOptions GroupPageWidget::dropDownLook() const
{
    // Only the add screen gives the drop-down a hint; the edit screen passes an empty one.
    const QString hint = kind() == GroupScreenKind::Add ? tzText(QStringLiteral("kn0q3doo")) : QString();
    return editDropDownLook(TessaroTheme::of(this), hint, key(textsOf(kind()).search));
}

void GroupPageWidget::build()
{
    QVBoxLayout *body = frame()->body();

    GroupPageModel *model = m_model.get();
    // Fields are made only when the model lacks them, so fields the model already holds are kept.
    // Their labels stay empty until refresh.
    if (!model->groupNameField) {
        model->groupNameField =
            frame()->addTextField(body, QString(), asValidator(model->groupNameTextControllerValidator, this));
        model->groupNameField->setObjectName(QStringLiteral("nameField"));
    }
    if (!model->groupDescriptionField) {
        model->groupDescriptionField = frame()->addTextField(body, QString());
        model->groupDescriptionField->setObjectName(QStringLiteral("descriptionField"));
    }

    // The label sits close above its drop-down.
    auto *bookRow = new QWidget(body->parentWidget());
    // The spinner holds m_bookSlot until showBooks hides it and puts the drop-down into the same
    // slot.
    auto *bookColumn = new QVBoxLayout(bookRow);
    bookColumn->setContentsMargins(0, 0, 0, 0);
    bookColumn->setSpacing(8);
    m_bookLabel = new QLabel(bookRow);
    m_bookLabel->setObjectName(QStringLiteral("bookLabel"));
    m_bookLabel->setTextFormat(Qt::PlainText);
    bookColumn->addWidget(m_bookLabel);
    m_bookSlot = new QVBoxLayout;
    m_bookSlot->setContentsMargins(0, 0, 0, 0);
    m_bookSpinner = new TzSpinner(bookRow);
    m_bookSpinner->setObjectName(QStringLiteral("bookSpinner"));
    m_bookSpinner->setFixedSize(36, 36);
    m_bookSlot->addWidget(m_bookSpinner, 0, Qt::AlignHCenter);
    bookColumn->addLayout(m_bookSlot);
    body->addWidget(bookRow);

    // Starts from the model's value, on when the model has none, the same default showModel uses.
    m_active = frame()->addSwitch(body, QString(), model->activeSwitchValue.value_or(true));
    m_active->setObjectName(QStringLiteral("activeSwitch"));
    connect(m_active, &TzSwitch::toggled, this, [this](bool on) {
        // Each toggle writes into the model's choices through safeSetState, which is given a
        // QPointer to this page.
        safeSetState(QPointer<GroupPageWidget>(this), [&] { m_model->choices.set(m_model->activeSwitchValue, on); });
    });

    // The label follows the language (refresh).
    setSaveFlow<GroupPageSave>(
        QString(), [this] { return startSave(); },
        [kind = kind()](const GroupPageSave &save) { tellGroupSave(kind, save); },
        [this](GroupPageSave save) { return applySave(save); });
    // Save closes the form's column, under its last row.
    frame()->setMainButtonPlacement(EditPageFrame::MainButtonPlacement::EndOfBody);
    saveButton()->setObjectName(QStringLiteral("saveButton"));
    // Enter in either text field is Save (the button's guard against a second run holds).
    for (TzTextField *field : {model->groupNameField.data(), model->groupDescriptionField.data()})
        connect(field, &TzTextField::submitted, saveButton(), &QAbstractButton::click);

    // Focus is set one turn later. The field is the timer's context object, so the call is dropped
    // if the field is deleted first.
    if (kind() == GroupScreenKind::Add)
        QTimer::singleShot(0, model->groupNameField, [field = model->groupNameField] { field->lineEdit()->setFocus(); });
    // refresh sets every text and colour, so all of them are bound here rather than set during
    // build.
    bindRefresh(this, [this] { refresh(); });
}

void GroupPageWidget::showBooks()
{
    GroupPageModel *model = m_model.get();
    // Nothing is shown until both the list and the value controller exist. A later call with a new
    // list updates the items in place.
    if (!model->bookRows || !model->bookDropDownValueController)
        return;
    QList<qint64> ids;
    QStringList names;
    for (const BookRow &book : *model->bookRows) {
        ids << book.id();
        names << book.name();
    }
    if (m_bookDropDown) {
        m_bookDropDown->setItems(ids, names);
        return;
    }
    // First list only: the spinner is hidden, and the drop-down is created under the spinner's
    // parent and put in its slot.
    m_bookSpinner->hide();
    m_bookDropDown = new TessaroDropDown<qint64>(
        model->bookDropDownValueController.get(), ids, names,
        [self = QPointer<GroupPageWidget>(this)](const std::optional<qint64> &) { safeSetState(self, [] {}); },
        dropDownLook(), m_bookSpinner->parentWidget());
    m_bookDropDown->setObjectName(QStringLiteral("bookDropDown"));
    m_bookSlot->addWidget(m_bookDropDown);
}

void GroupPageWidget::showModel()
{
    // Same default as build: no stored value means on.
    const bool on = m_model->activeSwitchValue.value_or(true);
    if (m_active->isChecked() != on)
        m_active->setChecked(on);
    // The add screen shows a fixed heading. The edit screen names the stored group, so its heading
    // follows the last read, not the typed name.
    if (kind() == GroupScreenKind::Add)
        frame()->setHeadingText(tzText(QStringLiteral("ujtuj24x")));
    else
        frame()->setHeadingName(m_model->storedName(), QStringLiteral("name"));
}

void GroupPageWidget::refresh()
{
    const TessaroTheme &theme = TessaroTheme::of(this);
    const KindTexts &texts = textsOf(kind());
    frame()->setTitle(key(texts.title));
    nameField()->setLabel(key(texts.name));
    descriptionField()->setLabel(key(texts.description));
    // Only fields already showing an error are validated again, so their message follows the new
    // language and untouched fields are not flagged.
    for (TzTextField *field : {nameField(), descriptionField()})
        if (!field->errorText().isEmpty())
            field->validate();
    m_bookLabel->setText(bookLabelText(kind()));
    m_bookLabel->setFont(inFormFont(theme.labelMedium()).font);
    QPalette pal = m_bookLabel->palette();
    pal.setColor(QPalette::WindowText, theme.secondaryText());
    m_bookLabel->setPalette(pal);
    m_bookSpinner->setColor(theme.primary());
    // The drop-down exists only after the first book list. showBooks builds it with the current
    // look, so only a later refresh needs to restyle it.
    if (m_bookDropDown)
        m_bookDropDown->setOptions(dropDownLook());
    m_active->setCaption(key(texts.active));
    saveButton()->setText(key(texts.save));
    showModel();
    update();
}
