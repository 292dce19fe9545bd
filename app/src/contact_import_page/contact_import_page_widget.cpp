/*
 * Builds the contact import screen on a form page and keeps its state in a ContactImportPageModel,
 * which the widgets read from and their handlers write back to. Each action starts an async flow
 * guarded by the page: the file check from the pick button, the books load after the first frame,
 * a groups load on a switch or book change, and the import press from the save button. Every
 * flow's end is taken into the model and then shown by an apply method. The book dropdown is
 * created only when books arrive, in the spinner's place, and importRunning is set while a press
 * runs so the pick button does nothing.
 */
#include "contact_import_page/contact_import_page_widget.h"

#include "backend/supabase/supa_tessaro.h"
#include "components/frame/edit_page_frame.h"
#include "components/frame/form_tokens.h"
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
// Pixel sizes of the file box: inner padding, border width, the pick button's size and its offset
// from the top, which puts it on the field's text line.
constexpr int kBoxPadding = 8;
constexpr int kBoxBorder = 2;
constexpr int kPickButtonSize = 40;
constexpr int kPickButtonTop = 14;

// A kit button's run of a flow: the flow, then the screen's apply while the page
// exists. The button stays busy until both have ended.
template <typename End>
QCoro::Task<void> runThenApply(QPointer<QObject> page, QCoro::Task<End> flow, std::function<void(End)> apply)
{
    // The flow is awaited to its end, and apply runs only if the QPointer still holds the page, so
    // a screen closed mid-flow is never touched.
    End end = co_await std::move(flow);
    if (page)
        apply(std::move(end));
}
}  // namespace

ContactImportPageWidget::ContactImportPageWidget(QWidget *parent)
    : FormPageOf<ImportPress>(QStringLiteral("group"), parent)
{
    setObjectName(QStringLiteral("ContactImportPageWidget"));
    m_model = createModel(this, [] { return std::make_unique<ContactImportPageModel>(); });
    build();
    // After the first frame: the instruction in the current language (until then
    // the model's Polish text), and the user's books.
    QTimer::singleShot(0, this, [this] {
        // A file already accepted by then keeps its count text; otherwise the start instruction
        // replaces the model's initial text.
        if (m_model->acceptedFile)
            return;
        m_model->instructionText = contactimport::startInstruction();
        m_instruction->setText(m_model->instructionText);
    });
    // Queued after the instruction update, so the books are read after the first frame too.
    QTimer::singleShot(0, this, &ContactImportPageWidget::startBooksLoad);
}

ContactImportPageWidget::~ContactImportPageWidget() { m_model->dispose(); }

std::optional<ImportRunResult> ContactImportPageWidget::lastRun() const
{
    // nullopt when no press has ended yet or when the last press ended without a run, as for an
    // invalid form or a missing book.
    const std::optional<ImportPress> press = lastSaveEnd();
    return press ? press->run : std::nullopt;
}

TessaroDropDownOptions ContactImportPageWidget::dropDownLook(const QString &hint, const QString &searchHint) const
{
    return editDropDownLook(TessaroTheme::of(this), hint, searchHint);
}

void ContactImportPageWidget::build()
{
    QVBoxLayout *body = frame()->body();
    QWidget *holder = body->parentWidget();
    const TessaroTheme &theme = TessaroTheme::of(this);

    m_instruction = tzPlainLabel(m_model->instructionText, inFormFont(theme.bodyMedium()), holder);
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
    TzTextFieldStyle fieldLook = editFieldStyle(theme);
    // The field takes the form width minus both borders, both paddings and the button, i.e. 2*2 +
    // 2*8 + 40 = 60 px less, so field and button fill the box.
    fieldLook.width = kFormWidth - 2 * kBoxBorder - 2 * kBoxPadding - kPickButtonSize;
    // All the field's own fill and border colours are transparent, so the box's frame is the only
    // outline.
    fieldLook.fillColor = QColor(Qt::transparent);
    fieldLook.borderColor = QColor(Qt::transparent);
    fieldLook.focusedBorderColor = QColor(Qt::transparent);
    fieldLook.errorBorderColor = QColor(Qt::transparent);
    m_fileName = new TzTextField(QString(), fieldLook, m_fileBox);
    m_fileName->setObjectName(QStringLiteral("importFileName"));
    m_fileName->setReadOnly(true);
    // The model's validator makes an empty name fail, and adding the field to the form lets
    // validateForm show "Field is required" on Import.
    m_fileName->setValidator(asValidator(m_model->fileNameTextControllerValidator, this));
    frame()->form()->addField(m_fileName);
    row->addWidget(m_fileName, 1, Qt::AlignTop);
    TessaroIconButton::Options pickLook;
    pickLook.borderRadius = 8;
    pickLook.buttonSize = kPickButtonSize;
    m_pick = new TessaroIconButton(
        TzIcon::named(QStringLiteral("cloud_upload"), 28, theme.primary()),
        [this]() {
            // Each pick runs a file check on the model's current draft and then applyCheck; the
            // button stays busy until both have ended.
            return runThenApply<FileCheck>(this, runFileCheck(guard(), m_model->checkDraft()),
                                           [this](FileCheck check) { applyCheck(check); });
        },
        pickLook, m_fileBox);
    m_pick->setObjectName(QStringLiteral("importPickButton"));
    auto *pickColumn = new QVBoxLayout;
    pickColumn->setContentsMargins(0, kPickButtonTop, 0, 0);
    pickColumn->addWidget(m_pick);
    pickColumn->addStretch(1);
    row->addLayout(pickColumn);
    body->addWidget(m_fileBox);

    m_bookLabel = tzPlainLabel(QString(), inFormFont(theme.labelMedium()), holder);
    m_bookLabel->setObjectName(QStringLiteral("importBookLabel"));
    body->addWidget(m_bookLabel);
    m_bookSpinner = new TzSpinner(holder);
    m_bookSpinner->setObjectName(QStringLiteral("importBookSpinner"));
    m_bookSpinner->setFixedSize(36, 36);
    body->addWidget(m_bookSpinner, 0, Qt::AlignHCenter);

    m_assignGroup = frame()->addSwitch(body, QString(), m_model->assignGroupSwitchValue);
    m_assignGroup->setObjectName(QStringLiteral("importAssignGroup"));
    connect(m_assignGroup, &TzSwitch::toggled, this, &ContactImportPageWidget::onAssignGroupChanged);

    // An existing controller in the model is reused; one is made only if the model has none.
    if (!m_model->groupDropDownValueController)
        m_model->groupDropDownValueController = std::make_unique<FormFieldController<qint64>>();
    ContactImportPageModel *model = m_model.get();
    m_group = new TessaroDropDown<qint64>(
        model->groupDropDownValueController.get(), model->groupIds, model->groupNames,
        [this](const std::optional<qint64> &value) { m_model->groupDropDownValue = value; },
        dropDownLook(tzText(QStringLiteral("tufyjoi4")), tzText(QStringLiteral("puv6kd4p"))), holder);
    m_group->setObjectName(QStringLiteral("importGroupDropDown"));
    // Shown only while the switch is on, matching onAssignGroupChanged.
    m_group->setVisible(model->assignGroupSwitchValue);
    body->addWidget(m_group);

    // The press runs on the draft startPress builds; tellPressEnd shows its snack bars and push,
    // and applyPress's return value is what lastSaveEnd later gives back.
    setSaveFlow<ImportPress>(
        QString(), [this] { return runImportPress(guard(), startPress()); },
        [](const ImportPress &press) { tellPressEnd(press); }, [this](ImportPress press) { return applyPress(press); });

    bindRefresh(this, [this] { refresh(); });
}

void ContactImportPageWidget::refresh()
{
    const TessaroTheme &theme = TessaroTheme::of(this);
    frame()->setTitle(tzText(QStringLiteral("q255m1vz")));
    frame()->setHeadingText(tzText(QStringLiteral("xk4zm5w8")));
    saveButton()->setText(tzText(QStringLiteral("2dgfrod1")));
    // The instruction is re-set from the model, so it shows whatever start or count text the model
    // holds.
    m_instruction->setText(m_model->instructionText);
    inFormFont(theme.bodyMedium()).applyTo(m_instruction);
    m_bookLabel->setText(tzVariableText(QStringLiteral("Choose address book"), QString::fromUtf8("Wybierz książkę")));
    theme.labelMedium().override(formFontFamily(), {.color = theme.secondaryText()}).applyTo(m_bookLabel);
    m_fileBox->setStyleSheet(QStringLiteral("QFrame#importFileBox { border: %1px solid %2; border-radius: 12px; }")
                                 .arg(kBoxBorder)
                                 .arg(theme.secondaryBackground().name()));
    m_pick->setTzIcon(TzIcon::named(QStringLiteral("cloud_upload"), 28, theme.primary()));
    m_bookSpinner->setColor(theme.primary());
    m_assignGroup->setCaption(tzText(QStringLiteral("p6o29y08")));
    m_assignGroup->setCaptionStyle(inFormFont(theme.bodyMedium()));
    m_group->setOptions(dropDownLook(tzText(QStringLiteral("tufyjoi4")), tzText(QStringLiteral("puv6kd4p"))));
    // The book dropdown exists only once books have arrived, so it is restyled only then.
    if (m_book)
        m_book->setOptions(dropDownLook(tzText(QStringLiteral("en0g1rmd")), tzText(QStringLiteral("oqckmtn1"))));
}

void ContactImportPageWidget::startBooksLoad()
{
    // Without a backend client (the screenshot tool) there is nothing to load.
    if (!SupaTessaro::isInitialized()) {
        // The page is still marked loaded, so anything waiting for the opening read is not left
        // waiting.
        markLoaded();
        return;
    }
    startOpeningRead<BooksLoad>(runBooksLoad(guard()), [this](BooksLoad load) { applyBooks(load); });
}

void ContactImportPageWidget::applyBooks(const BooksLoad &load)
{
    // The load end is told first, then taken into the model and shown in the book dropdown.
    tellBooksLoad(load);
    m_model->takeBooks(load);
    showBooks();
}

void ContactImportPageWidget::startGroupsLoad(bool afterBookChange)
{
    if (!SupaTessaro::isInitialized())
        return;
    // Groups are read for the book chosen at call time; takeGroups later compares that with the
    // book chosen when the answer arrives, so an answer for a replaced book ends Outdated.
    launchFlow<GroupsLoad>(this, runGroupsLoad(guard(), m_model->bookDropDownValue),
                           [this, afterBookChange](GroupsLoad load) { applyGroups(load, afterBookChange); });
}

void ContactImportPageWidget::applyGroups(const GroupsLoad &load, bool afterBookChange)
{
    tellGroupsLoad(load);
    // Options change only on a Loaded end, but groupsLoaded is emitted on every end so a waiter is
    // never left hanging.
    if (m_model->takeGroups(load, afterBookChange) == GroupsLoadEnd::Loaded)
        showGroups();
    Q_EMIT groupsLoaded();
}

void ContactImportPageWidget::applyCheck(const FileCheck &check)
{
    // The model takes every check end, and the file row changes only when the file is accepted;
    // m_lastCheck is set before fileChecked, so a listener can read it.
    m_model->takeCheck(check);
    if (check.accepted)
        showAcceptedFile();
    tellCheckEnd(check);
    m_lastCheck = check.end;
    Q_EMIT fileChecked();
}

ImportDraft ContactImportPageWidget::startPress()
{
    // Field validators run first, so an empty file name shows its error, and the draft is built
    // from that validity.
    const bool valid = validateForm();
    ImportDraft draft = m_model->importDraft(valid);
    // The pick button does nothing while the run works on the file taken now.
    m_model->importRunning = draft.runs();
    return draft;
}

ImportPress ContactImportPageWidget::applyPress(const ImportPress &press)
{
    // Cleared on every press end, whatever the outcome; books returned with the press are taken
    // and shown.
    m_model->importRunning = false;
    if (press.books) {
        m_model->takeBooks(*press.books);
        showBooks();
    }
    return press;
}

void ContactImportPageWidget::showBooks()
{
    ContactImportPageModel *model = m_model.get();
    QList<qint64> ids;
    QStringList names;
    // With no books read, both lists are empty.
    for (const BookRow &row : model->bookRows.value_or(QList<BookRow>())) {
        ids.append(row.id());
        names.append(row.name());
    }
    // The first call creates the dropdown seeded with the model's chosen book, inserts it where
    // the spinner stands and hides the spinner; later calls only replace its items.
    if (!m_book) {
        if (!model->bookDropDownValueController)
            model->bookDropDownValueController = std::make_unique<FormFieldController<qint64>>(model->bookDropDownValue);
        QVBoxLayout *body = frame()->body();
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
    // The old group belongs to the previous book, so it is cleared in both the model and the
    // chooser on every book change.
    m_model->groupDropDownValue.reset();
    m_model->groupDropDownValueController->setValue(std::nullopt);
    // Groups are read only while the switch is on, marked as after a book change.
    if (m_model->assignGroupSwitchValue)
        startGroupsLoad(true);
}

void ContactImportPageWidget::onAssignGroupChanged(bool on)
{
    m_model->assignGroupSwitchValue = on;
    // Groups are read on every switch-on, so the list is the current book's; hiding the chooser
    // leaves its chosen value in place.
    m_group->setVisible(on);
    if (on)
        startGroupsLoad(false);
}

void ContactImportPageWidget::showGroups() { m_group->setItems(m_model->groupIds, m_model->groupNames); }

void ContactImportPageWidget::showAcceptedFile()
{
    m_instruction->setText(m_model->instructionText);
    // Shows the accepted file's name, or empty text when none is held, and clears any
    // required-field error.
    m_fileName->setText(m_model->acceptedFile ? m_model->acceptedFile->filename : QString());
    m_fileName->clearError();
    m_fileName->lineEdit()->setFocus();
    // The cursor moves to the text's end on the next event-loop turn, without selecting, and is
    // skipped if the edit no longer exists by then.
    QPointer<QLineEdit> edit(m_fileName->lineEdit());
    QTimer::singleShot(0, this, [edit] {
        if (edit)
            edit->end(false);
    });
}
