#include "contact_add_page/contact_add_page_widget.h"

#include "app_state.h"
#include "backend/supabase/supa_tessaro.h"
#include "components/forms/contact/contact_avatar_upload.h"
#include "components/forms/contact/contact_form_view.h"
#include "components/frame/edit_page_frame.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/widgets/async_action.h"
#include "tessaro/widgets/tz_tabs.h"

#include <QCoroSignal>
#include <QTimer>
#include <QVBoxLayout>

ContactAddPageWidget::ContactAddPageWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ContactAddPageWidget"));
    m_model = createModel(this, [] { return std::make_unique<ContactAddPageModel>(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new EditPageFrame(this);
    layout->addWidget(m_frame);
    m_frame->setHeadingIcon(QStringLiteral("person"));

    ContactFormOptions options;
    options.keys = ContactFormKeys::addScreen();
    ContactAddPageModel *model = m_model.get();
    options.hiddenOffered = [model] { return model->hiddenOffered(TzAppState::instance().listShared); };
    m_form = new ContactFormView(m_frame, model, options);

    QPointer<ContactAddPageWidget> self(this);
    QPointer<ContactAddPageModel> guard(model);
    m_frame->setMainButton(tzText(QStringLiteral("esbbngpz")), [self, guard]() -> QCoro::Task<void> {
        auto wait = awaitLoad(self);
        const bool loaded = co_await std::move(wait);
        if (!self)
            co_return;
        if (!loaded) {
            self->m_lastSaveEnd = ContactAddSaveEnd::NotLoaded;
            Q_EMIT self->saveEnded();
            co_return;
        }
        const ContactAddSaveEnd end = co_await runContactAddSave(guard);
        if (!self)
            co_return;
        self->m_lastSaveEnd = end;
        Q_EMIT self->saveEnded();
    });
    connect(model, &ContactAddPageModel::mainTabWanted, this, [this] { m_frame->tabs()->setCurrentIndex(0); });
    connect(m_form, &ContactFormView::pictureTapped, this, [this, guard] {
        launchFlow<AvatarUploadEnd>(this, runAvatarUpload(QPointer<ContactFormModel>(guard.data()), true), [this](AvatarUploadEnd) { Q_EMIT uploadEnded(); });
    });
    bindRefresh(this, [this] {
        m_frame->setTitle(tzText(QStringLiteral("wproh4fj")));
        m_frame->setHeadingText(tzText(QStringLiteral("zacgoaaf")));
    });

    QTimer::singleShot(0, this, &ContactAddPageWidget::startLoad);
    // The Name field takes the focus when the screen opens.
    QTimer::singleShot(0, this, [this] {
        if (m_model->contactAliasField)
            m_model->contactAliasField->lineEdit()->setFocus();
    });
}

ContactAddPageWidget::~ContactAddPageWidget() { m_model->dispose(); }

void ContactAddPageWidget::startLoad()
{
    // Without a backend client (the screenshot tool) there is nothing to load.
    if (!SupaTessaro::isInitialized())
        return;
    m_loaded = false;
    m_loadEnd.reset();
    QPointer<ContactAddPageModel> guard(m_model.get());
    launchFlow<ContactAddLoadEnd>(this, runContactAddLoad(guard), [this](ContactAddLoadEnd end) {
        m_loaded = true;
        m_loadEnd = end;
        Q_EMIT loaded();
    });
}

// Nothing is saved before the opening's read has ended: a Save pressed earlier
// waits for it. One pressed after a failed read reads again and stops, so that
// the user sees the book the contact would go into before the next Save stores
// it (the read's failure, if any, is said by the read). true when Save may go on.
QCoro::Task<bool> ContactAddPageWidget::awaitLoad(QPointer<ContactAddPageWidget> page)
{
    if (!page)
        co_return false;
    if (page->m_loadEnd == ContactAddLoadEnd::Failed) {
        page->startLoad();
        auto reloaded = signalOrGone(page, &ContactAddPageWidget::loaded);
        co_await std::move(reloaded);
        co_return false;
    }
    if (!page->m_loaded && SupaTessaro::isInitialized()) {
        auto loaded = signalOrGone(page, &ContactAddPageWidget::loaded);
        const bool stillThere = co_await std::move(loaded);
        if (!stillThere)
            co_return false;
    }
    co_return page && page->m_loadEnd != ContactAddLoadEnd::Failed;
}
