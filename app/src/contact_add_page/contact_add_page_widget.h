#pragma once

#include "components/frame/form_page.h"
#include "contact_add_page/contact_add_page_model.h"

#include <memory>
#include <optional>

class ContactFormView;

// The add-contact screen: one new contact with its details, picture and tags,
// stored in a book of the user (or one shared with the right to add).
class ContactAddPageWidget : public FormPageOf<ContactAddSaveEnd>
{
    Q_OBJECT
public:
    explicit ContactAddPageWidget(QWidget *parent = nullptr);
    ~ContactAddPageWidget() override;

    ContactAddPageModel *model() const { return m_model.get(); }
    ContactFormView *form() const { return m_form; }

Q_SIGNALS:
    // A picture upload has ended.
    void uploadEnded();

private:
    void startLoad();
    void applyBooks(const ContactAddBooks &read);
    void applyChoices(const ContactAddChoices &read);
    QCoro::Task<ContactAddSave> startSave();
    QCoro::Task<ContactAddSave> saveOnceUploaded(quint64 failuresAtPress);
    QCoro::Task<ContactAddSave> saveNow();
    ContactAddSaveEnd applySave(const ContactAddSave &save);

    std::unique_ptr<ContactAddPageModel> m_model;
    ContactFormView *m_form = nullptr;
    // How the last opening ended; none while it runs.
    std::optional<ContactAddLoadEnd> m_loadEnd;
};
