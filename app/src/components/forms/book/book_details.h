#pragma once

#include "backend/supabase/database/tables/book.h"
#include "tessaro/model/tessaro_model.h"
#include "tessaro/widgets/tz_text_field.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class EditPageFrame;
class QVBoxLayout;
class TzSwitch;

// The Details fields both book screens show, in this order: Name, Description,
// Shared with the password under it (hidden while Shared is off, keeping its
// text: it is still saved), Default and Active.

// The part of a book screen's state these fields keep: the text fields (page
// widgets the model tracks), the switches' values and the name check's answer.
struct BookDetailsState
{
    QPointer<TzTextField> bookNameField;
    ModelValidator bookNameTextControllerValidator;
    QPointer<TzTextField> bookDescriptionField;
    bool sharedSwitchValue = false;
    QPointer<TzTextField> passwordField;
    bool passwordVisibility = false;
    bool defaultSwitchValue = false;
    bool activeSwitchValue = true;
    // The switches the user has set (a book read keeps them).
    UserChoices choices;
    std::optional<QList<BookRow>> duplicateNameRows;

    // The fields as typed (untrimmed); "" for a field that is gone.
    QString nameText() const;
    QString descriptionText() const;
    QString passwordText() const;
    // Lets go of the page widgets (a model's dispose).
    void forgetFields();
};

// The fields' labels and captions, by translation key.
struct BookDetailsKeys
{
    QString name, description, shared, password, isDefault, active;
};

// The switches the fields are made with (the text fields are in the state).
struct BookDetailsSwitches
{
    TzSwitch *shared = nullptr;
    TzSwitch *isDefault = nullptr;
    TzSwitch *active = nullptr;
};

// Adds the fields to a column of the frame, starting from the state's values;
// each switch keeps its value in the state, and sharedChanged runs after Shared
// was switched.
BookDetailsSwitches addBookDetails(EditPageFrame *frame, QVBoxLayout *column, BookDetailsState *state,
                                   std::function<void()> sharedChanged);
// Shows a book's password column in the field. The marker stands for the
// stored password as a whole: the first edit replaces it whole (by what was
// typed or pasted, by nothing after a deletion), and while it is shown its text
// stays hidden and the eye, which would reveal nothing, is not offered.
// visibility is the eye's state once the field holds text of the user's.
void showStoredPassword(TzTextField *field, const bool *visibility, const QString &stored);

// The labels and captions in the current language; a message the name field
// shows is given again in it.
void retranslateBookDetails(const BookDetailsKeys &keys, const BookDetailsState &state,
                            const BookDetailsSwitches &switches);
