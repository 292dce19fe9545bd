/*
 * Builds the share-permissions screen: an e-mail field, a caption and three rights switches in the
 * page frame, then reads the share once the event loop runs. Each switch the user toggles is
 * recorded through the model's choices, while applyRights sets them from the model with signals
 * blocked, so a read never counts as a user's choice. Loading keeps its failure in m_loadFailed.
 * In edit mode Save waits for the opening read, or starts it again after a failure and stops.
 * Save's result is told to the user, and in add mode the found account and existing rows are
 * copied to the model.
 */
#include "book_perms_page/book_perms_page_widget.h"

#include "app_state.h"
#include "auth/supabase_auth/supabase_user.h"
#include "backend/supabase/supa_tessaro.h"
#include "components/frame/edit_page_frame.h"
#include "components/frame/form_tokens.h"
#include "components/frame/switch_row.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/utils/utils.h"
#include "tessaro/widgets/async_action.h"
#include "tessaro/widgets/plain_label.h"
#include "tessaro/widgets/tz_button.h"
#include "tessaro/widgets/tz_switch.h"

#include <QCoroSignal>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Edit mode writes the rights switched since the share was read, so the
// switches must show it first: a Save pressed while the share is being read
// waits for the read, and one after a failed read reads it again and stops (the
// next Save stores what is then shown). None when the Save stopped.
QCoro::Task<std::optional<PermsSaveResult>> updateOnceShown(QPointer<BookPermsPageWidget> page, bool readAgain)
{
    // Waits until the opening read has ended. A false result, or a page destroyed meanwhile (the
    // QPointer is then null), stops the Save.
    auto waiting = FormPage::untilLoaded(QPointer<FormPage>(page.data()));
    const bool stillThere = co_await std::move(waiting);
    // With readAgain the wait still runs first, so the Save stays busy until the new read ends. A
    // read that failed while it was awaited stops the Save as well, since the stored rights are
    // then unknown.
    if (!stillThere || !page || readAgain || page->openingFailed())
        co_return std::nullopt;
    // The rights as they are once the share is shown.
    const TzAppState &state = TzAppState::instance();
    // The rights and loadedRights are taken only now, after the wait. Toggles made during the read
    // and values filled by fillReadRights therefore both count, and bookID and shareUserID are
    // read from the app state at this moment.
    auto flow = runShareUpdate(page->guard(), state.bookID, state.shareUserID, page->model()->rights(),
                               page->model()->loadedRights());
    co_return co_await std::move(flow);
}

// Add mode: the share of a valid address; none, with nothing sent, for an
// invalid one.
QCoro::Task<std::optional<PermsSaveResult>> addValidShare(PageGuard page, bool valid, qint64 bookId, QString typed,
                                                          ShareRights rights, QString ownUserId)
{
    // applySave maps this none to a none end, so lastSaveEnd stays none after an invalid address.
    if (!valid)
        co_return std::nullopt;
    auto flow = runShareAdd(std::move(page), bookId, std::move(typed), rights, std::move(ownUserId));
    co_return co_await std::move(flow);
}

}  // namespace

BookPermsPageWidget::BookPermsPageWidget(QWidget *parent) : FormPageOf(QStringLiteral("bookmarks"), parent)
{
    setObjectName(QStringLiteral("BookPermsPageWidget"));
    m_model = createModel(this, [] { return std::make_unique<BookPermsPageModel>(); });
    build();
    // The read starts on the next event-loop pass, after the constructor has returned, so a caller
    // can connect to the page's signals first.
    QTimer::singleShot(0, this, &BookPermsPageWidget::startLoad);
}

// dispose runs while m_model still exists; the unique_ptr frees it afterwards.
BookPermsPageWidget::~BookPermsPageWidget() { m_model->dispose(); }

bool BookPermsPageWidget::editMode() { return !TzAppState::instance().shareUserID.isEmpty(); }

void BookPermsPageWidget::build()
{
    BookPermsPageModel *model = m_model.get();
    QVBoxLayout *body = frame()->body();
    model->userEmailField =
        frame()->addTextField(body, QString(), asValidator(model->userEmailTextControllerValidator, this));
    model->userEmailField->setObjectName(QStringLiteral("userEmailField"));
    model->userEmailField->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    // In edit mode the address names the existing share and is not editable.
    model->userEmailField->setReadOnly(editMode());

    m_caption = tzPlainLabel(QString(), TessaroTheme::of(this).labelMedium(), body->parentWidget());
    body->addWidget(m_caption);
    auto *rights = new SwitchRow(body->parentWidget());
    rights->setObjectName(QStringLiteral("rightsRow"));
    m_add = new TzSwitch(QString(), false, rights);
    m_add->setObjectName(QStringLiteral("contactAddSwitch"));
    m_edit = new TzSwitch(QString(), false, rights);
    m_edit->setObjectName(QStringLiteral("contactEditSwitch"));
    m_remove = new TzSwitch(QString(), false, rights);
    m_remove->setObjectName(QStringLiteral("contactRemoveSwitch"));
    for (TzSwitch *s : {m_add, m_edit, m_remove})
        rights->add(s);
    body->addWidget(rights);
    // Routing toggles through choices records which rights the user switched. Per the model's
    // contract, fillReadRights then keeps those values and runShareUpdate writes only them.
    connect(m_add, &TzSwitch::toggled, this, [this](bool on) { m_model->choices.set(m_model->contactAddSwitchValue, on); });
    connect(m_edit, &TzSwitch::toggled, this,
            [this](bool on) { m_model->choices.set(m_model->contactEditSwitchValue, on); });
    connect(m_remove, &TzSwitch::toggled, this,
            [this](bool on) { m_model->choices.set(m_model->contactRemoveSwitchValue, on); });

    // startSave makes the task, the second callback tells the user only when there is a result,
    // and applySave turns the result into lastSaveEnd.
    setSaveFlow<std::optional<PermsSaveResult>>(
        QString(), [this] { return startSave(); },
        [](const std::optional<PermsSaveResult> &result) {
            if (result)
                tellPermsSave(*result);
        },
        [this](std::optional<PermsSaveResult> result) { return applySave(result); });
    bindRefresh(this, [this] { refresh(); });
}

void BookPermsPageWidget::refresh()
{
    const TessaroTheme &theme = TessaroTheme::of(this);
    frame()->setTitle(tzText(QStringLiteral("9onvhd26")));
    frame()->setHeadingText(tzText(QStringLiteral("vspwbswk")));
    m_model->userEmailField->setLabel(tzText(QStringLiteral("b46wcajr")));
    // Re-validates only when an error is showing, so its text follows a language change without
    // flagging an untouched field.
    if (!m_model->userEmailField->errorText().isEmpty())
        m_model->userEmailField->validate();
    m_caption->setText(tzText(QStringLiteral("gso4tmhb")));
    inFormFont(theme.labelMedium()).applyTo(m_caption);
    m_add->setCaption(tzText(QStringLiteral("irkyo2sv")));
    m_edit->setCaption(tzText(QStringLiteral("bhy0xy0k")));
    m_remove->setCaption(tzText(QStringLiteral("xb1aq8py")));
    saveButton()->setText(tzText(QStringLiteral("gxa1onke")));
}

void BookPermsPageWidget::applyRights()
{
    // Blocked signals keep these model-driven changes out of choices.
    const QSignalBlocker a(m_add);
    const QSignalBlocker e(m_edit);
    const QSignalBlocker r(m_remove);
    m_add->setChecked(m_model->contactAddSwitchValue);
    m_edit->setChecked(m_model->contactEditSwitchValue);
    m_remove->setChecked(m_model->contactRemoveSwitchValue);
}

void BookPermsPageWidget::showShare(const QList<BookShareListViewRow> &rows)
{
    // Stored even when empty (NotFound), so an empty read is told apart from no read.
    m_model->shareRows = rows;
    if (rows.isEmpty())
        return;
    const BookShareListViewRow &share = rows.first();
    TzTextField *email = m_model->userEmailField;
    email->setText(share.email().value_or(QString()));
    QPointer<TzTextField> field(email);
    QTimer::singleShot(0, this, [field] {
        if (field)
            field->lineEdit()->setCursorPosition(int(field->text().size()));
    });
    // A missing column counts as the right not granted.
    m_model->fillReadRights({share.contactAdd().value_or(false), share.contactEdit().value_or(false),
                        share.contactRemove().value_or(false)});
    applyRights();
}

void BookPermsPageWidget::startLoad()
{
    // Without a backend client (the screenshot tool) there is nothing to read.
    if (!SupaTessaro::isInitialized()) {
        markLoaded();
        return;
    }
    const TzAppState &state = TzAppState::instance();
    // Cleared so a Save pressed during a retried read waits for it rather than seeing the old
    // failure.
    m_loadFailed = false;
    startOpeningRead<PermsLoadResult>(loadPermissions(guard(), state.bookID, state.shareUserID),
                                      [this](PermsLoadResult result) { applyLoad(result); });
}

void BookPermsPageWidget::applyLoad(const PermsLoadResult &result)
{
    // Only these two ends fill the screen; NotFound brings no rows, so only shareRows is set.
    if (result.end == PermsLoadEnd::Loaded || result.end == PermsLoadEnd::NotFound)
        showShare(result.rows);
    m_loadFailed = result.end == PermsLoadEnd::Failed;
    tellPermsLoad(result);
}

// Not a coroutine: the mode, the form's check and its values are taken at the
// press (edit mode takes the rights once the share is shown).
QCoro::Task<std::optional<PermsSaveResult>> BookPermsPageWidget::startSave()
{
    if (editMode()) {
        // Captured before startLoad clears m_loadFailed.
        const bool readAgain = m_loadFailed;
        if (readAgain)
            startLoad();
        return updateOnceShown(this, readAgain);
    }
    const bool valid = validateForm();
    const QString typed = fieldText(m_model->userEmailField->lineEdit());
    return addValidShare(guard(), valid, TzAppState::instance().bookID, typed, m_model->rights(), currentUserUid());
}

std::optional<PermsSaveEnd> BookPermsPageWidget::applySave(const std::optional<PermsSaveResult> &result)
{
    if (!result)
        return std::nullopt;
    if (editMode())
        return result->end;
    // Add mode keeps the account found and the rows that existed for the book on the model.
    m_model->userId = result->userId;
    m_model->existingShareRows = result->existingShareRows;
    update();
    return result->end;
}
