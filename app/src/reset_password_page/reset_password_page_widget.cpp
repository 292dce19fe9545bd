/*
 * Builds the password-reset request screen inside an AuthPageFrame column: title, subtitle, the
 * model's e-mail field, the send button and two link lines. build only creates the widgets and
 * their wiring, and retranslate fills in texts, styles and theme through bindRefresh. "Send link"
 * gathers a draft with requestDraft, runs runSendResetLink behind a PageGuard and passes the
 * result to tellResetRequestEnd. The screen never navigates on its own; only the links push
 * routes.
 */
#include "reset_password_page/reset_password_page_widget.h"

#include "components/flow/flow_action.h"
#include "components/flow/screen_navigation.h"
#include "components/frame/link_line.h"
#include "components/frame/sign_in_frame.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/utils/utils.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

ResetPasswordPageWidget::ResetPasswordPageWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ResetPasswordPageWidget"));
    // The model is made through createModel with a factory, and build relies on it being there.
    m_model = createModel(this, [] { return std::make_unique<ResetPasswordPageModel>(); });
    build();
    // The form validates all the time: after the first frame the empty field
    // already says "Field is required".
    QTimer::singleShot(0, this, [this] {
        if (emailField())
            emailField()->validate();
        update();
    });
}

// dispose clears the model's pointer to the field before the model is freed.
ResetPasswordPageWidget::~ResetPasswordPageWidget() { m_model->dispose(); }

void ResetPasswordPageWidget::build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new AuthPageFrame(this);
    m_frame->logoBand()->setClipRadius(8);
    layout->addWidget(m_frame);
    QVBoxLayout *column = m_frame->column();

    m_title = new QLabel(m_frame);
    m_title->setObjectName(QStringLiteral("title"));
    m_subtitle = new QLabel(m_frame);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    column->addWidget(m_title);
    column->addSpacing(12);
    column->addWidget(m_subtitle);
    column->addSpacing(24);

    // A field is created only when the model has none. An existing one is reused and gets the
    // validator, form and signal wiring below.
    if (!m_model->emailField) {
        m_model->emailField = new TzTextField(QString(), authFieldStyle(TessaroTheme::of(this)), m_frame);
        m_model->emailField->setObjectName(QStringLiteral("emailField"));
        m_model->emailField->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    }
    TzTextField *email = m_model->emailField;
    // The model's validator function is wrapped for the field; the field itself stores no rule of
    // its own.
    email->setValidator(asValidator(m_model->emailTextControllerValidator, this));
    m_model->formKey->addField(email);
    // Validation runs on every change, so the message follows each keystroke without waiting for a
    // send.
    connect(email, &TzTextField::textChanged, email, [email] { email->validate(); });
    column->addWidget(email);
    column->addSpacing(24);

    // The screen stays, whatever the end.
    m_send = new TzButtonWidget(
        QString(),
        flowAction<ResetRequestResult>(
            this, [this] { return runSendResetLink(PageGuard(this), requestDraft()); },
            [this](ResetRequestResult result) {
                update();
                // The result reaches here for every end; only a Failed one with an error shows
                // anything.
                tellResetRequestEnd(result);
            }),
        authButtonOptions(), {}, m_frame);
    m_send->setObjectName(QStringLiteral("sendButton"));
    column->addWidget(m_send);
    column->addSpacing(24);

    // The two lines only push their routes; the reset screen stays on the stack, which is why the
    // test can pop back to it.
    m_signUpLine = makeLinkLine(m_frame, QStringLiteral("signUpLine"), [] { pushScreen(QStringLiteral("createAccountPage")); });
    m_signInLine = makeLinkLine(m_frame, QStringLiteral("signInLine"), [] { pushScreen(QStringLiteral("loginPage")); });
    column->addWidget(m_signUpLine);
    column->addSpacing(12);
    column->addWidget(m_signInLine);

    // build leaves every text empty; labels, styles and theme come only from retranslate when
    // bindRefresh calls it.
    bindRefresh(this, [this] { retranslate(); });
}

void ResetPasswordPageWidget::retranslate()
{
    const TessaroTheme &theme = TessaroTheme::of(this);
    m_frame->applyTheme();
    setAuthHeading(m_title, QStringLiteral("1nivl196"), m_subtitle, QStringLiteral("ezpjwosu"), theme);
    emailField()->setStyle(authFieldStyle(theme));
    emailField()->setLabel(tzText(QStringLiteral("7qmxhiky")));
    // A shown message follows the language too.
    if (!emailField()->errorText().isEmpty())
        emailField()->validate();
    m_send->setText(tzText(QStringLiteral("ag7klich")));
    m_signUpLine->setTexts(tzText(QStringLiteral("9y6l0flf")), tzText(QStringLiteral("n5dazg2s")));
    m_signUpLine->setTheme(theme);
    m_signInLine->setTexts(tzText(QStringLiteral("owoq5fzw")), tzText(QStringLiteral("fn57bt14")));
    m_signInLine->setTheme(theme);
}

ResetRequestDraft ResetPasswordPageWidget::requestDraft()
{
    ResetRequestDraft draft;
    // Without a form the draft is simply invalid, and validate returns false on any failed field.
    draft.formValid = m_model->formKey && m_model->formKey->validate();
    // As typed: the pattern already refuses surrounding blanks.
    draft.email = fieldText(emailField() ? emailField()->lineEdit() : nullptr);
    return draft;
}
