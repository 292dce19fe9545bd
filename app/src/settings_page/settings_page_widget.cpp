/*
 * Builds the settings screen: theme and language drop-downs, a URL prefix field and a help link
 * inside one box, with a "Load again" notice that starts out hidden. The constructor creates the
 * model, builds the widgets and queues the opening read. Its result passes through applyLoad,
 * which fills the form, and then through applyLoadEnd, which shows either the form or the notice.
 * Save runs through setSaveFlow: startSave gathers a draft from saveDraft, and applySave passes
 * the ending back. m_failed links the load, Save and the retry on showing again; refresh puts
 * every text and look back.
 */
#include "settings_page/settings_page_widget.h"

#include "app_state.h"
#include "backend/supabase/supa_tessaro.h"
#include "components/frame/link_line.h"
#include "components/frame/edit_page_frame.h"
#include "components/frame/load_again_notice.h"
#include "components/frame/read_text.h"
#include "components/frame/save_once_loaded.h"
#include "components/frame/page_app_bar.h"
#include "components/frame/sign_in_frame.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/utils/utils.h"
#include "tessaro/widgets/async_action.h"
#include "tessaro/widgets/tz_button.h"

#include <QTimer>
#include <QVBoxLayout>

namespace {
// Turns each label key into its text in the current language, keeping the order, so entry i of the
// result labels option i; empty keys give an empty list.
QStringList translated(const QStringList &keys)
{
    QStringList out;
    for (const QString &k : keys)
        out << tzText(k);
    return out;
}

// "Load again" shows its spinner until the load it started has ended.
QCoro::Task<void> untilLoadEnded(QPointer<FormPage> page)
{
    auto waiting = FormPage::untilLoaded(page);
    co_await std::move(waiting);
}
} // namespace

// The order matters: the model must exist before build() reads it.
SettingsPageWidget::SettingsPageWidget(QWidget *parent)
    : FormPageOf<SettingsSaveEnd>(QStringLiteral("settings"), parent)
{
    setObjectName(QStringLiteral("SettingsPageWidget"));
    m_model = createModel(this, [] { return std::make_unique<SettingsPageModel>(); });
    // Queued, so startLoad runs after build() has made m_notice and m_formBox, which applyLoadEnd
    // uses even when markLoaded ends the load at once.
    QTimer::singleShot(0, this, &SettingsPageWidget::startLoad);
    build();
    QTimer::singleShot(0, this, [this] { update(); });
}

SettingsPageWidget::~SettingsPageWidget() { m_model->dispose(); }

void SettingsPageWidget::startLoad()
{
    // Without a backend client (the screenshot tool) there is nothing to load.
    if (!SupaTessaro::isInitialized()) {
        markLoaded();
        return;
    }
    // Each call starts a fresh read; its result goes to applyLoad on this page.
    startOpeningRead<SettingsLoad>(runSettingsLoad(guard()), [this](SettingsLoad load) { applyLoad(std::move(load)); });
}

void SettingsPageWidget::applyLoad(SettingsLoad load)
{
    // Every ending is reported, failures included, before the form changes.
    tellSettingsLoadEnd(load);
    if (load.end == SettingsLoadEnd::Loaded) {
        m_model->userRows = load.rows;
        const TzAppState &state = TzAppState::instance();
        // A choice the user made before the read answered stays.
        if (m_model->languageDropDownValueController)
            m_model->languageDropDownValueController->fillRead(state.lang());
        if (m_model->themeDropDownValueController)
            m_model->themeDropDownValueController->fillRead(state.theme());
        if (TzTextField *field = urlPrefixField()) {
            // With no rows the field is emptied; otherwise the first row's prefix is shown.
            fillReadText(field, load.rows.isEmpty() ? QString() : load.rows.first().connectionUrlPrefix());
            QPointer<TzTextField> prefix(field);
            // Deferred and tied to the field, so the cursor moves to the end after the text is in
            // place; the call is dropped if the field is deleted first.
            QTimer::singleShot(0, field, [prefix] { prefix->lineEdit()->setCursorPosition(prefix->text().size()); });
        }
        update();
    }
    // Runs for every ending, so a failure changes only the notice and the form's visibility.
    applyLoadEnd(load.end);
}

void SettingsPageWidget::applyLoadEnd(SettingsLoadEnd end)
{
    // Gone leaves the screen and m_failed as they were.
    if (end == SettingsLoadEnd::Gone)
        return;
    // Any ending other than QueryFailed clears a failure, so a successful retry hides the notice
    // and shows the form and Save again.
    m_failed = end == SettingsLoadEnd::QueryFailed;
    m_notice->setVisible(m_failed);
    m_formBox->setVisible(!m_failed);
    saveButton()->setVisible(!m_failed);
}

// The prefix and the choices are the user's row as read: a Save pressed before
// the read answered waits for it, then stores what the screen shows.
QCoro::Task<SettingsSave> SettingsPageWidget::startSave()
{
    if (!isLoaded())
        return formsave::saveOnceLoaded<SettingsSave>(
            this,
            [this] {
                // Decided only once the load has ended: after a failed read, Save ends with
                // NotLoaded and nothing is sent; otherwise it saves what the screen shows then.
                return m_failed ? formsave::endNow(SettingsSave{SettingsSaveEnd::NotLoaded, std::nullopt})
                                : runSettingsSave(guard(), saveDraft());
            },
            SettingsSave{});
    return runSettingsSave(guard(), saveDraft());
}

SettingsDraft SettingsPageWidget::saveDraft()
{
    SettingsDraft draft;
    // Without a formKey the draft is invalid and nothing is validated; validate() runs only when
    // the key exists.
    draft.formValid = m_model->formKey && m_model->formKey->validate();
    // Theme and language come from the model's values, which the drop-downs' handlers update.
    draft.theme = m_model->themeDropDownValue;
    draft.lang = m_model->languageDropDownValue;
    // As typed, untrimmed.
    draft.prefix = fieldText(urlPrefixField() ? urlPrefixField()->lineEdit() : nullptr);
    return draft;
}

SettingsSaveEnd SettingsPageWidget::applySave(SettingsSave save)
{
    // Repaints and returns the ending unchanged for the save flow to act on.
    update();
    return save.end;
}

// Both drop-downs share this look; only the hint and the height differ (no fixed height for the
// theme, 40 for language). The colours come from the theme current at the call, so refresh picks
// up a new theme.
TessaroDropDownOptions SettingsPageWidget::dropDownLook(const QString &hint, std::optional<int> height) const
{
    const TessaroTheme &theme = TessaroTheme::of(this);
    TessaroDropDownOptions o;
    o.hintText = hint;
    o.icon = TzIcon::named(QStringLiteral("keyboard_arrow_down"), 24, theme.secondaryText());
    o.width = kAuthFormWidth;
    o.height = height;
    o.fillColor = theme.secondaryBackground();
    o.textStyle = theme.bodyMedium().override(QStringLiteral("Manrope"));
    o.elevation = 2;
    o.borderRadius = 12;
    o.isSearchable = false;
    return o;
}

void SettingsPageWidget::build()
{
    QVBoxLayout *outerColumn = frame()->body();
    outerColumn->setSpacing(0);
    QPointer<SettingsPageWidget> self(this);
    // Retry: starts a load only while the page still exists, and returns a task that waits for
    // that load to end.
    m_notice = new LoadAgainNotice(QStringLiteral("st2k8mwv"), [self] {
        if (self)
            self->startLoad();
        return untilLoadEnded(QPointer<FormPage>(self.data()));
    }, outerColumn->parentWidget());
    // Kept out of sight until a load fails.
    m_notice->setFixedWidth(kAuthFormWidth);
    m_notice->hide();
    outerColumn->addWidget(m_notice, 0, Qt::AlignHCenter);
    // The form's rows in one box, so that a failed load can put it away whole.
    m_formBox = new QWidget(outerColumn->parentWidget());
    m_formBox->setObjectName(QStringLiteral("settingsForm"));
    auto *column = new QVBoxLayout(m_formBox);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    outerColumn->addWidget(m_formBox, 0, Qt::AlignHCenter);
    // Every form row is a child of the box, so hiding the box hides them all.
    QWidget *content = m_formBox;

    SettingsPageModel *model = m_model.get();
    // Made on first use and kept for the life of the screen.
    if (!model->themeDropDownValueController)
        model->themeDropDownValueController = std::make_unique<FormFieldController<QString>>();
    if (!model->languageDropDownValueController)
        model->languageDropDownValueController = std::make_unique<FormFieldController<QString>>();
    // The hint starts out empty; refresh sets the translated hint and the labels.
    m_theme = new TessaroDropDown<QString>(
        model->themeDropDownValueController.get(), SettingsPageModel::themeOptions(), {},
        [model](const std::optional<QString> &v) { model->onThemeChanged(v); }, dropDownLook({}, std::nullopt),
        content);
    m_theme->setObjectName(QStringLiteral("themeDropDown"));
    m_language = new TessaroDropDown<QString>(
        model->languageDropDownValueController.get(), SettingsPageModel::languageOptions(), {},
        [model](const std::optional<QString> &v) { model->onLanguageChanged(v); }, dropDownLook({}, 40), content);
    m_language->setObjectName(QStringLiteral("languageDropDown"));
    column->addWidget(m_theme, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(m_language, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    // A field the model already holds is reused; otherwise it is created inside the box.
    if (!model->urlPrefixField) {
        model->urlPrefixField = new TzTextField(QString(), authFieldStyle(TessaroTheme::of(this)), content);
        model->urlPrefixField->setObjectName(QStringLiteral("urlPrefixField"));
    }
    model->urlPrefixField->setValidator(asValidator(model->urlPrefixTextControllerValidator, this));
    // Registering the field makes the form key's validate() cover the prefix as well.
    model->formKey->addField(model->urlPrefixField);
    column->addWidget(model->urlPrefixField, 0, Qt::AlignHCenter);
    column->addSpacing(8);

    auto *helpRow = new QWidget(content);
    helpRow->setFixedWidth(kAuthFormWidth);
    auto *helpLayout = new QHBoxLayout(helpRow);
    helpLayout->setContentsMargins(0, 0, 0, 0);
    m_help = new TextLink(helpRow);
    m_help->setObjectName(QStringLiteral("helpLink"));
    helpLayout->addStretch(1);
    helpLayout->addWidget(m_help);
    connect(m_help, &TextLink::activated, this, [] { launchURL(settingsHelpAddress()); });
    column->addWidget(helpRow, 0, Qt::AlignHCenter);
    column->addSpacing(24);

    // The form is the screen's model's (formKey); Save validates it.
    setSaveFlow<SettingsSave>(
        QString(), [this] { return startSave(); },
        [](const SettingsSave &save) { tellSettingsSaveEnd(save); },
        [this](SettingsSave save) { return applySave(std::move(save)); });
    frame()->setMainButtonPlacement(EditPageFrame::MainButtonPlacement::EndOfBody);
    saveButton()->setObjectName(QStringLiteral("saveButton"));

    bindRefresh(this, [this] { refresh(); });
    // Back on screen after a failed load (the page above it went): try again.
    whenShownAgain(this, [this] {
        // When the notice's button is already loading, a retry is under way, so no second read is
        // started.
        if (m_failed && !m_notice->button()->isLoading())
            startLoad();
    });
}

PageAppBar *SettingsPageWidget::appBar() const { return frame()->appBar(); }
PageHeading *SettingsPageWidget::heading() const { return frame()->heading(); }

void SettingsPageWidget::refresh()
{
    const TessaroTheme &theme = TessaroTheme::of(this);
    frame()->setTitle(tzText(QStringLiteral("a06dwhch")));
    frame()->setHeadingText(tzText(QStringLiteral("4n188pxu")));
    // Options and items are set again on every refresh so that hints and labels follow the current
    // language.
    m_theme->setOptions(dropDownLook(tzText(QStringLiteral("4bftepl2")), std::nullopt));
    m_theme->setItems(SettingsPageModel::themeOptions(), translated(SettingsPageModel::themeLabelKeys()));
    m_language->setOptions(dropDownLook(tzText(QStringLiteral("yad1g6k2")), 40));
    m_language->setItems(SettingsPageModel::languageOptions(), translated(SettingsPageModel::languageLabelKeys()));
    TzTextField *prefix = urlPrefixField();
    prefix->setStyle(authFieldStyle(theme));
    prefix->setLabel(tzText(QStringLiteral("1si1pgg9")));
    // Only a field that already shows an error is validated again, so the message switches
    // language without marking a field the user has not touched.
    if (!prefix->errorText().isEmpty())
        prefix->validate();
    // This link text is given inline in both languages rather than looked up by key.
    m_help->setText(tzVariableText(QStringLiteral("What is it?"), QStringLiteral("Co to jest?")));
    m_help->applyTheme(theme);
    saveButton()->setText(tzText(QStringLiteral("lxyhy5it")));
    update();
}
