#pragma once

#include "contact_add_page/contact_add_page_model.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class ContactFormView;
class EditPageFrame;

// The add-contact screen: one new contact with its details, picture and tags,
// stored in a book of the user (or one shared with the right to add).
class ContactAddPageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ContactAddPageWidget(QWidget *parent = nullptr);
    ~ContactAddPageWidget() override;

    ContactAddPageModel *model() const { return m_model.get(); }
    EditPageFrame *frame() const { return m_frame; }
    ContactFormView *form() const { return m_form; }
    bool isLoaded() const { return m_loaded; }
    std::optional<ContactAddSaveEnd> lastSaveEnd() const { return m_lastSaveEnd; }

Q_SIGNALS:
    // The loader has ended (whatever its outcome).
    void loaded();
    // Save has ended; lastSaveEnd() says how.
    void saveEnded();
    // A picture upload has ended.
    void uploadEnded();

private:
    void startLoad();
    static QCoro::Task<bool> awaitLoad(QPointer<ContactAddPageWidget> page);

    std::unique_ptr<ContactAddPageModel> m_model;
    EditPageFrame *m_frame = nullptr;
    ContactFormView *m_form = nullptr;
    bool m_loaded = false;
    std::optional<ContactAddLoadEnd> m_loadEnd;
    std::optional<ContactAddSaveEnd> m_lastSaveEnd;
};
