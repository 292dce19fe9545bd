/*
 * Builds the form shared by the add and edit group screens: app bar, heading, name and description
 * fields, a book drop-down, an active switch and a Save button, with texts picked by the model's
 * kind. The constructor builds the widgets at once and queues startLoads, which reads the books
 * and, when editing, the group. Each finished read calls loadEnded, and loaded() is emitted when
 * the count reaches zero. Until the book list arrives, a spinner holds the drop-down's place;
 * showBooks then swaps the drop-down in. refresh re-applies the theme and translated texts, then
 * copies the model's switch value and heading onto the widgets.
 */
#include "components/group_page_widget.h"

#include "account_page/page_app_bar.h"
#include "backend/supabase/supa_tessaro.h"
#include "login_page/auth_widgets.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/utils/utils.h"
#include "tessaro/widgets/async_action.h"
#include "tessaro/widgets/tz_button.h"
#include "tessaro/widgets/tz_spinner.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The texts in which the two kinds differ: the keys of each kind, and the inline
// pair of the book label.
struct KindTexts
{
    const char16_t *title;
    const char16_t *name;
    const char16_t *description;
    const char16_t *search;
    const char16_t *active;
    const char16_t *save;
};

const KindTexts &textsOf(GroupScreenKind kind)
{
    // Two fixed tables of translation keys, one per kind, in the field order of KindTexts; any
    // kind other than Add gets the edit table.
    static const KindTexts add{u"vnfcos49", u"tqqzage1", u"fcmgoidw", u"u7hgaip9", u"dtamvrtp", u"gn22yvz2"};
    static const KindTexts edit{u"66ak14eo", u"9lfnzctf", u"5hp8oovk", u"u6otuuiy", u"9rzasuxd", u"8veupq8u"};
    return kind == GroupScreenKind::Add ? add : edit;
}

// Turns a key from KindTexts into its translated text.
QString key(const char16_t *k) { return tzText(QString::fromUtf16(k)); }

QString bookLabelText(GroupScreenKind kind)
{
    // The book label passes inline English and Polish texts to tzVariableText instead of using
    // translation keys.
    return kind == GroupScreenKind::Add
        ? tzVariableText(QStringLiteral("Choose address book"), QString::fromUtf8("Wybierz książkę"))
        : tzVariableText(QStringLiteral("Choose address"), QString::fromUtf8("Wybierz książkę"));
}

}  // namespace

GroupPageWidget::GroupPageWidget(const ModelFactory &makeModel, QWidget *parent) : QWidget(parent)
{
    m_model = createModel(this, makeModel);
    // The reads that start after the first frame: the books, and the group.
    m_pendingLoads = m_model->kind == GroupScreenKind::Edit ? 2 : 1;
    setObjectName(m_model->kind == GroupScreenKind::Add ? QStringLiteral("GroupAddPageWidget")
                                                        : QStringLiteral("GroupEditPageWidget"));
    // Both timers fire only after the constructor returns, so build() has already made the widgets
    // the reads fill; startLoads is queued first and so runs before the queued update().
    QTimer::singleShot(0, this, &GroupPageWidget::startLoads);
    build();
    QTimer::singleShot(0, this, [this] { update(); });
}

// The model is disposed of together with the widget.
GroupPageWidget::~GroupPageWidget() { m_model->dispose(); }

void GroupPageWidget::startLoads()
{
    // Without a backend client (the screenshot tool) there is nothing to read.
    if (!SupaTessaro::isInitialized())
        return;
    // The reads finish later, so they hold a guarded pointer rather than this; both share one
    // ended callback that counts down m_pendingLoads. Without a backend client no read starts, so
    // loaded() is not emitted.
    QPointer<GroupPageWidget> self(this);
    auto ended = [self] { self->loadEnded(); };
    runGuardedAction(this, [self]() -> QCoro::Task<void> { co_await runGroupBooksLoad(self); }, ended);
    if (kind() == GroupScreenKind::Edit)
        runGuardedAction(this, [self]() -> QCoro::Task<void> { co_await runGroupLoad(self); }, ended);
}

void GroupPageWidget::loadEnded()
{
    // Example: editing starts at 2, so loaded() follows whichever of the two reads finishes
    // second.
    if (--m_pendingLoads == 0)
        Q_EMIT loaded();
}

TessaroDropDownOptions GroupPageWidget::dropDownLook() const
{
    const TessaroTheme &theme = TessaroTheme::of(this);
    TessaroDropDownOptions o;
    // Only the add screen shows a hint in the drop-down; the edit screen's options carry no hint
    // text.
    if (kind() == GroupScreenKind::Add)
        o.hintText = tzText(QStringLiteral("kn0q3doo"));
    o.searchHintText = key(textsOf(kind()).search);
    o.icon = TzIcon::named(QStringLiteral("keyboard_arrow_down"), 24, theme.secondaryText());
    o.width = kAuthFormWidth;
    o.height = 50;
    o.fillColor = theme.secondaryBackground();
    o.textStyle = theme.bodyMedium().override(QStringLiteral("Manrope"));
    o.searchTextStyle = o.textStyle;
    o.searchHintTextStyle = theme.labelMedium().override(QStringLiteral("Manrope"));
    o.elevation = 2;
    o.borderRadius = 12;
    o.isSearchable = true;
    return o;
}

void GroupPageWidget::build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_appBar = new PageAppBar(this);
    m_appBar->setObjectName(QStringLiteral("appBar"));
    layout->addWidget(m_appBar);

    auto [scroll, content] = makeTransparentScroll(this);
    m_content = content;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 24, 16, 16);
    column->setSpacing(0);
    column->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_heading = new PageHeading(QStringLiteral("groups"), content);
    m_heading->setObjectName(QStringLiteral("heading"));
    column->addWidget(m_heading, 0, Qt::AlignHCenter);
    column->addSpacing(24);

    GroupPageModel *model = m_model.get();
    const TzTextFieldStyle fieldStyle = authFieldStyle(TessaroTheme::of(this));
    // Fields the model already holds are reused and new ones are made only when missing; only the
    // name field gets the validator and is added to formKey.
    if (!model->groupNameField) {
        model->groupNameField = new TzTextField(QString(), fieldStyle, content);
        model->groupNameField->setObjectName(QStringLiteral("nameField"));
    }
    model->groupNameField->setValidator(asValidator(model->groupNameTextControllerValidator, this));
    model->formKey->addField(model->groupNameField);
    column->addWidget(model->groupNameField, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    if (!model->groupDescriptionField) {
        model->groupDescriptionField = new TzTextField(QString(), fieldStyle, content);
        model->groupDescriptionField->setObjectName(QStringLiteral("descriptionField"));
    }
    column->addWidget(model->groupDescriptionField, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    m_bookLabel = new QLabel(content);
    m_bookLabel->setObjectName(QStringLiteral("bookLabel"));
    m_bookLabel->setTextFormat(Qt::PlainText);
    m_bookLabel->setFixedWidth(kAuthFormWidth);
    column->addWidget(m_bookLabel, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    // The book slot holds the spinner until showBooks adds the drop-down to the same layout.
    auto *bookSlot = new QWidget(content);
    bookSlot->setFixedWidth(kAuthFormWidth);
    m_bookSlot = new QVBoxLayout(bookSlot);
    m_bookSlot->setContentsMargins(0, 0, 0, 0);
    m_bookSpinner = new TzSpinner(bookSlot);
    m_bookSpinner->setObjectName(QStringLiteral("bookSpinner"));
    m_bookSpinner->setFixedSize(36, 36);
    m_bookSlot->addWidget(m_bookSpinner, 0, Qt::AlignHCenter);
    column->addWidget(bookSlot, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    auto *active = new QCheckBox(content);
    active->setObjectName(QStringLiteral("activeSwitch"));
    active->setFixedWidth(kAuthFormWidth);
    // A model with no active value starts with the switch on.
    active->setChecked(model->activeSwitchValue.value_or(true));
    connect(active, &QCheckBox::toggled, this, [this](bool on) {
        // Each toggle writes the new state into the model through safeSetState.
        safeSetState(QPointer<GroupPageWidget>(this), [&] { m_model->activeSwitchValue = on; });
    });
    m_active = active;
    column->addWidget(active, 0, Qt::AlignHCenter);
    column->addSpacing(24);

    QPointer<GroupPageWidget> self(this);
    // Save runs runGroupSave with a guarded pointer to this page.
    m_save = new TzButtonWidget(
        QString(), [self]() -> QCoro::Task<void> { co_await runGroupSave(self); }, authButtonOptions(), {}, content);
    m_save->setObjectName(QStringLiteral("saveButton"));
    column->addWidget(m_save, 0, Qt::AlignHCenter);
    column->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    if (kind() == GroupScreenKind::Add)
        QTimer::singleShot(0, model->groupNameField, [field = model->groupNameField] { field->lineEdit()->setFocus(); });
    bindRefresh(this, [this] { refresh(); });
}

void GroupPageWidget::showBooks()
{
    GroupPageModel *model = m_model.get();
    // Does nothing until both the book rows and the value controller exist.
    if (!model->bookRows || !model->bookDropDownValueController)
        return;
    QList<qint64> ids;
    QStringList names;
    for (const BookRow &book : *model->bookRows) {
        ids << book.id();
        names << book.name();
    }
    // The first call hides the spinner and creates the drop-down in the slot; later calls only
    // replace its items.
    if (!m_bookDropDown) {
        m_bookSpinner->hide();
        // Its change callback passes an empty change to safeSetState through a guarded pointer.
        m_bookDropDown = new TessaroDropDown<qint64>(
            model->bookDropDownValueController.get(), ids, names,
            [self = QPointer<GroupPageWidget>(this)](const std::optional<qint64> &) { safeSetState(self, [] {}); },
            dropDownLook(), m_bookSpinner->parentWidget());
        m_bookDropDown->setObjectName(QStringLiteral("bookDropDown"));
        m_bookSlot->addWidget(m_bookDropDown);
        return;
    }
    m_bookDropDown->setItems(ids, names);
}

void GroupPageWidget::showModel()
{
    const bool on = m_model->activeSwitchValue.value_or(true);
    // setChecked runs only when the widget differs from the model; it emits toggled, which writes
    // the same value back into the model.
    if (m_active->isChecked() != on)
        m_active->setChecked(on);
    // The add heading is a fixed translated text, while the edit heading comes from the model.
    m_heading->setText(kind() == GroupScreenKind::Add ? tzText(QStringLiteral("ujtuj24x")) : m_model->editHeading());
}

void GroupPageWidget::refresh()
{
    const TessaroTheme &theme = TessaroTheme::of(this);
    const KindTexts &texts = textsOf(kind());
    m_appBar->setTitle(key(texts.title));
    m_heading->applyTheme(theme);
    const TzTextFieldStyle fieldStyle = authFieldStyle(theme);
    for (TzTextField *field : {nameField(), descriptionField()}) {
        field->setStyle(fieldStyle);
        // Only fields already showing an error are validated again, so their message is refreshed
        // without flagging fields the user has not touched.
        if (!field->errorText().isEmpty())
            field->validate();
    }
    nameField()->setLabel(key(texts.name));
    descriptionField()->setLabel(key(texts.description));
    m_bookLabel->setText(bookLabelText(kind()));
    m_bookLabel->setFont(theme.labelMedium().override(QStringLiteral("Manrope")).font);
    QPalette pal = m_bookLabel->palette();
    pal.setColor(QPalette::WindowText, theme.secondaryText());
    m_bookLabel->setPalette(pal);
    m_bookSpinner->setColor(theme.primary());
    // The drop-down exists only once the books have arrived.
    if (m_bookDropDown)
        m_bookDropDown->setOptions(dropDownLook());
    m_active->setText(key(texts.active));
    m_save->setText(key(texts.save));
    // Runs last, so the switch and heading follow the model after the texts are set.
    showModel();
    update();
}

void GroupPageWidget::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), TessaroTheme::of(this).primaryBackground());
}

void GroupPageWidget::mousePressEvent(QMouseEvent *event)
{
    // A click on the page background takes focus off the fields before normal handling.
    clearFocusOf(this);
    QWidget::mousePressEvent(event);
}
