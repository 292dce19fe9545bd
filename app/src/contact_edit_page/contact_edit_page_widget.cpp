#include "contact_edit_page/contact_edit_page_widget.h"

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

ContactEditPageWidget::ContactEditPageWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ContactEditPageWidget"));
    m_model = createModel(this, [] { return std::make_unique<ContactEditPageModel>(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new EditPageFrame(this);
    layout->addWidget(m_frame);
    m_frame->setHeadingIcon(QStringLiteral("person"));

    ContactEditPageModel *model = m_model.get();
    ContactFormOptions options;
    options.keys = ContactFormKeys::editScreen();
    options.hiddenOffered = [model] { return model->hiddenOffered(TzAppState::instance().listShared); };
    options.chipsReady = [model] { return model->tagsKnown; };
    options.initialChips = [model] { return model->selectedTagNames; };
    m_form = new ContactFormView(m_frame, model, options);

    QPointer<ContactEditPageWidget> self(this);
    QPointer<ContactEditPageModel> guard(model);
    m_frame->setMainButton(tzText(QStringLiteral("j3ven90o")), [self, guard]() -> QCoro::Task<void> {
        if (self->m_loadEnd == ContactEditLoadEnd::Failed) {
            // After a failed opening the screen holds no contact to save: read it
            // again and show it; the next Save stores what the user then sees.
            self->startLoad();
            auto reloaded = qCoro(self.data(), &ContactEditPageWidget::loaded);
            co_await std::move(reloaded);
            if (!self)
                co_return;
            self->m_lastSaveEnd = ContactEditSaveEnd::NotLoaded;
            Q_EMIT self->saveEnded();
            co_return;
        }
        const ContactEditSaveEnd end = co_await runContactEditSave(guard);
        if (!self)
            co_return;
        self->m_lastSaveEnd = end;
        Q_EMIT self->saveEnded();
    });
    connect(model, &ContactFormModel::mainTabWanted, this, [this] { m_frame->tabs()->setCurrentIndex(0); });
    // The heading follows the Name field at each redraw of the screen.
    connect(model, &ContactFormModel::changed, this, &ContactEditPageWidget::refreshHeading);
    connect(m_frame->tabs(), &TzTabs::currentChanged, this, &ContactEditPageWidget::refreshHeading);
    connect(m_form, &ContactFormView::pictureTapped, this, [this, guard] {
        launchFlow<AvatarUploadEnd>(this, runAvatarUpload(QPointer<ContactFormModel>(guard.data()), false),
                                    [this](AvatarUploadEnd) { Q_EMIT uploadEnded(); });
    });
    bindRefresh(this, [this] {
        m_frame->setTitle(tzText(QStringLiteral("qecsbmr2")));
        refreshHeading();
    });
    QTimer::singleShot(0, this, &ContactEditPageWidget::startLoad);
}

ContactEditPageWidget::~ContactEditPageWidget() { m_model->dispose(); }

void ContactEditPageWidget::refreshHeading()
{
    m_frame->setHeadingName(textOf(m_model->contactAliasField), QString());
}

void ContactEditPageWidget::startLoad()
{
    // Without a backend client (the screenshot tool) there is nothing to load.
    if (!SupaTessaro::isInitialized())
        return;
    m_loadEnd.reset();
    QPointer<ContactEditPageModel> guard(m_model.get());
    launchFlow<ContactEditLoadEnd>(this, runContactEditLoad(guard), [this](ContactEditLoadEnd end) {
        m_loadEnd = end;
        Q_EMIT loaded();
    });
}
