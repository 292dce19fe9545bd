#include "contact_import_page/contact_import_page_widget.h"

#include "backend/supabase/supa_tessaro.h"
#include "components/frame/edit_page_frame.h"
#include "contact_import_page/contact_import_logic.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/widgets/async_action.h"
#include "tessaro/widgets/plain_label.h"
#include "tessaro/widgets/tessaro_icon_button.h"
#include "tessaro/widgets/tz_button.h"
#include "tessaro/widgets/tz_spinner.h"
#include "tessaro/widgets/tz_switch.h"
#include "tessaro/widgets/tz_text_field.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kBoxPadding = 8;
constexpr int kBoxBorder = 2;
constexpr int kPickButtonSize = 40;
constexpr int kPickButtonTop = 14;

TextStyle jakarta(const TextStyle &style, const TextStyleOverride &o = {})
{
    return style.override(QStringLiteral("Plus Jakarta Sans"), o);
}
}  // namespace

ContactImportPageWidget::ContactImportPageWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ContactImportPageWidget"));
    m_model = createModel(this, [] { return std::make_unique<ContactImportPageModel>(); });
    build();
    // After the first frame: the instruction in the current language (until then
    // the model's Polish text), and the user's books.
    QTimer::singleShot(0, this, [this] {
        if (m_model->acceptedFile)
            return;
        m_model->instructionText = contactimport::startInstruction();
        m_instruction->setText(m_model->instructionText);
    });
    QTimer::singleShot(0, this, &ContactImportPageWidget::startBooksLoad);
}

ContactImportPageWidget::~ContactImportPageWidget() { m_model->dispose(); }

TzButtonWidget *ContactImportPageWidget::importButton() const { return m_frame->mainButton(); }

TessaroDropDownOptions ContactImportPageWidget::dropDownLook(const QString &hint, const QString &searchHint) const
{
    return EditPageFrame::dropDownLook(TessaroTheme::of(this), hint, searchHint);
}

void ContactImportPageWidget::build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new EditPageFrame(this);
    layout->addWidget(m_frame);
    m_frame->setHeadingIcon(QStringLiteral("group"));
    QVBoxLayout *body = m_frame->body();
    QWidget *holder = body->parentWidget();
    const TessaroTheme &theme = TessaroTheme::of(this);

    m_instruction = tzPlainLabel(m_model->instructionText, jakarta(theme.bodyMedium()), holder);
    m_instruction->setObjectName(QStringLiteral("importInstruction"));
    m_instruction->setWordWrap(true);
    m_instruction->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    body->addWidget(m_instruction);

    // The file row: the read-only name and the pick button in one framed box.
    m_fileBox = new QFrame(holder);
    m_fileBox->setObjectName(QStringLiteral("importFileBox"));
    auto *row = new QHBoxLayout(m_fileBox);
    // The field draws its text low in its box (room for a label it does not
    // have): the box is padded below only, and the button sits on the text's line.
    row->setContentsMargins(0, 0, kBoxPadding, kBoxPadding);
    row->setSpacing(kBoxPadding);
    TzTextFieldStyle fieldLook = EditPageFrame::fieldStyle(theme);
    fieldLook.width = EditPageFrame::kFormWidth - 2 * kBoxBorder - 2 * kBoxPadding - kPickButtonSize;
    fieldLook.fillColor = QColor(Qt::transparent);
    fieldLook.borderColor = QColor(Qt::transparent);
    fieldLook.focusedBorderColor = QColor(Qt::transparent);
    fieldLook.errorBorderColor = QColor(Qt::transparent);
    m_fileName = new TzTextField(QString(), fieldLook, m_fileBox);
    m_fileName->setObjectName(QStringLiteral("importFileName"));
    m_fileName->setReadOnly(true);
    m_fileName->setValidator(asValidator(m_model->fileNameTextControllerValidator, this));
    m_frame->form()->addField(m_fileName);
    row->addWidget(m_fileName, 1, Qt::AlignTop);
    QPointer<ContactImportPageWidget> self(this);
    TessaroIconButton::Options pickLook;
    pickLook.borderRadius = 8;
    pickLook.buttonSize = kPickButtonSize;
    m_pick = new TessaroIconButton(
        TzIcon::named(QStringLiteral("cloud_upload"), 28, theme.primary()),
        [self]() -> QCoro::Task<void> {
            auto check = runFileCheck(self);
            const FileCheckEnd end = co_await std::move(check);
            if (!self)
                co_return;
            self->m_lastCheck = end;
            Q_EMIT self->fileChecked();
        },
        pickLook, m_fileBox);
    m_pick->setObjectName(QStringLiteral("importPickButton"));
    auto *pickColumn = new QVBoxLayout;
    pickColumn->setContentsMargins(0, kPickButtonTop, 0, 0);
    pickColumn->addWidget(m_pick);
    pickColumn->addStretch(1);
    row->addLayout(pickColumn);
    body->addWidget(m_fileBox);

    m_bookLabel = tzPlainLabel(QString(), jakarta(theme.labelMedium()), holder);
    m_bookLabel->setObjectName(QStringLiteral("importBookLabel"));
    body->addWidget(m_bookLabel);
    m_bookSpinner = new TzSpinner(holder);
    m_bookSpinner->setObjectName(QStringLiteral("importBookSpinner"));
    m_bookSpinner->setFixedSize(36, 36);
    body->addWidget(m_bookSpinner, 0, Qt::AlignHCenter);

    m_assignGroup = m_frame->addSwitch(body, QString(), m_model->assignGroupSwitchValue);
    m_assignGroup->setObjectName(QStringLiteral("importAssignGroup"));
    connect(m_assignGroup, &TzSwitch::toggled, this, &ContactImportPageWidget::onAssignGroupChanged);

    if (!m_model->groupDropDownValueController)
        m_model->groupDropDownValueController = std::make_unique<FormFieldController<qint64>>();
    ContactImportPageModel *model = m_model.get();
    m_group = new TessaroDropDown<qint64>(
        model->groupDropDownValueController.get(), model->groupIds, model->groupNames,
        [this](const std::optional<qint64> &value) { m_model->groupDropDownValue = value; },
        dropDownLook(tzText(QStringLiteral("tufyjoi4")), tzText(QStringLiteral("puv6kd4p"))), holder);
    m_group->setObjectName(QStringLiteral("importGroupDropDown"));
    m_group->setVisible(model->assignGroupSwitchValue);
    body->addWidget(m_group);

    m_frame->setMainButton(QString(), [self]() -> QCoro::Task<void> {
        auto press = runImportPress(self);
        co_await std::move(press);
    });

    bindRefresh(this, [this] { refresh(); });
}

void ContactImportPageWidget::refresh()
{
    const TessaroTheme &theme = TessaroTheme::of(this);
    m_frame->setTitle(tzText(QStringLiteral("q255m1vz")));
    m_frame->setHeadingText(tzText(QStringLiteral("xk4zm5w8")));
    m_frame->mainButton()->setText(tzText(QStringLiteral("2dgfrod1")));
    m_instruction->setText(m_model->instructionText);
    jakarta(theme.bodyMedium()).applyTo(m_instruction);
    m_bookLabel->setText(tzVariableText(QStringLiteral("Choose address book"), QString::fromUtf8("Wybierz książkę")));
    jakarta(theme.labelMedium(), {.color = theme.secondaryText()}).applyTo(m_bookLabel);
    m_fileBox->setStyleSheet(QStringLiteral("QFrame#importFileBox { border: %1px solid %2; border-radius: 12px; }")
                                 .arg(kBoxBorder)
                                 .arg(theme.secondaryBackground().name()));
    m_pick->setTzIcon(TzIcon::named(QStringLiteral("cloud_upload"), 28, theme.primary()));
    m_bookSpinner->setColor(theme.primary());
    m_assignGroup->setCaption(tzText(QStringLiteral("p6o29y08")));
    m_assignGroup->setCaptionStyle(jakarta(theme.bodyMedium()));
    m_group->setOptions(dropDownLook(tzText(QStringLiteral("tufyjoi4")), tzText(QStringLiteral("puv6kd4p"))));
    if (m_book)
        m_book->setOptions(dropDownLook(tzText(QStringLiteral("en0g1rmd")), tzText(QStringLiteral("oqckmtn1"))));
}

bool ContactImportPageWidget::validateForm() { return m_frame->validateForm(); }

void ContactImportPageWidget::startBooksLoad()
{
    // Without a backend client (the screenshot tool) there is nothing to load.
    if (!SupaTessaro::isInitialized())
        return;
    launchFlow<BooksLoadEnd>(this, runBooksLoad(QPointer<ContactImportPageWidget>(this)),
                             [this](BooksLoadEnd) { Q_EMIT booksLoaded(); });
}

void ContactImportPageWidget::startGroupsLoad(bool afterBookChange)
{
    if (!SupaTessaro::isInitialized())
        return;
    launchFlow<GroupsLoadEnd>(this, runGroupsLoad(QPointer<ContactImportPageWidget>(this), afterBookChange),
                              [this](GroupsLoadEnd) { Q_EMIT groupsLoaded(); });
}

void ContactImportPageWidget::showBooks()
{
    ContactImportPageModel *model = m_model.get();
    QList<qint64> ids;
    QStringList names;
    for (const BookRow &row : model->bookRows.value_or(QList<BookRow>())) {
        ids.append(row.id());
        names.append(row.name());
    }
    if (!m_book) {
        if (!model->bookDropDownValueController)
            model->bookDropDownValueController = std::make_unique<FormFieldController<qint64>>(model->bookDropDownValue);
        QVBoxLayout *body = m_frame->body();
        m_book = new TessaroDropDown<qint64>(
            model->bookDropDownValueController.get(), ids, names,
            [this](const std::optional<qint64> &value) { onBookChanged(value); },
            dropDownLook(tzText(QStringLiteral("en0g1rmd")), tzText(QStringLiteral("oqckmtn1"))),
            body->parentWidget());
        m_book->setObjectName(QStringLiteral("importBookDropDown"));
        body->insertWidget(body->indexOf(m_bookSpinner), m_book);
        m_bookSpinner->hide();
    } else {
        m_book->setItems(ids, names);
        // Books read again after a failed read: the chooser shows the book chosen now.
        if (model->bookDropDownValueController->value() != model->bookDropDownValue)
            model->bookDropDownValueController->setValue(model->bookDropDownValue);
    }
}

void ContactImportPageWidget::onBookChanged(const std::optional<qint64> &value)
{
    m_model->bookDropDownValue = value;
    m_model->groupDropDownValue.reset();
    m_model->groupDropDownValueController->setValue(std::nullopt);
    if (m_model->assignGroupSwitchValue)
        startGroupsLoad(true);
}

void ContactImportPageWidget::onAssignGroupChanged(bool on)
{
    m_model->assignGroupSwitchValue = on;
    m_group->setVisible(on);
    if (on)
        startGroupsLoad(false);
}

void ContactImportPageWidget::showGroups() { m_group->setItems(m_model->groupIds, m_model->groupNames); }

void ContactImportPageWidget::showAcceptedFile()
{
    m_instruction->setText(m_model->instructionText);
    m_fileName->setText(m_model->acceptedFile ? m_model->acceptedFile->filename : QString());
    m_fileName->clearError();
    m_fileName->lineEdit()->setFocus();
    QPointer<QLineEdit> edit(m_fileName->lineEdit());
    QTimer::singleShot(0, this, [edit] {
        if (edit)
            edit->end(false);
    });
}

void ContactImportPageWidget::importFinished(const ImportRunResult &result)
{
    m_lastRun = result;
    Q_EMIT importEnded();
}
