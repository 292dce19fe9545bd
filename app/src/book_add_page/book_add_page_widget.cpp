/*
 * Builds the add-book screen on a form page frame: one Details tab filled by addBookDetails, and a
 * save flow wired through setSaveFlow. On Save, startSave validates the form and takes its values
 * at once, and saveValidForm runs runBookAdd only for a valid form. tellBookAdd then reports the
 * end, while applySave copies the duplicate-name rows into the model and returns the end. The
 * password field's visibility follows the Shared switch, and refresh sets every text again
 * whenever bindRefresh calls it.
 */
#include "book_add_page/book_add_page_widget.h"

#include "auth/supabase_auth/supabase_user.h"
#include "components/frame/edit_page_frame.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/utils/utils.h"
#include "tessaro/widgets/tz_button.h"
#include "tessaro/widgets/tz_switch.h"
#include "tessaro/widgets/tz_tabs.h"

#include <QTimer>
#include <QVBoxLayout>

namespace {
// The save of a valid form; none, with nothing sent, for an invalid one.
QCoro::Task<std::optional<BookAddResult>> saveValidForm(PageGuard page, bool valid, BookAddValues values, QString userId)
{
    // An invalid form sends nothing; with no result, the tell callback skips tellBookAdd and
    // applySave returns no end.
    if (!valid)
        co_return std::nullopt;
    auto flow = runBookAdd(std::move(page), std::move(values), std::move(userId));
    co_return co_await std::move(flow);
}
}  // namespace

BookAddPageWidget::BookAddPageWidget(QWidget *parent) : FormPageOf(QStringLiteral("bookmark_border"), parent)
{
    setObjectName(QStringLiteral("BookAddPageWidget"));
    // Created before build, because build and the focus timer read fields of the model.
    m_model = createModel(this, [] { return std::make_unique<BookAddPageModel>(); });
    build();
    // The name field takes the keyboard focus when the screen opens.
    QPointer<TzTextField> name = m_model->bookNameField;
    // The zero delay sets the focus from the event loop once construction has finished; the
    // QPointer skips the call if the field was destroyed first.
    QTimer::singleShot(0, this, [name] {
        if (name)
            name->lineEdit()->setFocus(Qt::OtherFocusReason);
    });
}

BookAddPageWidget::~BookAddPageWidget() { m_model->dispose(); }

void BookAddPageWidget::build()
{
    QVBoxLayout *details = frame()->addTab(tzText(QStringLiteral("vd26b1ne")));
    m_switches = addBookDetails(frame(), details, m_model.get(), [this] { showPasswordField(); });
    // Called once here so the password field starts out matching the Shared switch.
    showPasswordField();

    setSaveFlow<std::optional<BookAddResult>>(
        QString(), [this] { return startSave(); },
        [](const std::optional<BookAddResult> &result) {
            if (result)
                tellBookAdd(*result);
        },
        [this](std::optional<BookAddResult> result) { return applySave(result); });
    bindRefresh(this, [this] { refresh(); });
}

void BookAddPageWidget::refresh()
{
    frame()->setTitle(tzText(QStringLiteral("x2zaconk")));
    frame()->setHeadingText(tzText(QStringLiteral("is1os39l")));
    frame()->tabs()->setTabLabel(0, tzText(QStringLiteral("vd26b1ne")));
    // Static, so the keys are built once and shared by every instance.
    static const BookDetailsKeys keys{QStringLiteral("0a17bx4s"), QStringLiteral("dvars909"),
                                      QStringLiteral("034ya5px"), QStringLiteral("c9fkqs74"),
                                      QStringLiteral("avvd6lb6"), QStringLiteral("qaiht0dn")};
    retranslateBookDetails(keys, *m_model, m_switches);
    saveButton()->setText(tzText(QStringLiteral("qwjy8sec")));
}

// Hidden, the field keeps its text: it is still saved.
void BookAddPageWidget::showPasswordField() { m_model->passwordField->setVisible(m_model->sharedSwitchValue); }

BookAddValues BookAddPageWidget::values() const
{
    BookAddValues v;
    v.name = m_model->nameText();
    v.description = m_model->descriptionText();
    v.password = m_model->passwordText();
    v.shared = m_model->sharedSwitchValue;
    v.isDefault = m_model->defaultSwitchValue;
    v.active = m_model->activeSwitchValue;
    return v;
}

// Not a coroutine: the form is checked and its values taken at the press.
QCoro::Task<std::optional<BookAddResult>> BookAddPageWidget::startSave()
{
    // Validation and the value snapshot both happen at the press, so edits made while the save is
    // running do not change what is sent.
    const bool valid = validateForm();
    return saveValidForm(guard(), valid, values(), currentUserUid());
}

std::optional<BookAddEnd> BookAddPageWidget::applySave(const std::optional<BookAddResult> &result)
{
    if (!result)
        return std::nullopt;
    // Stays none when the read failed or the page closed; update repaints the model's new state.
    m_model->duplicateNameRows = result->duplicateNameRows;
    update();
    return result->end;
}
