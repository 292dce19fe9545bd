/*
 * Builds the Main, Personal and Tags tabs into the frame, gives the model the text fields it
 * creates, and forwards each widget's change to a model handler. Every redraw goes through
 * refresh(), which runs at construction, on each tab change, on the model's changed() and through
 * bindRefresh; it re-applies texts and theme and sets every widget from the model. Switches are
 * set with their signals blocked, so a redraw never counts as a user choice or emits changed()
 * again. The chips are built lazily, once the Tags tab has been shown and the screen reports them
 * ready, and are rebuilt only when the tag names change.
 */
#include "components/forms/contact/contact_form_view.h"

#include "components/frame/edit_page_frame.h"
#include "components/frame/form_tokens.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/widgets/tessaro_choice_chips.h"
#include "tessaro/widgets/tz_help_icon.h"
#include "tessaro/widgets/tz_network_image.h"
#include "tessaro/widgets/tz_spinner.h"
#include "tessaro/widgets/tz_switch.h"
#include "tessaro/widgets/tz_tabs.h"

#include <QHBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The form's tabs, in the order they are added.
constexpr int kMainTab = 0;
// These must follow the order of the addTab calls in the constructor, because applyTexts and the
// tab-change handler address the tabs by these numbers.
constexpr int kPersonalTab = 1;
constexpr int kTagsTab = 2;

QString chooseBookCaption()
{
    return tzVariableText(QStringLiteral("Choose address book"), QStringLiteral("Wybierz książkę"));
}

// One row of the form column, as wide as its fields.
QWidget *formRow(QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setFixedWidth(kFormWidth);
    return row;
}

// The field is parented to the widget holding the column, so the frame's widget tree owns it and
// the model only points at it.
TzTextField *makeField(QVBoxLayout *column, const QString &objectName)
{
    auto *field = new TzTextField(QString(), editFieldStyle(TessaroTheme::of()), column->parentWidget());
    field->setObjectName(objectName);
    column->addWidget(field, 0, Qt::AlignHCenter);
    return field;
}

// The switch sits in a row of form width so that it lines up with the text fields above it.
TzSwitch *makeSwitch(QVBoxLayout *column, const QString &objectName, bool checked)
{
    auto *row = formRow(column->parentWidget());
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *sw = new TzSwitch(QString(), checked, row);
    sw->setObjectName(objectName);
    layout->addWidget(sw);
    column->addWidget(row, 0, Qt::AlignHCenter);
    return sw;
}

// Skips equal values and blocks toggled while writing; otherwise the handlers would mark the
// switch as chosen by the user and emit changed(), which calls refresh() again.
void setQuietly(TzSwitch *sw, bool checked)
{
    if (sw->isChecked() == checked)
        return;
    const QSignalBlocker block(sw);
    sw->setChecked(checked);
}
}  // namespace

// Parented to the frame, so it is deleted with the frame. The model is held by QPointer because it
// may be destroyed first, which refresh() checks.
ContactFormView::ContactFormView(EditPageFrame *frame, ContactFormModel *model, ContactFormOptions options)
    : QObject(frame), m_frame(frame), m_model(model), m_options(std::move(options))
{
    const ContactFormKeys &k = m_options.keys;
    buildMain(m_frame->addTab(tzText(k.mainTab)));
    buildPersonal(m_frame->addTab(tzText(k.personalTab)));
    buildTags(m_frame->addTab(tzText(k.tagsTab)));
    connect(m_frame->tabs(), &TzTabs::currentChanged, this, [this](int index) {
        // Set before refresh() so that refreshChips can build the chips in this same redraw.
        if (index == kTagsTab)
            m_tagsTabSeen = true;
        refresh();
    });
    connect(m_model, &ContactFormModel::changed, this, &ContactFormView::refresh);
    bindRefresh(this, [this] { refresh(); });
    refresh();
}

ContactFormView::~ContactFormView() = default;

bool ContactFormView::eventFilter(QObject *watched, QEvent *event)
{
    // A click on the Hidden label switches, as the other rows' labels do.
    if (watched == m_hiddenCaption && event->type() == QEvent::MouseButtonRelease)
        m_hidden->click();
    // The base call's result is returned, so the label still receives its release event after the
    // click.
    return QObject::eventFilter(watched, event);
}

QWidget *ContactFormView::bookSpinner() const { return m_bookSpinner; }
QLabel *ContactFormView::noBookLabel() const { return m_noBook; }

TessaroDropDownOptions ContactFormView::dropDownLook(const QString &hint, const QString &searchHint) const
{
    return editDropDownLook(TessaroTheme::of(m_frame), hint, searchHint);
}

void ContactFormView::buildMain(QVBoxLayout *column)
{
    ContactFormModel *model = m_model;
    column->setSpacing(16);
    model->contactAliasField = makeField(column, QStringLiteral("contactAliasField"));
    model->contactAliasField->setValidator(asValidator(model->contactAliasTextControllerValidator, m_frame));
    model->mainFormKey->addField(model->contactAliasField);
    // The ID field accepts digits only and, like the name field, joins mainFormKey so that the
    // form's check covers both.
    model->contactIDField = makeField(column, QStringLiteral("contactIDField"));
    model->contactIDField->setDigitsOnly(true);
    model->contactIDField->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    model->contactIDField->setValidator(asValidator(model->contactIDTextControllerValidator, m_frame));
    model->mainFormKey->addField(model->contactIDField);

    auto *bookArea = formRow(column->parentWidget());
    auto *bookColumn = new QVBoxLayout(bookArea);
    bookColumn->setContentsMargins(0, 0, 0, 0);
    bookColumn->setSpacing(6);
    m_bookCaption = new QLabel(bookArea);
    m_bookCaption->setTextFormat(Qt::PlainText);
    bookColumn->addWidget(m_bookCaption);
    auto *spinner = new TzSpinner(bookArea);
    spinner->setObjectName(QStringLiteral("bookSpinner"));
    spinner->setFixedSize(24, 24);
    m_bookSpinner = spinner;
    bookColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    m_noBook = new QLabel(bookArea);
    m_noBook->setObjectName(QStringLiteral("noBookLabel"));
    m_noBook->setTextFormat(Qt::PlainText);
    m_noBook->setWordWrap(true);
    bookColumn->addWidget(m_noBook);
    // The drop-down starts with no items; refreshBookArea fills them from the own books on each
    // redraw, and a user's choice goes to onBookChanged.
    m_book = new TessaroDropDown<qint64>(
        model->bookDropDownValueController.get(), {}, {},
        [model](const std::optional<qint64> &v) { model->onBookChanged(v); }, dropDownLook({}, {}), bookArea);
    m_book->setObjectName(QStringLiteral("bookDropDown"));
    bookColumn->addWidget(m_book);
    column->addWidget(bookArea, 0, Qt::AlignHCenter);

    m_assignGroup = makeSwitch(column, QStringLiteral("assignGroupSwitch"), model->assignGroupSwitchValue);
    connect(m_assignGroup, &TzSwitch::toggled, this, [model](bool on) { model->onAssignGroupChanged(on); });
    // Shown only while Assign to group is on, as refresh() decides; its items come from the
    // model's group lists.
    m_group = new TessaroDropDown<qint64>(
        model->groupDropDownValueController.get(), {}, {},
        [model](const std::optional<qint64> &v) { model->onGroupChanged(v); }, dropDownLook({}, {}),
        column->parentWidget());
    m_group->setObjectName(QStringLiteral("groupDropDown"));
    column->addWidget(m_group, 0, Qt::AlignHCenter);

    m_favourite = makeSwitch(column, QStringLiteral("favouriteSwitch"), model->favouriteSwitchValue);
    // Like the other switches, a toggle marks the value as set by the user and asks for a redraw.
    connect(m_favourite, &TzSwitch::toggled, this, [model](bool on) {
        model->choices.set(model->favouriteSwitchValue, on);
        Q_EMIT model->changed();
    });

    // The Hidden row is built by hand because, unlike the rows makeSwitch builds, it carries a
    // help icon between its label and its switch.
    m_hiddenRow = formRow(column->parentWidget());
    m_hiddenRow->setObjectName(QStringLiteral("hiddenRow"));
    auto *hiddenLayout = new QHBoxLayout(m_hiddenRow);
    hiddenLayout->setContentsMargins(0, 0, 0, 0);
    hiddenLayout->setSpacing(8);
    // The "?" stands right after the label, the switch at the end as on the other rows.
    m_hiddenCaption = new QLabel(m_hiddenRow);
    m_hiddenCaption->setTextFormat(Qt::PlainText);
    // Lets eventFilter turn a mouse release on the label into a click on the switch.
    m_hiddenCaption->installEventFilter(this);
    m_hiddenHelp = new TzHelpIcon(QString(), m_hiddenRow);
    m_hiddenHelp->setObjectName(QStringLiteral("hiddenHelp"));
    m_hidden = new TzSwitch(QString(), model->hiddenSwitchValue, m_hiddenRow);
    m_hidden->setObjectName(QStringLiteral("hiddenSwitch"));
    hiddenLayout->addWidget(m_hiddenCaption);
    hiddenLayout->addWidget(m_hiddenHelp);
    hiddenLayout->addStretch(1);
    hiddenLayout->addWidget(m_hidden);
    column->addWidget(m_hiddenRow, 0, Qt::AlignHCenter);
    connect(m_hidden, &TzSwitch::toggled, this, [model](bool on) {
        model->choices.set(model->hiddenSwitchValue, on);
        Q_EMIT model->changed();
    });

    m_active = makeSwitch(column, QStringLiteral("activeSwitch"), model->activeSwitchValue);
    connect(m_active, &TzSwitch::toggled, this, [model](bool on) {
        model->choices.set(model->activeSwitchValue, on);
        Q_EMIT model->changed();
    });
    column->addStretch(1);
}

void ContactFormView::buildPersonal(QVBoxLayout *column)
{
    ContactFormModel *model = m_model;
    column->setSpacing(16);
    m_picture = new TzNetworkImage(column->parentWidget(), 100);
    m_picture->setObjectName(QStringLiteral("avatarPicture"));
    m_picture->setCursor(Qt::PointingHandCursor);
    column->addWidget(m_picture, 0, Qt::AlignHCenter);
    // A tap is only passed on as pictureTapped; choosing and uploading a picture is left to the
    // screen.
    connect(m_picture, &TzNetworkImage::tapped, this, &ContactFormView::pictureTapped);
    model->contactCompanyField = makeField(column, QStringLiteral("contactCompanyField"));
    model->contactPersonField = makeField(column, QStringLiteral("contactPersonField"));
    model->contactEmailField = makeField(column, QStringLiteral("contactEmailField"));
    model->contactPhoneField = makeField(column, QStringLiteral("contactPhoneField"));
    model->contactDescriptionField = makeField(column, QStringLiteral("contactDescriptionField"));
    column->addStretch(1);
}

// Holds only a spinner at first; refreshChips later inserts the chips at the top, above the
// spinner and the stretch.
void ContactFormView::buildTags(QVBoxLayout *column)
{
    m_tagsColumn = column;
    auto *spinner = new TzSpinner(column->parentWidget());
    spinner->setObjectName(QStringLiteral("chipsSpinner"));
    spinner->setFixedSize(24, 24);
    m_chipsSpinner = spinner;
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

// Runs on every refresh, so a change of language or theme reaches each label, style and drop-down
// hint without a separate signal.
void ContactFormView::applyTexts()
{
    const ContactFormKeys &k = m_options.keys;
    const TessaroTheme &theme = TessaroTheme::of(m_frame);
    ContactFormModel *model = m_model;
    const TzTextFieldStyle fieldStyle = editFieldStyle(theme);
    const QList<std::pair<TzTextField *, QString>> fields{
        {model->contactAliasField, k.name},       {model->contactIDField, k.id},
        {model->contactCompanyField, k.company},  {model->contactPersonField, k.person},
        {model->contactEmailField, k.email},      {model->contactPhoneField, k.phone},
        {model->contactDescriptionField, k.description}};
    for (const auto &[field, key] : fields) {
        // A field the model no longer points at is skipped.
        if (!field)
            continue;
        field->setStyle(fieldStyle);
        field->setLabel(tzText(key));
        // A shown message follows the language.
        if (!field->errorText().isEmpty())
            field->validate();
    }
    TzTabs *tabs = m_frame->tabs();
    tabs->setTabLabel(kMainTab, tzText(k.mainTab));
    tabs->setTabLabel(kPersonalTab, tzText(k.personalTab));
    tabs->setTabLabel(kTagsTab, tzText(k.tagsTab));
    m_bookCaption->setText(chooseBookCaption());
    theme.labelMedium().override(formFontFamily(), {.color = theme.secondaryText(), .fontSize = 12})
        .applyTo(m_bookCaption);
    m_noBook->setText(contactform::noOwnBookText());
    theme.bodyMedium().override(formFontFamily(), {.color = theme.error()}).applyTo(m_noBook);
    m_book->setOptions(dropDownLook(tzText(k.bookHint), tzText(k.bookSearch)));
    m_group->setOptions(dropDownLook(tzText(k.groupHint), tzText(k.groupSearch)));
    m_assignGroup->setCaption(tzText(k.assignGroup));
    m_favourite->setCaption(tzText(k.favourite));
    m_hiddenCaption->setText(tzText(k.hidden));
    theme.bodyMedium().applyTo(m_hiddenCaption);
    m_hidden->setAccessibleName(tzText(k.hidden));
    m_hiddenHelp->setText(tzText(k.hiddenTooltip));
    m_active->setCaption(tzText(k.active));
    // Both spinners are stored as QWidget but were created as TzSpinner in buildMain and
    // buildTags.
    static_cast<TzSpinner *>(m_bookSpinner)->setColor(theme.primary());
    static_cast<TzSpinner *>(m_chipsSpinner)->setColor(theme.primary());
}

// Three states: while the books are unread, only the spinner shows; when the books are read as
// none and no book is chosen, only the message shows; otherwise the drop-down shows. Example: an
// edit screen whose contact has book 4, with the own books read as empty, still shows the
// drop-down, because a book is chosen.
void ContactFormView::refreshBookArea()
{
    ContactFormModel *model = m_model;
    const bool known = model->ownBookRows.has_value();
    const bool noBook = known && model->ownBookRows->isEmpty() && !model->bookDropDownValue;
    m_bookSpinner->setVisible(!known);
    m_noBook->setVisible(noBook);
    m_book->setVisible(known && !noBook);
    // Items are reset on every redraw, and they are empty while the books are unread.
    m_book->setItems(model->ownBookIds(), model->ownBookNames());
}

void ContactFormView::refreshChips()
{
    ContactFormModel *model = m_model;
    // Without a chipsReady callback, the chips count as ready.
    const bool ready = !m_options.chipsReady || m_options.chipsReady();
    // The spinner stays until the screen is ready and the user's tags have been read.
    m_chipsSpinner->setVisible(!ready || !model->userTagRows);
    // Nothing is built before the Tags tab is first shown.
    if (!ready || !m_tagsTabSeen)
        return;
    // The chips' controller is made when the tab first shows them.
    if (!model->choiceChipsValueController)
        model->choiceChipsValueController = std::make_unique<FormFieldController<QStringList>>(
            m_options.initialChips ? m_options.initialChips() : QStringList());
    // Rebuilds only when the names have changed; the controller outlives a rebuild, so the
    // selection survives it.
    if (m_chips && m_chipLabels == model->tagNames)
        return;
    // On the first build m_chips is null, and deleting it does nothing.
    delete m_chips;
    m_chipLabels = model->tagNames;
    QList<ChipData> chips;
    for (const QString &name : std::as_const(model->tagNames))
        chips.append(ChipData{name});
    const TessaroTheme &theme = TessaroTheme::of(m_frame);
    TessaroChoiceChips::Options look;
    const TextStyle text = inFormFont(theme.bodyMedium());
    look.selectedChipStyle = ChipStyle{theme.primary(), text.override(formFontFamily(), {.color = QColor(Qt::white)}), 8};
    look.unselectedChipStyle = ChipStyle{theme.secondaryBackground(), text.override(formFontFamily(), {.color = theme.primaryText()}), 8};
    look.initialized = true;
    // The chips hold a guard rather than the raw model, since the chips may outlive it.
    QPointer<ContactFormModel> guard(model);
    m_chips = new TessaroChoiceChips(
        chips,
        [guard](const QStringList &) {
            if (guard)
                Q_EMIT guard->changed();
        },
        model->choiceChipsValueController.get(), look, m_tagsColumn->parentWidget());
    m_chips->setObjectName(QStringLiteral("tagChips"));
    m_chips->setFixedWidth(kFormWidth);
    // Index 0 puts the chips above the spinner and the stretch that buildTags added.
    m_tagsColumn->insertWidget(0, m_chips, 0, Qt::AlignHCenter);
}

// Returns early once the model is destroyed; otherwise it sets every widget from the model,
// writing the switches quietly.
void ContactFormView::refresh()
{
    if (!m_model)
        return;
    ContactFormModel *model = m_model;
    applyTexts();
    refreshBookArea();
    setQuietly(m_assignGroup, model->assignGroupSwitchValue);
    m_group->setVisible(model->assignGroupSwitchValue);
    m_group->setItems(model->groupIds, model->groupNames);
    setQuietly(m_favourite, model->favouriteSwitchValue);
    setQuietly(m_hidden, model->hiddenSwitchValue);
    // Without a hiddenOffered callback, the row is always shown.
    m_hiddenRow->setVisible(!m_options.hiddenOffered || m_options.hiddenOffered());
    setQuietly(m_active, model->activeSwitchValue);
    m_picture->setAddress(model->avatarUrl.value_or(QString()));
    refreshChips();
}
