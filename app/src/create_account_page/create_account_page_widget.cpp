/*
 * Builds the create-account screen inside an AuthPageFrame: a heading, three text fields held by
 * the model, the create button and a link to the sign-in screen. Texts, styles and labels are set
 * in retranslate, which bindRefresh ties to the page's refresh. The button's flowAction runs
 * runCreateAccount with a draft read from the fields. It hands the AccountCreation to
 * applyCreateEnd, which stores the pre-check rows in the model and lets tellCreateAccountEnd
 * report the end.
 */
#include "create_account_page/create_account_page_widget.h"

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

CreateAccountPageWidget::CreateAccountPageWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CreateAccountPageWidget"));
    // The model is made before build, which reads its field slots, validators and visibility
    // flags.
    m_model = createModel(this, [] { return std::make_unique<CreateAccountPageModel>(); });
    build();
    QTimer::singleShot(0, this, [this] { update(); });
}

// The model's dispose clears its field pointers when the page is destroyed.
CreateAccountPageWidget::~CreateAccountPageWidget() { m_model->dispose(); }

void CreateAccountPageWidget::build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new AuthPageFrame(this);
    layout->addWidget(m_frame);
    QVBoxLayout *column = m_frame->column();
    const TzTextFieldStyle style = authFieldStyle(TessaroTheme::of(this));

    m_title = new QLabel(m_frame);
    m_title->setObjectName(QStringLiteral("title"));
    m_subtitle = new QLabel(m_frame);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    column->addWidget(m_title);
    column->addSpacing(12);
    column->addWidget(m_subtitle);
    column->addSpacing(24);

    // Reuses a field the model still points to; otherwise it makes one on the frame and gives it
    // the object name that tests look up with findChild.
    auto makeField = [&](QPointer<TzTextField> &slot, const char *name) {
        if (!slot) {
            slot = new TzTextField(QString(), style, m_frame);
            slot->setObjectName(QString::fromLatin1(name));
        }
        return slot.data();
    };
    TzTextField *email = makeField(m_model->emailField, "emailField");
    email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    TzTextField *password = makeField(m_model->passwordField, "passwordField");
    TzTextField *confirm = makeField(m_model->passwordConfirmField, "passwordConfirmField");
    // The validators come from the model, so the form's validate() applies the same rules as the
    // model's static checks.
    email->setValidator(asValidator(m_model->emailTextControllerValidator, this));
    password->setValidator(asValidator(m_model->passwordTextControllerValidator, this));
    confirm->setValidator(asValidator(m_model->passwordConfirmTextControllerValidator, this));
    bindPasswordVisibility(password, &m_model->passwordVisibility);
    bindPasswordVisibility(confirm, &m_model->passwordConfirmVisibility);
    // Each field joins the form and the column in this order, with 16 pixels of spacing after it.
    for (TzTextField *f : {email, password, confirm}) {
        m_model->formKey->addField(f);
        column->addWidget(f);
        column->addSpacing(16);
    }
    column->addSpacing(8);

    // flowAction runs the coroutine and passes its result to applyCreateEnd; the PageGuard lets
    // the run notice that the page has gone.
    m_create = new TzButtonWidget(
        QString(),
        flowAction<AccountCreation>(
            this, [this] { return runCreateAccount(PageGuard(this), createDraft()); },
            [this](AccountCreation result) { applyCreateEnd(std::move(result)); }),
        authButtonOptions(), {}, m_frame);
    m_create->setObjectName(QStringLiteral("createButton"));
    // Enter in a field starts nothing here: only the button creates the account.
    column->addWidget(m_create);
    column->addSpacing(24);

    // The link pushes the sign-in screen on top of this one.
    m_signInLine = makeLinkLine(m_frame, QStringLiteral("signInLine"), [] { pushScreen(QStringLiteral("loginPage")); });
    column->addWidget(m_signInLine);

    bindRefresh(this, [this] { retranslate(); });
}

void CreateAccountPageWidget::retranslate()
{
    const TessaroTheme &theme = TessaroTheme::of(this);
    m_frame->applyTheme();
    setAuthHeading(m_title, QStringLiteral("3q1lbsn7"), m_subtitle, QStringLiteral("0iu5p0rz"), theme);
    for (TzTextField *f : {emailField(), passwordField(), passwordConfirmField()})
        f->setStyle(authFieldStyle(theme));
    emailField()->setLabel(tzText(QStringLiteral("bbosvzxm")));
    passwordField()->setLabel(tzText(QStringLiteral("au3kv3bn")));
    passwordConfirmField()->setLabel(tzText(QStringLiteral("dqdjveco")));
    setEyeColor(passwordField(), theme.secondaryText());
    setEyeColor(passwordConfirmField(), theme.secondaryText());
    m_create->setText(tzText(QStringLiteral("7p2837az")));
    m_signInLine->setTexts(tzText(QStringLiteral("z30ifbo8")), tzText(QStringLiteral("8v9w1y0k")));
    m_signInLine->setTheme(theme);
}

CreateAccountDraft CreateAccountPageWidget::createDraft()
{
    CreateAccountDraft draft;
    // A missing form counts as invalid; validate() also shows the fields' messages.
    draft.formValid = m_model->formKey && m_model->formKey->validate();
    draft.email = fieldText(emailField() ? emailField()->lineEdit() : nullptr);
    draft.password = fieldText(passwordField() ? passwordField()->lineEdit() : nullptr);
    draft.passwordConfirm = fieldText(passwordConfirmField() ? passwordConfirmField()->lineEdit() : nullptr);
    return draft;
}

void CreateAccountPageWidget::applyCreateEnd(AccountCreation result)
{
    // Only a run whose pre-check answered carries rows, so an invalid run or one that failed early
    // leaves the model's earlier answer.
    if (result.registeredUserRows)
        m_model->registeredUserRows = *result.registeredUserRows;
    update();
    // The rows are stored first, because tellCreateAccountEnd may move to another screen.
    tellCreateAccountEnd(result);
}
