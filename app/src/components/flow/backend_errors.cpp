/*
 * Turns a backend error into one of the BackendFailure kinds and then into the app's own English
 * or Polish text, worded by what the failed call did. classifyBackendError checks the error's
 * kind, code, message and status in a fixed order; backendFailureText maps kind and operation to
 * text; the show functions put that text in the error snack bar, and failureWithLead puts a
 * screen's own lead before it. The backend's own message goes only to the warning log.
 */
#include "components/flow/backend_errors.h"

#include "components/flow/save_ends.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/ui_host/snack_bar_host.h"

#include <QDebug>

namespace {
// Both literals are read as UTF-8 so the Polish letters survive; tzVariableText returns the one
// matching the current language.
QString tr2(const char *en, const char *pl) { return tzVariableText(QString::fromUtf8(en), QString::fromUtf8(pl)); }

bool isRowSecurityRefusal(const supabase::Error &error)
{
    // PostgREST answers a write that row-level security stops with 42501, or with
    // 403 when the role lacks the table right altogether.
    return error.code == u"42501" || error.status == 403;
}
}  // namespace

BackendFailure classifyBackendError(const supabase::Error &error)
{
    // A network error splits on whether the request went out: once sent, a write may have landed
    // (OutcomeUnknown); unsent, nothing reached the server.
    if (error.kind == supabase::ErrorKind::Network)
        return error.requestSent ? BackendFailure::OutcomeUnknown : BackendFailure::NoConnection;
    // Codes are tested before the 403 check, so a 23505 answered with status 403 is still
    // Duplicate.
    if (error.code == u"23505")
        return BackendFailure::Duplicate;
    if (error.code == u"23503")
        return BackendFailure::StillReferenced;
    // The text limits are check constraints named "<table>_<column>_length".
    if (error.code == u"23514" && error.message.contains(u"_length\""))
        return BackendFailure::TooLong;
    if (isRowSecurityRefusal(error))
        return BackendFailure::MissingRight;
    return BackendFailure::Refused;
}

QString backendFailureText(BackendFailure failure, BackendOperation operation)
{
    switch (failure) {
    case BackendFailure::OutcomeUnknown:
        // A retry of a write that did land would store it twice.
        if (operation == BackendOperation::Write)
            return tr2("No answer came from the server. The change may have been saved: look at the list "
                       "before trying again.",
                       "Serwer nie odpowiedział. Zmiana mogła zostać zapisana: sprawdź listę, zanim spróbujesz "
                       "ponownie.");
        if (operation == BackendOperation::Remove)
            return tr2("No answer came from the server. The item may have been removed: look at the list "
                       "before trying again.",
                       "Serwer nie odpowiedział. Element mógł zostać usunięty: sprawdź listę, zanim spróbujesz "
                       "ponownie.");
        // A read, the only other operation, gets the no-connection text, as a read has nothing
        // that may have been stored.
        [[fallthrough]];
    case BackendFailure::NoConnection:
        return tr2("No connection to the server. Try again.", "Brak połączenia z serwerem. Spróbuj ponownie.");
    case BackendFailure::Duplicate:
        return tr2("This name is already taken. Choose another one.", "Ta nazwa jest już zajęta. Wybierz inną.");
    case BackendFailure::StillReferenced:
        if (operation == BackendOperation::Remove)
            return tr2("This item is still in use and cannot be removed.",
                       "Ten element jest nadal używany i nie może zostać usunięty.");
        return tr2("The place it was moved to no longer exists.", "Miejsce docelowe już nie istnieje.");
    case BackendFailure::MissingRight:
        if (operation == BackendOperation::Read)
            return tr2("You have no right to see this data.", "Nie masz uprawnień do tych danych.");
        return tr2("You have no right to make this change.", "Nie masz uprawnień do tej zmiany.");
    case BackendFailure::TooLong:
        return tr2("A text is too long: at most 20,000 characters, names of books, groups and tags at most 500. "
                   "Nothing was saved.",
                   "Tekst jest za długi: najwyżej 20 000 znaków, nazwy książek, grup i tagów najwyżej 500. Nic "
                   "nie zostało zapisane.");
    case BackendFailure::NothingChanged:
        return tr2("Nothing was changed: the item is gone or you may not change it.",
                   "Nic nie zostało zmienione: element nie istnieje lub nie możesz go zmienić.");
    // Refused leaves the switch for a generic text chosen by the operation alone.
    case BackendFailure::Refused:
        break;
    }
    switch (operation) {
    case BackendOperation::Read:
        return tr2("The data could not be loaded.", "Nie udało się wczytać danych.");
    case BackendOperation::Remove:
        return tr2("The item was not removed.", "Element nie został usunięty.");
    case BackendOperation::Write:
        break;
    }
    // Write ends here.
    return tr2("The change was not saved.", "Zmiana nie została zapisana.");
}

QString failureWithLead(const QString &lead, const supabase::Error &error, BackendOperation operation)
{
    // The log line is written only when the backend gave a message or a code, so a bare error adds
    // no warning.
    if (!error.message.isEmpty() || !error.code.isEmpty())
        qWarning().noquote() << lead << u'-' << error.toString();
    const BackendFailure failure = classifyBackendError(error);
    // A plain refusal adds only a full stop: "The tag was not removed" becomes "The tag was not
    // removed.".
    if (failure == BackendFailure::Refused)
        return lead + u'.';
    return lead + QStringLiteral(". ") + backendFailureText(failure, operation);
}

void showBackendFailure(BackendFailure failure, BackendOperation operation)
{
    // A write whose answer was lost may have been stored: the lists read again.
    if (failure == BackendFailure::OutcomeUnknown && operation != BackendOperation::Read)
        noteStoredWrite();
    showErrorSnackBar(backendFailureText(failure, operation));
}

void showBackendError(const supabase::Error &error, BackendOperation operation)
{
    showBackendFailure(classifyBackendError(error), operation);
}
