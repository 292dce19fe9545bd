#include "contact_edit_page/contact_edit_page_widget.h"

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

ContactEditPageWidget::ContactEditPageWidget(QWidget *parent)
    : FormPageOf<ContactEditSaveEnd>(QStringLiteral("person"), parent)
{
    setObjectName(QStringLiteral("ContactEditPageWidget"));
    m_model = createModel(this, [] { return std::make_unique<ContactEditPageModel>(); });

    ContactEditPageModel *model = m_model.get();
    ContactFormOptions options;
    options.keys = ContactFormKeys::editScreen();
    options.hiddenOffered = [model] { return model->hiddenOffered(TzAppState::instance().listShared); };
    options.chipsReady = [model] { return model->tagsKnown; };
    options.initialChips = [model] { return model->selectedTagNames; };
    m_form = new ContactFormView(frame(), model, options);

    setSaveFlow<ContactEditSave>(
        tzText(QStringLiteral("j3ven90o")), [this] { return startSave(); },
        [](const ContactEditSave &save) { tellContactEditSave(save); }, [this](ContactEditSave save) { return applySave(save); });
    // The heading follows the Name field at each redraw of the screen.
    connect(model, &ContactFormModel::changed, this, &ContactEditPageWidget::refreshHeading);
    connect(frame()->tabs(), &TzTabs::currentChanged, this, &ContactEditPageWidget::refreshHeading);
    connect(m_form, &ContactFormView::pictureTapped, this, [this] {
        QPointer<ContactEditPageWidget> self(this);
        startAvatarUpload(this, m_model.get(), false, [self] {
            if (self)
                Q_EMIT self->uploadEnded();
        });
    });
    bindRefresh(this, [this] {
        frame()->setTitle(tzText(QStringLiteral("qecsbmr2")));
        refreshHeading();
    });
    QTimer::singleShot(0, this, &ContactEditPageWidget::startLoad);
}

ContactEditPageWidget::~ContactEditPageWidget() { m_model->dispose(); }

void ContactEditPageWidget::refreshHeading()
{
    frame()->setHeadingName(textOf(m_model->contactAliasField), QString());
}

void ContactEditPageWidget::startLoad()
{
    // Without a backend client (the screenshot tool) there is nothing to read.
    if (!SupaTessaro::isInitialized()) {
        markLoaded();
        return;
    }
    m_loadEnd.reset();
    m_model->contactId = TzAppState::instance().contactID;
    startOpeningRead<ContactEditContact>(readContactToEdit(guard(), m_model->contactId),
                                         [this](ContactEditContact read) { applyContact(read); });
}

void ContactEditPageWidget::applyContact(const ContactEditContact &read)
{
    ContactEditPageModel *m = m_model.get();
    if (read.contacts)
        m->editedContactRows = read.contacts;
    if (read.end != ContactEditLoadEnd::Loaded || !read.contacts || read.contacts->isEmpty()) {
        tellContactEditLoad(read.end, read.error);
        m_loadEnd = read.end;
        return;
    }
    const ContactRow contact = read.contacts->first();
    m->ownBookRows = read.books;
    // The contact's book, without the change handler: its answer would reset the
    // group that the fields' filling sets.
    m->setBookQuietly(contact.bookId());
    Q_EMIT m->changed();
    // Started before this read's end is counted: loaded() waits for it too.
    startOpeningRead<ContactEditChoices>(readContactEditChoices(guard(), m->contactId, contact.bookId()),
                                         [this, contact](ContactEditChoices choices) { applyChoices(contact, choices); });
}

void ContactEditPageWidget::applyChoices(const ContactRow &contact, const ContactEditChoices &read)
{
    ContactEditPageModel *m = m_model.get();
    if (read.tags)
        m->setOwnTags(*read.tags);
    if (read.links) {
        m->contactTagRows = read.links;
        m->selectedTagNames.clear();
        m->loaded.tagIds.clear();
        for (const TagContactListViewRow &l : *read.links) {
            if (const auto name = l.name())
                m->selectedTagNames.append(*name);
            if (const auto id = l.getField<qint64>(QStringLiteral("tag_id")))
                m->loaded.tagIds.append(*id);
        }
        m->tagsKnown = true;
    }
    if (read.groups) {
        m->bookGroupRows = read.groups;
        // A book changed by the user meanwhile keeps the groups its own read brings.
        if (!read.groups->isEmpty() && m->bookDropDownValue == contact.bookId())
            m->setGroupOptions(*read.groups);
    }
    if (read.end != ContactEditLoadEnd::Loaded) {
        Q_EMIT m->changed();
        tellContactEditLoad(read.end, read.error);
        m_loadEnd = read.end;
        return;
    }
    m->fillFrom(contact);
    Q_EMIT m->changed();
    m_loadEnd = ContactEditLoadEnd::Loaded;
}

QCoro::Task<ContactEditSave> ContactEditPageWidget::startSave()
{
    if (m_loadEnd == ContactEditLoadEnd::Failed) {
        // After a failed opening the screen holds no contact to save: read it
        // again and show it; the next Save stores what the user then sees.
        startLoad();
        return formsave::endOnceLoaded<ContactEditSave>(this, ContactEditSave::of(ContactEditSaveEnd::NotLoaded));
    }
    // Nothing is saved before the opening has ended, nor while a picture is being
    // uploaded: a Save pressed earlier waits for both, then stores the form as
    // the user sees it.
    const quint64 failuresAtPress = m_model->uploadFailures;
    if (!isLoaded()) {
        return formsave::saveOnceLoaded<ContactEditSave>(
            this, [this, failuresAtPress] { return saveOnceUploaded(failuresAtPress); },
            ContactEditSave::of(ContactEditSaveEnd::Gone));
    }
    return saveOnceUploaded(failuresAtPress);
}

QCoro::Task<ContactEditSave> ContactEditPageWidget::saveOnceUploaded(quint64 failuresAtPress)
{
    return ::saveOnceUploaded<ContactEditSave>(this, m_model.get(), failuresAtPress, [this] { return saveNow(); },
                                               ContactEditSave::of(ContactEditSaveEnd::UploadFailed),
                                               ContactEditSave::of(ContactEditSaveEnd::Gone));
}

// The whole contact must have been read into the form (an opening that failed
// or found no contact leaves nothing to save).
QCoro::Task<ContactEditSave> ContactEditPageWidget::saveNow()
{
    ContactEditPageModel *m = m_model.get();
    if (!m->contactLoaded)
        return formsave::endNow(ContactEditSave::of(ContactEditSaveEnd::NotLoaded));
    frame()->tabs()->setCurrentIndex(0);
    ContactSaveValues values =
        m->saveValues(m->hiddenOffered(TzAppState::instance().listShared), m->loaded.draft.hidden);
    values.formValid = m->mainFormKey && m->mainFormKey->validate();
    values.knownTags = tagIdsByName(m->contactTagRows.value_or(QList<TagContactListViewRow>()));
    values.knownTags.insert(tagIdsByName(m->userTagRows.value_or(QList<TagRow>())));
    return runContactEditSave(guard(), m->contactId, std::move(values), m->loaded);
}

ContactEditSaveEnd ContactEditPageWidget::applySave(const ContactEditSave &save)
{
    if (save.duplicates)
        m_model->duplicateContactRows = save.duplicates;
    // The screen stays below the list: a later Save compares with what this one
    // stored, not with the first read.
    if (save.stored)
        m_model->loaded = *save.stored;
    return save.end;
}
