/*
 * Builds the book form's text fields and switches into an edit page column and keeps them in a
 * BookDetailsState, from which the typed texts are later read back. addBookDetails must run before
 * retranslateBookDetails or the text getters: it fills the state's field pointers and returns the
 * switches that retranslation captions. Each switch writes its on/off value straight into a flag
 * of the state, so the state has to outlive the frame's switches.
 */
#include "components/book_details.h"

#include "components/edit_page_frame.h"
#include "components/sign_in_frame.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/utils/utils.h"
#include "tessaro/widgets/tz_switch.h"

#include <QVBoxLayout>

namespace {
// A field that is gone, never set or forgotten hands fieldText a null line edit instead of being
// dereferenced.
QString typed(const QPointer<TzTextField> &field) { return fieldText(field ? field->lineEdit() : nullptr); }

// Fields start without a label; their labels are set only by retranslateBookDetails.
TzTextField *addField(EditPageFrame *frame, QVBoxLayout *column, const QString &objectName,
                      FieldValidator validator = {})
{
    TzTextField *field = frame->addTextField(column, QString(), std::move(validator));
    field->setObjectName(objectName);
    return field;
}

TzSwitch *addSwitch(EditPageFrame *frame, QVBoxLayout *column, const QString &objectName, bool checked,
                    bool *value, std::function<void()> after = {})
{
    TzSwitch *sw = frame->addSwitch(column, QString(), checked);
    sw->setObjectName(objectName);
    // The frame is the connection's context, so the connection ends with the frame; the flag is
    // written before the optional callback runs, so the callback already sees the new value.
    QObject::connect(sw, &TzSwitch::toggled, frame, [value, after = std::move(after)](bool on) {
        *value = on;
        if (after)
            after();
    });
    return sw;
}
}  // namespace

QString BookDetailsState::nameText() const { return typed(bookNameField); }
QString BookDetailsState::descriptionText() const { return typed(bookDescriptionField); }
QString BookDetailsState::passwordText() const { return typed(passwordField); }

// Only drops the pointers and leaves the widgets alone; afterwards the text getters take the null
// path of typed.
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
    // The order of these calls is the column's top-to-bottom order; only the name field gets a
    // validator, built from the state's validator and the frame.
    state->bookNameField = addField(frame, column, QStringLiteral("bookNameField"),
                                    asValidator(state->bookNameTextControllerValidator, frame));
    state->bookDescriptionField = addField(frame, column, QStringLiteral("bookDescriptionField"));
    // Each switch starts from the state's current flag; only the shared switch runs the caller's
    // callback after a toggle.
    switches.shared = addSwitch(frame, column, QStringLiteral("sharedSwitch"), state->sharedSwitchValue,
                                &state->sharedSwitchValue, std::move(sharedChanged));
    state->passwordField = addField(frame, column, QStringLiteral("passwordField"));
    bindPasswordVisibility(state->passwordField, &state->passwordVisibility);
    switches.isDefault = addSwitch(frame, column, QStringLiteral("defaultSwitch"), state->defaultSwitchValue,
                                   &state->defaultSwitchValue);
    switches.active = addSwitch(frame, column, QStringLiteral("activeSwitch"), state->activeSwitchValue,
                                &state->activeSwitchValue);
    return switches;
}

void retranslateBookDetails(const BookDetailsKeys &keys, const BookDetailsState &state,
                            const BookDetailsSwitches &switches)
{
    state.bookNameField->setLabel(tzText(keys.name));
    // A field already showing an error is validated again so that the error text follows the new
    // language; a field without an error stays quiet.
    if (!state.bookNameField->errorText().isEmpty())
        state.bookNameField->validate();
    state.bookDescriptionField->setLabel(tzText(keys.description));
    switches.shared->setCaption(tzText(keys.shared));
    state.passwordField->setLabel(tzText(keys.password));
    switches.isDefault->setCaption(tzText(keys.isDefault));
    switches.active->setCaption(tzText(keys.active));
}
