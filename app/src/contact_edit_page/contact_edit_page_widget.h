#pragma once

#include "components/frame/form_page.h"
#include "contact_edit_page/contact_edit_page_model.h"

#include <memory>
#include <optional>

class ContactFormView;

// The edit-contact screen: one stored contact (TzAppState.contactID) with its
// details, picture and the user's tags on it.
class ContactEditPageWidget : public FormPageOf<ContactEditSaveEnd>
{
    Q_OBJECT
public:
    explicit ContactEditPageWidget(QWidget *parent = nullptr);
    ~ContactEditPageWidget() override;

    ContactEditPageModel *model() const { return m_model.get(); }
    ContactFormView *form() const { return m_form; }
    // How the last opening ended; none while it runs.
    std::optional<ContactEditLoadEnd> loadEnd() const { return m_loadEnd; }

Q_SIGNALS:
    // A picture upload has ended.
    void uploadEnded();

private:
    void startLoad();
    void applyContact(const ContactEditContact &read);
    void applyChoices(const ContactRow &contact, const ContactEditChoices &read);
    QCoro::Task<ContactEditSave> startSave();
    QCoro::Task<ContactEditSave> saveOnceUploaded(quint64 failuresAtPress);
    QCoro::Task<ContactEditSave> saveNow();
    ContactEditSaveEnd applySave(const ContactEditSave &save);
    void refreshHeading();

    std::unique_ptr<ContactEditPageModel> m_model;
    ContactFormView *m_form = nullptr;
    std::optional<ContactEditLoadEnd> m_loadEnd;
};
