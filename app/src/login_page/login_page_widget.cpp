/*
 * Builds the sign-in screen inside an AuthPageFrame column and keeps the email and password fields
 * on the model, reusing any the model already holds. Build leaves texts and themed styles empty;
 * retranslate fills them, and bindRefresh runs it. A sign-in starts from the button through
 * flowAction, or from Enter in either field through launchFlow. Both paths gather a SignInDraft,
 * call runSignIn and pass the result to applySignInEnd, which stores the returned rows under the
 * start they came from. The session-ended notice follows the SessionEndNotice singleton's changed
 * signal.
 */
#include "login_page/login_page_widget.h"

#include "app_state.h"
#include "auth/session_end_notice.h"
#include "backend/build_settings.h"
#include "components/flow/flow_action.h"
#include "components/flow/screen_navigation.h"
#include "components/frame/link_line.h"
#include "components/frame/sign_in_frame.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/nav/nav.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/utils/utils.h"
#include "tessaro/widgets/async_action.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

LoginPageWidget::LoginPageWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LoginPageWidget"));
    m_model = createModel(this, [] { return std::make_unique<LoginPageModel>(); });
    // After the first frame: the stored theme and language, then a redraw.
    QTimer::singleShot(0, this, &LoginPageWidget::applyStoredChoices);
    build();
    QTimer::singleShot(0, this, [this] { update(); });
}

// The destructor body runs before m_model is destroyed and before QWidget deletes the children, so
// dispose still sees a live model and live widgets.
LoginPageWidget::~LoginPageWidget() { m_model->dispose(); }

// Plain concatenation of BuildSettings' web-app URL and /password, read again on each call.
QString LoginPageWidget::passwordPageAddress() { return BuildSettings::get().webappUrl + QStringLiteral("/password"); }

void LoginPageWidget::build()
{
    auto *layout = new QVBoxLayout(this);
    // No margins, so the frame fills the whole page.
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new AuthPageFrame(this);
    layout->addWidget(m_frame);
    QVBoxLayout *column = m_frame->column();
    const TessaroTheme &theme = TessaroTheme::of(this);

    // Texts are set by retranslate; here only the order and the spacing are fixed.
    m_title = new QLabel(m_frame);
    m_title->setObjectName(QStringLiteral("title"));
    m_subtitle = new QLabel(m_frame);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    column->addWidget(m_title);
    column->addSpacing(12);
    column->addWidget(m_subtitle);
    column->addSpacing(24);
    // Stays until the user signs in: the session may have ended while nobody
    // watched. The gap after it goes with it when it is hidden.
    m_sessionEnded = new QLabel(m_frame);
    m_sessionEnded->setObjectName(QStringLiteral("sessionEndedNotice"));
    m_sessionEnded->setTextFormat(Qt::PlainText);
    m_sessionEnded->setWordWrap(true);
    m_sessionEnded->setMargin(12);
    column->addWidget(m_sessionEnded);
    // Starts at zero size; showSessionEndNotice gives it 24 pixels of height only while the notice
    // is shown.
    m_sessionEndedGap = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    column->addItem(m_sessionEndedGap);
    // Called once here so the first layout matches the singleton's current state, not only its
    // later changes.
    showSessionEndNotice();
    connect(&SessionEndNotice::instance(), &SessionEndNotice::changed, this, &LoginPageWidget::showSessionEndNotice);

    // The fields belong to the model: they are created here, parented to the frame, only when the
    // model holds none yet.
    if (!m_model->loginField) {
        m_model->loginField = new TzTextField(QString(), authFieldStyle(theme), m_frame);
        m_model->loginField->setObjectName(QStringLiteral("emailField"));
        m_model->loginField->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    }
    if (!m_model->passwordField) {
        m_model->passwordField = new TzTextField(QString(), authFieldStyle(theme), m_frame);
        m_model->passwordField->setObjectName(QStringLiteral("passwordField"));
    }
    TzTextField *email = m_model->loginField;
    TzTextField *password = m_model->passwordField;
    email->setValidator(asValidator(m_model->loginTextControllerValidator, this));
    password->setValidator(asValidator(m_model->passwordTextControllerValidator, this));
    bindPasswordVisibility(password, &m_model->passwordVisibility);
    // Registering both fields with formKey is what makes validate() in signInDraft check them.
    m_model->formKey->addField(email);
    m_model->formKey->addField(password);
    // Each field passes its own start, so applySignInEnd files the run's answers under that field.
    connect(email, &TzTextField::submitted, this, [this] { signInOnEnter(SignInStart::EmailEnter); });
    connect(password, &TzTextField::submitted, this, [this] { signInOnEnter(SignInStart::PasswordEnter); });
    column->addWidget(email);
    column->addSpacing(16);
    column->addWidget(password);
    column->addSpacing(24);

    // The button's text stays empty until retranslate; its result is filed under
    // SignInStart::Button.
    m_signIn = new TzButtonWidget(
        QString(),
        flowAction<SignInResult>(
            this, [this] { return runSignIn(PageGuard(this), signInDraft()); },
            [this](SignInResult result) { applySignInEnd(SignInStart::Button, std::move(result)); }),
        authButtonOptions(), {}, m_frame);
    m_signIn->setObjectName(QStringLiteral("signInButton"));
    column->addWidget(m_signIn);
    column->addSpacing(24);

    // Sign-up pushes the account-creation screen inside the app; reset opens the web page outside
    // it.
    m_signUpLine = makeLinkLine(m_frame, QStringLiteral("signUpLine"), [] { pushScreen(QStringLiteral("createAccountPage")); });
    m_resetLine = makeLinkLine(m_frame, QStringLiteral("resetLine"), [] { launchURL(passwordPageAddress()); });
    column->addWidget(m_signUpLine);
    column->addSpacing(12);
    column->addWidget(m_resetLine);

    // retranslate fills in the texts and theme-dependent styles that build leaves empty.
    bindRefresh(this, [this] { retranslate(); });
}

void LoginPageWidget::retranslate()
{
    const TessaroTheme &theme = TessaroTheme::of(this);
    m_frame->applyTheme();
    setAuthHeading(m_title, QStringLiteral("sc1veaaj"), m_subtitle, QStringLiteral("gfwza016"), theme);
    m_sessionEnded->setText(sessionEndedText());
    jakarta(14, 500, theme.primaryText()).applyTo(m_sessionEnded);
    // The ID selector keeps the rule on this label only; the left border takes the theme's error
    // colour.
    m_sessionEnded->setStyleSheet(
        QStringLiteral("QLabel#sessionEndedNotice { background: %1; border-left: 4px solid %2; border-radius: 8px; }")
            .arg(theme.secondaryBackground().name(), theme.error().name()));
    // Field styles are rebuilt from the current theme on each call.
    for (TzTextField *f : {emailField(), passwordField()})
        f->setStyle(authFieldStyle(theme));
    emailField()->setLabel(tzText(QStringLiteral("88bhtxwa")));
    passwordField()->setLabel(tzText(QStringLiteral("fnsdpnfn")));
    setEyeColor(passwordField(), theme.secondaryText());
    m_signIn->setText(tzText(QStringLiteral("mqk3elm5")));
    m_signUpLine->setTexts(tzText(QStringLiteral("fba8k5jb")), tzText(QStringLiteral("rs3v198d")));
    m_signUpLine->setTheme(theme);
    m_resetLine->setTexts(tzText(QStringLiteral("dml9whlv")), tzText(QStringLiteral("83k3ewc0")));
    m_resetLine->setTheme(theme);
}

void LoginPageWidget::showSessionEndNotice()
{
    const bool shown = SessionEndNotice::instance().shown();
    m_sessionEnded->setVisible(shown);
    // 24 matches the spacing after the other blocks. changeSize alone does not trigger a relayout,
    // so the column is invalidated.
    m_sessionEndedGap->changeSize(0, shown ? 24 : 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_frame->column()->invalidate();
}

void LoginPageWidget::applyStoredChoices()
{
    const TzAppState &state = TzAppState::instance();
    setDarkModeSetting(themeModeFromSetting(state.theme()));
    setAppLanguage(state.lang());
}

SignInDraft LoginPageWidget::signInDraft()
{
    SignInDraft draft;
    // The && short-circuits: without a formKey the draft is invalid and validate is not called.
    draft.formValid = m_model->formKey && m_model->formKey->validate();
    // Exactly as typed: no trimming.
    draft.email = fieldText(emailField() ? emailField()->lineEdit() : nullptr);
    draft.password = fieldText(passwordField() ? passwordField()->lineEdit() : nullptr);
    return draft;
}

void LoginPageWidget::signInOnEnter(SignInStart start)
{
    // The same run as the button's, launched directly rather than through the button's flowAction.
    launchFlow<SignInResult>(this, runSignIn(PageGuard(this), signInDraft()),
                             [this, start](SignInResult result) { applySignInEnd(start, std::move(result)); });
}

void LoginPageWidget::applySignInEnd(SignInStart start, SignInResult result)
{
    // Each start has its own min-version slot. A result without rows leaves that slot, or
    // userRows, at its earlier value.
    if (result.minVersionRows)
        m_model->minVersionRowsFor(start) = *result.minVersionRows;
    if (result.userRows)
        m_model->userRows = *result.userRows;
    // The stored rows are in place before the redraw is requested and before the end is reported.
    update();
    tellSignInEnd(result);
}
