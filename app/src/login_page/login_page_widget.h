#pragma once

#include "login_page/login_page_model.h"

#include <QWidget>

#include <memory>

class AuthPageFrame;
class LinkLine;
class QLabel;
class QSpacerItem;
class TzButtonWidget;

// The sign-in screen ("loginPage", "/login", and "/" while nobody is signed in).
// The widget is the screen's state: it makes its model in the constructor and
// disposes it in the destructor.
class LoginPageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LoginPageWidget(QWidget *parent = nullptr);
    ~LoginPageWidget() override;

    LoginPageModel *model() const { return m_model.get(); }
    TzTextField *emailField() const { return m_model->loginField; }
    TzTextField *passwordField() const { return m_model->passwordField; }
    TzButtonWidget *signInButton() const { return m_signIn; }
    LinkLine *signUpLine() const { return m_signUpLine; }
    LinkLine *resetLine() const { return m_resetLine; }
    AuthPageFrame *frame() const { return m_frame; }
    // Says that the session has ended elsewhere; hidden otherwise.
    QLabel *sessionEndedNotice() const { return m_sessionEnded; }

    // The address the reset link opens: the web application's "/password" page.
    static QString passwordPageAddress();

private:
    void build();
    void retranslate();
    void applyStoredChoices();
    void showSessionEndNotice();
    // Validates the form and gathers what the sign-in takes.
    SignInDraft signInDraft();
    // Enter in a field: every Enter starts a run (the button's guard is its own).
    void signInOnEnter(SignInStart start);
    // Keeps the run's answers for the start it came from and tells how it ended.
    void applySignInEnd(SignInStart start, SignInResult result);

    std::unique_ptr<LoginPageModel> m_model;
    AuthPageFrame *m_frame = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QLabel *m_sessionEnded = nullptr;
    QSpacerItem *m_sessionEndedGap = nullptr;
    TzButtonWidget *m_signIn = nullptr;
    LinkLine *m_signUpLine = nullptr;
    LinkLine *m_resetLine = nullptr;
};
