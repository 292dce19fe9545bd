#include "book_perms_page/book_perms_page_widget.h"

#include "app_state.h"
#include "auth/supabase_auth/supabase_user.h"
#include "backend/supabase/supa_tessaro.h"
#include "components/frame/edit_page_frame.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/utils/utils.h"
#include "tessaro/widgets/async_action.h"
#include "tessaro/widgets/plain_label.h"
#include "tessaro/widgets/tz_button.h"
#include "tessaro/widgets/tz_switch.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

BookPermsPageWidget::BookPermsPageWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BookPermsPageWidget"));
    m_model = createModel(this, [] { return std::make_unique<BookPermsPageModel>(); });
    build();
    QTimer::singleShot(0, this, &BookPermsPageWidget::startLoad);
}

BookPermsPageWidget::~BookPermsPageWidget() { m_model->dispose(); }

bool BookPermsPageWidget::editMode() { return !TzAppState::instance().shareUserID.isEmpty(); }

void BookPermsPageWidget::build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new EditPageFrame(this);
    layout->addWidget(m_frame);
    m_frame->setHeadingIcon(QStringLiteral("bookmarks"));

    BookPermsPageModel *model = m_model.get();
    QVBoxLayout *body = m_frame->body();
    model->userEmailField =
        m_frame->addTextField(body, QString(), asValidator(model->userEmailTextControllerValidator, this));
    model->userEmailField->setObjectName(QStringLiteral("userEmailField"));
    model->userEmailField->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    model->userEmailField->setReadOnly(editMode());

    m_caption = tzPlainLabel(QString(), TessaroTheme::of(this).labelMedium(), body->parentWidget());
    body->addWidget(m_caption);
    auto *rights = new QHBoxLayout;
    rights->setSpacing(24);
    m_add = new TzSwitch(QString(), false, body->parentWidget());
    m_add->setObjectName(QStringLiteral("contactAddSwitch"));
    m_edit = new TzSwitch(QString(), false, body->parentWidget());
    m_edit->setObjectName(QStringLiteral("contactEditSwitch"));
    m_remove = new TzSwitch(QString(), false, body->parentWidget());
    m_remove->setObjectName(QStringLiteral("contactRemoveSwitch"));
    for (TzSwitch *s : {m_add, m_edit, m_remove})
        rights->addWidget(s);
    rights->addStretch(1);
    body->addLayout(rights);
    connect(m_add, &TzSwitch::toggled, this, [this](bool on) { m_model->contactAddSwitchValue = on; });
    connect(m_edit, &TzSwitch::toggled, this, [this](bool on) { m_model->contactEditSwitchValue = on; });
    connect(m_remove, &TzSwitch::toggled, this, [this](bool on) { m_model->contactRemoveSwitchValue = on; });

    QPointer<BookPermsPageWidget> self(this);
    m_frame->setMainButton(QString(), [self]() -> QCoro::Task<void> { co_await save(self); });
    bindRefresh(this, [this] { refresh(); });
}

void BookPermsPageWidget::refresh()
{
    const TessaroTheme &theme = TessaroTheme::of(this);
    m_frame->setTitle(tzText(QStringLiteral("9onvhd26")));
    m_frame->setHeadingText(tzText(QStringLiteral("vspwbswk")));
    m_model->userEmailField->setLabel(tzText(QStringLiteral("b46wcajr")));
    if (!m_model->userEmailField->errorText().isEmpty())
        m_model->userEmailField->validate();
    m_caption->setText(tzText(QStringLiteral("gso4tmhb")));
    theme.labelMedium().override(QStringLiteral("Plus Jakarta Sans")).applyTo(m_caption);
    m_add->setCaption(tzText(QStringLiteral("irkyo2sv")));
    m_edit->setCaption(tzText(QStringLiteral("bhy0xy0k")));
    m_remove->setCaption(tzText(QStringLiteral("xb1aq8py")));
    m_frame->mainButton()->setText(tzText(QStringLiteral("gxa1onke")));
}

void BookPermsPageWidget::applyRights()
{
    const QSignalBlocker a(m_add);
    const QSignalBlocker e(m_edit);
    const QSignalBlocker r(m_remove);
    m_add->setChecked(m_model->contactAddSwitchValue);
    m_edit->setChecked(m_model->contactEditSwitchValue);
    m_remove->setChecked(m_model->contactRemoveSwitchValue);
}

void BookPermsPageWidget::showShare(const QList<BookShareListViewRow> &rows)
{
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
    m_model->setRights({share.contactAdd().value_or(false), share.contactEdit().value_or(false),
                        share.contactRemove().value_or(false)});
    applyRights();
}

void BookPermsPageWidget::startLoad()
{
    // Without a backend client (the screenshot tool) there is nothing to read.
    if (!SupaTessaro::isInitialized())
        return;
    const TzAppState &state = TzAppState::instance();
    m_loaded = false;
    m_loadFailed = false;
    QPointer<BookPermsPageWidget> self(this);
    launchFlow<PermsLoadResult>(this, loadPermissions(PageGuard(this), state.bookID, state.shareUserID), [self](PermsLoadResult r) {
        if (!self)
            return;
        if (r.end == PermsLoadEnd::Loaded || r.end == PermsLoadEnd::NotFound)
            self->showShare(r.rows);
        self->m_loaded = true;
        self->m_loadFailed = r.end == PermsLoadEnd::Failed;
        Q_EMIT self->loadEnded();
    });
}

// Edit mode writes the switches as the rights of the share, so they must show
// it: a Save pressed while the share is being read waits for the read, and one
// after a failed read reads it again and stops (the next Save stores what is
// then shown). false when Save has to stop.
QCoro::Task<bool> BookPermsPageWidget::awaitShare(QPointer<BookPermsPageWidget> page)
{
    if (!page)
        co_return false;
    if (page->m_loadFailed) {
        page->startLoad();
        auto reloaded = signalOrGone(page, &BookPermsPageWidget::loadEnded);
        co_await std::move(reloaded);
        co_return false;
    }
    if (!page->m_loaded && SupaTessaro::isInitialized()) {
        auto loaded = signalOrGone(page, &BookPermsPageWidget::loadEnded);
        const bool stillThere = co_await std::move(loaded);
        if (!stillThere)
            co_return false;
    }
    co_return page && !page->m_loadFailed;
}

QCoro::Task<void> BookPermsPageWidget::save(QPointer<BookPermsPageWidget> page)
{
    if (!page)
        co_return;
    page->m_lastSaveEnd.reset();
    if (editMode()) {
        auto wait = awaitShare(page);
        const bool shown = co_await std::move(wait);
        if (!page)
            co_return;
        if (!shown) {
            Q_EMIT page->saveEnded();
            co_return;
        }
        // The rights as they are once the share is shown.
        auto flow = runShareUpdate(PageGuard(page.data()), TzAppState::instance().bookID,
                                   TzAppState::instance().shareUserID, page->m_model->rights());
        const PermsSaveResult result = co_await std::move(flow);
        if (!page)
            co_return;
        page->m_lastSaveEnd = result.end;
        Q_EMIT page->saveEnded();
        co_return;
    }
    if (!page->m_frame->validateForm()) {
        Q_EMIT page->saveEnded();
        co_return;
    }
    const qint64 bookId = TzAppState::instance().bookID;
    const ShareRights rights = page->m_model->rights();
    const QString typed = fieldText(page->m_model->userEmailField->lineEdit());
    auto flow = runShareAdd(PageGuard(page.data()), bookId, typed, rights, currentUserUid());
    const PermsSaveResult result = co_await std::move(flow);
    if (!page)
        co_return;
    page->m_model->userId = result.userId;
    page->m_model->existingShareRows = result.existingShareRows;
    page->m_lastSaveEnd = result.end;
    safeSetState(page, [] {});
    Q_EMIT page->saveEnded();
}
