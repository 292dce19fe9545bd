#include "contact_add_page/contact_add_page_widget.h"

#include "app_state.h"
#include "backend/supabase/supa_tessaro.h"
#include "components/forms/contact/contact_avatar_upload.h"
#include "components/forms/contact/contact_form_view.h"
#include "components/frame/edit_page_frame.h"
#include "components/frame/save_once_loaded.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/widgets/tz_tabs.h"

#include <QTimer>

using namespace contactform;

ContactAddPageWidget::ContactAddPageWidget(QWidget *parent)
    : FormPageOf<ContactAddSaveEnd>(QStringLiteral("person"), parent)
{
    setObjectName(QStringLiteral("ContactAddPageWidget"));
    m_model = createModel(this, [] { return std::make_unique<ContactAddPageModel>(); });

    ContactFormOptions options;
    options.keys = ContactFormKeys::addScreen();
    ContactAddPageModel *model = m_model.get();
    options.hiddenOffered = [model] { return model->hiddenOffered(TzAppState::instance().listShared); };
    m_form = new ContactFormView(frame(), model, options);

    setSaveFlow<ContactAddSave>(
        tzText(QStringLiteral("esbbngpz")), [this] { return startSave(); },
        [](const ContactAddSave &save) { tellContactAddSave(save); }, [this](ContactAddSave save) { return applySave(save); });
    connect(m_form, &ContactFormView::pictureTapped, this, [this] {
        QPointer<ContactAddPageWidget> self(this);
        startAvatarUpload(this, m_model.get(), true, [self] {
            if (self)
                Q_EMIT self->uploadEnded();
        });
    });
    bindRefresh(this, [this] {
        frame()->setTitle(tzText(QStringLiteral("wproh4fj")));
        frame()->setHeadingText(tzText(QStringLiteral("zacgoaaf")));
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
    // Without a backend client (the screenshot tool) there is nothing to read.
    if (!SupaTessaro::isInitialized()) {
        markLoaded();
        return;
    }
    m_loadEnd.reset();
    const TzAppState &state = TzAppState::instance();
    startOpeningRead<ContactAddBooks>(readContactAddBooks(guard(), state.listBookID, state.bookID),
                                      [this](ContactAddBooks read) { applyBooks(read); });
}

void ContactAddPageWidget::applyBooks(const ContactAddBooks &read)
{
    if (read.end != ContactAddLoadEnd::Loaded) {
        tellContactAddLoad(read.error);
        m_loadEnd = read.end;
        return;
    }
    ContactAddPageModel *m = m_model.get();
    m->ownBookRows = read.books;
    // The drop-down's starting book is set once.
    if (!m->bookDropDownValue)
        m->setBookQuietly(read.startBook);
    if (read.loaderBook)
        m->loaderBookId = read.loaderBook;
    Q_EMIT m->changed();
    // Started before this read's end is counted: loaded() waits for it too.
    startOpeningRead<ContactAddChoices>(readContactAddChoices(guard(), m->loaderBookId),
                                        [this](ContactAddChoices choices) { applyChoices(choices); });
}

void ContactAddPageWidget::applyChoices(const ContactAddChoices &read)
{
    ContactAddPageModel *m = m_model.get();
    if (read.groups)
        m->bookGroupRows = read.groups;
    if (read.end != ContactAddLoadEnd::Loaded) {
        tellContactAddLoad(read.error);
        m_loadEnd = read.end;
        return;
    }
    m->setOwnTags(read.tags.value_or(QList<TagRow>()));
    Q_EMIT m->changed();

    // The loader's groups, unless the user has chosen another book meanwhile (its
    // own group read answers for it).
    const QList<GroupRow> groups = m->bookGroupRows.value_or(QList<GroupRow>());
    if (!groups.isEmpty() && m->bookDropDownValue == m->loaderBookId) {
        // On unless the user has switched it meanwhile.
        m->choices.fill(m->assignGroupSwitchValue, true);
        m->setGroupOptions(groups);
        Q_EMIT m->changed();
    }
    if (!m->bookDropDownValue) {
        m->noBookToSaveInto = true;
        Q_EMIT m->changed();
        m_loadEnd = ContactAddLoadEnd::NoBook;
        return;
    }
    m_loadEnd = ContactAddLoadEnd::Loaded;
}

QCoro::Task<ContactAddSave> ContactAddPageWidget::startSave()
{
    // After a failed opening, Save reads again and stops, so that the user sees
    // the book the contact would go into before the next Save stores it (the
    // read's failure, if any, is said by the read).
    const ContactAddSave notLoaded = ContactAddSave::of(ContactAddSaveEnd::NotLoaded);
    if (m_loadEnd == ContactAddLoadEnd::Failed) {
        startLoad();
        return formsave::endOnceLoaded<ContactAddSave>(this, notLoaded);
    }
    // Nothing is saved before the opening has ended, nor while a picture is being
    // uploaded: a Save pressed earlier waits for both.
    const quint64 failuresAtPress = m_model->uploadFailures;
    if (!isLoaded()) {
        return formsave::saveOnceLoaded<ContactAddSave>(
            this,
            [this, notLoaded, failuresAtPress] {
                return m_loadEnd == ContactAddLoadEnd::Failed ? formsave::endNow(notLoaded)
                                                               : saveOnceUploaded(failuresAtPress);
            },
            ContactAddSave::of(ContactAddSaveEnd::Gone));
    }
    return saveOnceUploaded(failuresAtPress);
}

QCoro::Task<ContactAddSave> ContactAddPageWidget::saveOnceUploaded(quint64 failuresAtPress)
{
    return ::saveOnceUploaded<ContactAddSave>(this, m_model.get(), failuresAtPress, [this] { return saveNow(); },
                                              ContactAddSave::of(ContactAddSaveEnd::UploadFailed),
                                              ContactAddSave::of(ContactAddSaveEnd::Gone));
}

QCoro::Task<ContactAddSave> ContactAddPageWidget::saveNow()
{
    frame()->tabs()->setCurrentIndex(0);
    ContactAddPageModel *m = m_model.get();
    ContactSaveValues values = m->saveValues(m->hiddenOffered(TzAppState::instance().listShared), false);
    values.formValid = m->mainFormKey && m->mainFormKey->validate();
    values.knownTags = tagIdsByName(m->userTagRows.value_or(QList<TagRow>()));
    return runContactAddSave(guard(), std::move(values));
}

ContactAddSaveEnd ContactAddPageWidget::applySave(const ContactAddSave &save)
{
    if (save.duplicates)
        m_model->duplicateContactRows = save.duplicates;
    return save.end;
}
