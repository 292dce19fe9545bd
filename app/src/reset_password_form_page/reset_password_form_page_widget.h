#pragma once

#include "reset_password_form_page/reset_password_form_page_model.h"

#include <QWidget>

#include <memory>

class AuthPageFrame;
class QLabel;
class TessaroTheme;
class TzButtonWidget;

// The new-password screen ("resetPasswordFormPage", "/password/reset"), reached
// by its route only.
class ResetPasswordFormPageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ResetPasswordFormPageWidget(QWidget *parent = nullptr);
    ~ResetPasswordFormPageWidget() override;

    ResetPasswordFormPageModel *model() const { return m_model.get(); }
    TzTextField *passwordField() const { return m_model->passwordField; }
    TzTextField *passwordConfirmField() const { return m_model->passwordConfirmField; }
    TzButtonWidget *sendButton() const { return m_send; }
    AuthPageFrame *frame() const { return m_frame; }

    // This screen's own field look: focused outline brand red, error outline
    // 0xFFB90A00.
    static TzTextFieldStyle fieldStyle(const TessaroTheme &theme);

private:
    void build();
    void retranslate();
    // Validates the form and gathers what "Send" takes.
    NewPasswordDraft newPasswordDraft();
    // Keeps the service's answer and tells how "Send" ended.
    void applyNewPasswordEnd(NewPasswordResult result);

    std::unique_ptr<ResetPasswordFormPageModel> m_model;
    AuthPageFrame *m_frame = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    TzButtonWidget *m_send = nullptr;
};
