#pragma once

#include "contact_edit_page/contact_edit_page_model.h"

#include <QWidget>

#include <memory>

class ContactFormView;
class EditPageFrame;

// The edit-contact screen: one stored contact (TzAppState.contactID) with its
// details, picture and the user's tags on it.
class ContactEditPageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ContactEditPageWidget(QWidget *parent = nullptr);
    ~ContactEditPageWidget() override;

    ContactEditPageModel *model() const { return m_model.get(); }
    EditPageFrame *frame() const { return m_frame; }
    ContactFormView *form() const { return m_form; }
    bool isLoaded() const { return m_loadEnd.has_value(); }
    std::optional<ContactEditLoadEnd> loadEnd() const { return m_loadEnd; }
    std::optional<ContactEditSaveEnd> lastSaveEnd() const { return m_lastSaveEnd; }

Q_SIGNALS:
    // The loader has ended; loadEnd() says how.
    void loaded();
    // Save has ended; lastSaveEnd() says how.
    void saveEnded();
    // A picture upload has ended.
    void uploadEnded();

private:
    void startLoad();
    void refreshHeading();

    std::unique_ptr<ContactEditPageModel> m_model;
    EditPageFrame *m_frame = nullptr;
    ContactFormView *m_form = nullptr;
    std::optional<ContactEditLoadEnd> m_loadEnd;
    std::optional<ContactEditSaveEnd> m_lastSaveEnd;
};
