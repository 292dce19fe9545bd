/*
 * Builds the book screens' Details fields into an edit frame and reads their typed texts back.
 * Each switch stores its value in the state through UserChoices and may run a callback. A stored
 * password is shown as a marker that the first edit replaces whole. That marker is tracked by a
 * PasswordMarkerGuard child of the field, which is found again by its object name.
 */
#include "components/forms/book/book_details.h"

#include "components/forms/book/book_save.h"
#include "components/frame/edit_page_frame.h"
#include "components/frame/sign_in_frame.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/utils/utils.h"
#include "tessaro/widgets/tessaro_icon_button.h"
#include "tessaro/widgets/tz_switch.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {
QString typed(const QPointer<TzTextField> &field) { return fieldText(field ? field->lineEdit() : nullptr); }

TzTextField *addField(EditPageFrame *frame, QVBoxLayout *column, const QString &objectName,
                      FieldValidator validator = {})
{
    TzTextField *field = frame->addTextField(column, QString(), std::move(validator));
    field->setObjectName(objectName);
    return field;
}

TzSwitch *addSwitch(EditPageFrame *frame, QVBoxLayout *column, const QString &objectName, bool checked,
                    UserChoices *choices, bool *value, std::function<void()> after = {})
{
    TzSwitch *sw = frame->addSwitch(column, QString(), checked);
    sw->setObjectName(objectName);
    // The frame is the connection's context, so the slot stops with the page. The choices and
    // value pointers point into the state, which has to live as long as the frame.
    QObject::connect(sw, &TzSwitch::toggled, frame, [choices, value, after = std::move(after)](bool on) {
        choices->set(*value, on);
        if (after)
            after();
    });
    return sw;
}
// What an edit put into the marker: the text between what it kept of the
// marker's start and of its end.
QString insertedInto(const QString &before, const QString &after)
{
    // The common head and tail are measured, and whatever lies between them is returned. Example:
    // before "abcd" and after "abXcd" give head 2 and tail 2, so mid(2, 1) is "X". Before "abcd"
    // and after "abd" give head 2 and tail 1, so the result is "". The tail is bounded by shorter
    // - head, so the two never overlap: before "aa" and after "aaa" give "a".
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype head = 0;
    while (head < shorter && before[head] == after[head])
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    return after.mid(head, after.size() - head - tail);
}

// Keeps the marker of one password field whole (see showStoredPassword).
class PasswordMarkerGuard : public QObject
{
public:
    PasswordMarkerGuard(TzTextField *field, const bool *visibility) : QObject(field), m_field(field), m_visibility(visibility)
    {
        setObjectName(QStringLiteral("passwordMarkerGuard"));
        connect(field->lineEdit(), &QLineEdit::textEdited, this, [this](const QString &now) { edited(now); });
    }

    void show(const QString &stored)
    {
        // A password the user typed before the read answered stays, as in the
        // other fields (read_text.h): Save then writes it.
        const QLineEdit *edit = m_field->lineEdit();
        // QLineEdit sets isModified only on user edits and clears it on setText. A modified,
        // non-empty field therefore holds text the user typed before the stored value came.
        if (edit->isModified() && !edit->text().isEmpty()) {
            m_marker = false;
            apply();
            return;
        }
        // Only the exact marker counts as one; any other stored text is shown as an ordinary
        // password.
        m_marker = stored == book_save::passwordMarker();
        m_field->setText(stored);
        apply();
    }

private:
    void edited(const QString &now)
    {
        // After the first edit the guard stands aside until show() puts the marker back.
        if (!m_marker)
            return;
        m_marker = false;
        // For example, one key pressed after the marker leaves just that character, while a
        // deletion inside the marker leaves the field empty.
        const QString typed = insertedInto(book_save::passwordMarker(), now);
        m_field->setText(typed);
        m_field->lineEdit()->setCursorPosition(int(typed.size()));
        apply();
    }

    void apply()
    {
        // While the marker shows, the eye is hidden and the text obscured. Once the text is the
        // user's own, the shared visibility flag decides.
        if (TessaroIconButton *eye = m_field->eyeButton())
            eye->setVisible(!m_marker);
        m_field->setObscured(m_marker || !*m_visibility);
    }

    TzTextField *m_field;
    const bool *m_visibility;
    bool m_marker = false;
};

}  // namespace

void showStoredPassword(TzTextField *field, const bool *visibility, const QString &stored)
{
    if (!field)
        return;
    // Only direct children are searched, by name, so repeated calls reuse one guard per field. The
    // visibility pointer from the first call is the one kept.
    auto *guard = field->findChild<PasswordMarkerGuard *>(QStringLiteral("passwordMarkerGuard"), Qt::FindDirectChildrenOnly);
    if (!guard)
        guard = new PasswordMarkerGuard(field, visibility);
    guard->show(stored);
}

QString BookDetailsState::nameText() const { return typed(bookNameField); }
QString BookDetailsState::descriptionText() const { return typed(bookDescriptionField); }
QString BookDetailsState::passwordText() const { return typed(passwordField); }

void BookDetailsState::forgetFields()
{
    bookNameField.clear();
    bookDescriptionField.clear();
    passwordField.clear();
}

BookDetailsSwitches addBookDetails(EditPageFrame *frame, QVBoxLayout *column, BookDetailsState *state,
                                   std::function<void()> sharedChanged)
{
    BookDetailsSwitches switches;
    state->bookNameField = addField(frame, column, QStringLiteral("bookNameField"),
                                    asValidator(state->bookNameTextControllerValidator, frame));
    state->bookDescriptionField = addField(frame, column, QStringLiteral("bookDescriptionField"));
    switches.shared = addSwitch(frame, column, QStringLiteral("sharedSwitch"), state->sharedSwitchValue,
                                &state->choices, &state->sharedSwitchValue, std::move(sharedChanged));
    state->passwordField = addField(frame, column, QStringLiteral("passwordField"));
    bindPasswordVisibility(state->passwordField, &state->passwordVisibility);
    switches.isDefault = addSwitch(frame, column, QStringLiteral("defaultSwitch"), state->defaultSwitchValue,
                                   &state->choices, &state->defaultSwitchValue);
    switches.active = addSwitch(frame, column, QStringLiteral("activeSwitch"), state->activeSwitchValue,
                                &state->choices, &state->activeSwitchValue);
    return switches;
}

void retranslateBookDetails(const BookDetailsKeys &keys, const BookDetailsState &state,
                            const BookDetailsSwitches &switches)
{
    state.bookNameField->setLabel(tzText(keys.name));
    // Only a message that is already shown gets checked again, so that a language switch brings no
    // new error to an untouched field.
    if (!state.bookNameField->errorText().isEmpty())
        state.bookNameField->validate();
    state.bookDescriptionField->setLabel(tzText(keys.description));
    switches.shared->setCaption(tzText(keys.shared));
    state.passwordField->setLabel(tzText(keys.password));
    switches.isDefault->setCaption(tzText(keys.isDefault));
    switches.active->setCaption(tzText(keys.active));
}
