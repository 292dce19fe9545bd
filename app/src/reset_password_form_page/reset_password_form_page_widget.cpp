/*
 * Builds the new-password page inside an AuthPageFrame: a title, a subtitle, two password fields
 * bound to the model's validators and visibility flags, and a send button. The button's flow
 * action runs runSetNewPassword and then applyNewPasswordEnd. Both fields validate on every text
 * change and once after construction, so errors show before any input. retranslate restyles and
 * relabels the page on every refresh, and revalidates only fields already showing an error so that
 * the message follows the language.
 */
#include "reset_password_form_page/reset_password_form_page_widget.h"

#include "components/flow/flow_action.h"
#include "components/frame/sign_in_frame.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/utils/utils.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QColor kEyeColor = QColor::fromRgba(0xFF57636C);
const QColor kErrorOutline = QColor::fromRgba(0xFFB90A00);
} // namespace

ResetPasswordFormPageWidget::ResetPasswordFormPageWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ResetPasswordFormPageWidget"));
    m_model = createModel(this, [] { return std::make_unique<ResetPasswordFormPageModel>(); });
    build();
    // Always validating: both empty fields say "Field is required" from the start.
    QTimer::singleShot(0, this, [this] {
        for (TzTextField *f : {passwordField(), passwordConfirmField()})
            if (f)
                f->validate();
        update();
    });
}

// dispose clears the model's field pointers as the page is destroyed.
ResetPasswordFormPageWidget::~ResetPasswordFormPageWidget() { m_model->dispose(); }

TzTextFieldStyle ResetPasswordFormPageWidget::fieldStyle(const TessaroTheme &theme)
{
    // Uses the shared sign-in style, with the brand red for focus and kErrorOutline for errors.
    TzTextFieldStyle s = authFieldStyle(theme);
    s.focusedBorderColor = kBrandRed;
    s.errorBorderColor = kErrorOutline;
    return s;
}

void ResetPasswordFormPageWidget::build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new AuthPageFrame(this);
    m_frame->logoBand()->setClipRadius(8);
    layout->addWidget(m_frame);
    QVBoxLayout *column = m_frame->column();
    const TzTextFieldStyle style = fieldStyle(TessaroTheme::of(this));

    m_title = new QLabel(m_frame);
    m_title->setObjectName(QStringLiteral("title"));
    m_subtitle = new QLabel(m_frame);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    column->addWidget(m_title);
    column->addSpacing(12);
    column->addWidget(m_subtitle);
    column->addSpacing(24);

    auto makeField = [&](QPointer<TzTextField> &slot, const char *name, const ModelValidator &validator,
                         bool *visibility) {
        // A field the model already holds is reused; otherwise a new one is created with the frame
        // as its parent.
        if (!slot) {
            slot = new TzTextField(QString(), style, m_frame);
            slot->setObjectName(QString::fromLatin1(name));
        }
        TzTextField *f = slot;
        f->setValidator(asValidator(validator, this));
        bindPasswordVisibility(f, visibility);
        // The field itself is the connection context, so validation runs on every edit.
        connect(f, &TzTextField::textChanged, f, [f] { f->validate(); });
        // Registering the field with formKey lets one validate call in newPasswordDraft check both
        // fields.
        m_model->formKey->addField(f);
        column->addWidget(f);
        column->addSpacing(16);
    };
    makeField(m_model->passwordField, "passwordField", m_model->passwordTextControllerValidator,
              &m_model->passwordVisibility);
    makeField(m_model->passwordConfirmField, "passwordConfirmField",
              m_model->passwordConfirmTextControllerValidator, &m_model->passwordConfirmVisibility);
    column->addSpacing(8);

    // PageGuard(this) lets runSetNewPassword stop if the page is destroyed during the request.
    m_send = new TzButtonWidget(
        QString(),
        flowAction<NewPasswordResult>(
            this, [this] { return runSetNewPassword(PageGuard(this), newPasswordDraft()); },
            [this](NewPasswordResult result) { applyNewPasswordEnd(std::move(result)); }),
        authButtonOptions(), {}, m_frame);
    m_send->setObjectName(QStringLiteral("sendButton"));
    column->addWidget(m_send);

    bindRefresh(this, [this] { retranslate(); });
}

void ResetPasswordFormPageWidget::retranslate()
{
    const TessaroTheme &theme = TessaroTheme::of(this);
    m_frame->applyTheme();
    setAuthHeading(m_title, QStringLiteral("1zekeccd"), m_subtitle, QStringLiteral("62d6vb2r"), theme);
    for (TzTextField *f : {passwordField(), passwordConfirmField()}) {
        f->setStyle(fieldStyle(theme));
        setEyeColor(f, kEyeColor);
        // Only an error already shown is recomputed, so it switches language without new errors
        // appearing.
        if (!f->errorText().isEmpty())
            f->validate();
    }
    passwordField()->setLabel(tzText(QStringLiteral("qykumhym")));
    passwordConfirmField()->setLabel(tzText(QStringLiteral("excg7pol")));
    m_send->setText(tzText(QStringLiteral("xlxni6ye")));
}

NewPasswordDraft ResetPasswordFormPageWidget::newPasswordDraft()
{
    NewPasswordDraft draft;
    // Validating here also shows each field's message; a null formKey counts as invalid.
    draft.formValid = m_model->formKey && m_model->formKey->validate();
    // A field that no longer exists is read through fieldText with nullptr.
    draft.password = fieldText(passwordField() ? passwordField()->lineEdit() : nullptr);
    draft.passwordConfirm = fieldText(passwordConfirmField() ? passwordConfirmField()->lineEdit() : nullptr);
    return draft;
}

void ResetPasswordFormPageWidget::applyNewPasswordEnd(NewPasswordResult result)
{
    // The answer is overwritten only when the service replied, so a mismatch or a closed page
    // keeps the last answer.
    if (result.passwordChanged)
        m_model->passwordChanged = *result.passwordChanged;
    update();
    tellNewPasswordEnd(result);
}
