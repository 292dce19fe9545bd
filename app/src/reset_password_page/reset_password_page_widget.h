/*
 * Declares the reset-request screen. It owns its model through a unique_ptr, while the frame,
 * labels, button and link lines are plain pointers set in build under a Qt parent. The public
 * getters give tests the field, button, link lines and frame without reaching into the model.
 */
#pragma once

#include "reset_password_page/reset_password_page_model.h"

#include <QWidget>

#include <memory>

class AuthPageFrame;
class LinkLine;
class QLabel;
class TzButtonWidget;

// The password-reset request screen ("resetPasswordPage", "/password"), reached
// by its route only.
class ResetPasswordPageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ResetPasswordPageWidget(QWidget *parent = nullptr);
    ~ResetPasswordPageWidget() override;

    ResetPasswordPageModel *model() const { return m_model.get(); }
    // The model holds the field as a QPointer, so this returns null once the field is deleted;
    // callers in the .cpp check for that.
    TzTextField *emailField() const { return m_model->emailField; }
    TzButtonWidget *sendButton() const { return m_send; }
    LinkLine *signUpLine() const { return m_signUpLine; }
    LinkLine *signInLine() const { return m_signInLine; }
    AuthPageFrame *frame() const { return m_frame; }

private:
    void build();
    void retranslate();
    // Validates the form and gathers what "Send link" takes.
    ResetRequestDraft requestDraft();

    // The destructor calls dispose on this model, and the getters above use it, so it must exist
    // from construction until destruction.
    std::unique_ptr<ResetPasswordPageModel> m_model;
    AuthPageFrame *m_frame = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    TzButtonWidget *m_send = nullptr;
    LinkLine *m_signUpLine = nullptr;
    LinkLine *m_signInLine = nullptr;
};
