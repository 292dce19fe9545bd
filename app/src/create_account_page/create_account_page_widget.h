#pragma once

#include "create_account_page/create_account_page_model.h"

#include <QWidget>

#include <memory>

class AuthPageFrame;
class LinkLine;
class QLabel;
class TzButtonWidget;

// The create-account screen ("createAccountPage", "/register").
class CreateAccountPageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CreateAccountPageWidget(QWidget *parent = nullptr);
    ~CreateAccountPageWidget() override;

    CreateAccountPageModel *model() const { return m_model.get(); }
    TzTextField *emailField() const { return m_model->emailField; }
    TzTextField *passwordField() const { return m_model->passwordField; }
    TzTextField *passwordConfirmField() const { return m_model->passwordConfirmField; }
    TzButtonWidget *createButton() const { return m_create; }
    LinkLine *signInLine() const { return m_signInLine; }
    AuthPageFrame *frame() const { return m_frame; }

private:
    void build();
    void retranslate();
    // Validates the form and gathers what the create action takes.
    CreateAccountDraft createDraft();
    // Keeps the pre-check's answer and tells how the run ended.
    void applyCreateEnd(AccountCreation result);

    std::unique_ptr<CreateAccountPageModel> m_model;
    AuthPageFrame *m_frame = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    TzButtonWidget *m_create = nullptr;
    LinkLine *m_signInLine = nullptr;
};
