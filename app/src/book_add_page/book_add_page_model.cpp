#include "book_add_page/book_add_page_model.h"

#include "components/book_save.h"
#include "components/book_snack_bars.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/nav/nav.h"

void BookAddPageModel::initState(QWidget *)
{
    bookNameTextControllerValidator = [](QWidget *, const QString &t) { return validateBookName(t); };
    passwordVisibility = false;
}

void BookAddPageModel::dispose()
{
    bookNameField.clear();
    bookDescriptionField.clear();
    passwordField.clear();
}

std::optional<QString> BookAddPageModel::validateBookName(const QString &text)
{
    if (text.isEmpty())
        return tzText(QStringLiteral("2kq88fsx"));
    return std::nullopt;
}

QString bookAddedText() { return tzVariableText(QStringLiteral("Book has been added"), QStringLiteral("Książka została dodana")); }

QString bookAddNameTakenText()
{
    return tzVariableText(QStringLiteral("book with this name already exists"),
                          QStringLiteral("Książka z taką nazwą juz istnieje"));
}

QCoro::Task<BookAddResult> runBookAdd(BookAddValues values, QString userId)
{
    BookAddResult result;
    if (values.password == book_save::passwordMarker()) {
        book_snack::showError(book_snack::passwordMarkerText());
        result.end = BookAddEnd::MarkerRefused;
        co_return result;
    }
    // Tasks are started in named locals: no temporaries inside a co_await.
    auto check = book_save::booksNamed(userId, values.name);
    const auto named = co_await std::move(check);
    if (!named) {
        book_snack::showError(book_snack::notSavedText(named.error().message));
        co_return result;
    }
    result.duplicateNameRows = *named;
    if (!named->isEmpty()) {
        book_snack::showError(bookAddNameTakenText());
        result.end = BookAddEnd::NameTaken;
        co_return result;
    }

    book_save::BookFields fields;
    fields.name = values.name;
    fields.description = values.description;
    fields.shared = values.shared;
    fields.isDefault = values.isDefault;
    fields.active = values.active;
    // Written as typed, also while Shared is off; the backend keeps only its hash.
    fields.password = values.password;
    auto save = book_save::saveBook(std::nullopt, fields);
    const book_save::SaveResult saved = co_await std::move(save);
    switch (saved.outcome) {
    case book_save::SaveOutcome::Saved:
        pushNamed(QStringLiteral("contactListPage"));
        book_snack::showSuccess(bookAddedText());
        result.end = BookAddEnd::Saved;
        break;
    case book_save::SaveOutcome::NameTaken:
        // Another save took the name after the check.
        book_snack::showError(bookAddNameTakenText());
        result.end = BookAddEnd::NameTaken;
        break;
    case book_save::SaveOutcome::NotFound:
    case book_save::SaveOutcome::Failed:
        book_snack::showError(book_snack::notSavedText(saved.error.message));
        break;
    }
    co_return result;
}
