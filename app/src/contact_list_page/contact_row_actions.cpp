/*
 * Runs the two actions of one contact row as coroutines and turns how each ended into a message
 * for the user. connectContact checks the prefix, builds the address, and waits for the system's
 * opener. Only after a program took the address does it write a session row. removeContact asks a
 * question first, checks the page guard once the answer is in, and only then sends the delete.
 * Each action returns a plain value naming its end, and the caller hands that value to
 * tellConnection or tellRemoval. The anonymous helpers only build the dialog and the two table
 * calls.
 */
#include "contact_list_page/contact_row_actions.h"

#include "backend/supabase/database/tables/contact.h"
#include "backend/supabase/database/tables/session.h"
#include "components/flow/backend_errors.h"
#include "components/flow/screen_navigation.h"
#include "contact_list_page/contact_list_logic.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/ui_host/dialog_service.h"
#include "tessaro/ui_host/snack_bar_host.h"
#include "tessaro/utils/utils.h"

#include <QJsonObject>

namespace contact_row_actions {
namespace {

// Tasks are made by plain functions and awaited from named locals (see
// tessaro/widgets/async_action.h).

QCoro::Task<bool> askToRemove()
{
    return askQuestion(tzVariableText(QStringLiteral("Remove contact"), QStringLiteral("Usuń kontakt")),
                       tzVariableText(QStringLiteral("Are you sure to remove this contact?"),
                                      QStringLiteral("Czy na pewno usunąć ten kontakt?")),
                       tzVariableText(QStringLiteral("Cancel"), QStringLiteral("Anuluj")),
                       tzVariableText(QStringLiteral("Remove"), QStringLiteral("Usuń")));
}

// The result lists the rows the delete removed; removeContact reads an empty list as nothing
// removed.
QCoro::Task<supabase::Result<QList<ContactRow>>> deleteContact(qint64 id)
{
    return ContactTable().remove([id](PostgrestQuery q) { return eqOrNull(q, QStringLiteral("id"), QJsonValue(id)); });
}

// Links the contact's database id, not its cid, to the user; the test counts these rows per
// contact_id.
QCoro::Task<supabase::Result<SessionRow>> recordSession(qint64 contactId, const QString &userId)
{
    return SessionTable().insert(
        QJsonObject{{QStringLiteral("contact_id"), contactId}, {QStringLiteral("user_id"), userId}});
}

}  // namespace

QCoro::Task<Connection> connectContact(ContactItem contact, QString prefix, QString userId)
{
    // A new account has no prefix until it is set in Settings.
    if (prefix.isEmpty())
        co_return Connection{ConnectEnd::NoPrefix, QString()};
    const QString address = contactlist::connectionAddress(prefix, contact.cid);
    // Waits for the desktop's opener: one that fails is a refusal too.
    auto launching = launchURLAndWait(address);
    // Refused is checked before opened, so an address the system refused is never reported as
    // NotOpened.
    const LaunchUrlResult launched = co_await std::move(launching);
    if (launched.refused)
        co_return Connection{ConnectEnd::Refused, address};
    if (!launched.opened)
        co_return Connection{ConnectEnd::NotOpened, address};
    // This line is reached only once a program took the address, so the history never holds a
    // connection that did not open.
    auto recording = recordSession(contact.id, userId);
    const auto stored = co_await std::move(recording);
    if (stored)
        co_return Connection{ConnectEnd::Recorded, address};
    // A lost answer may still have stored the row, so the user is told the outcome is unknown
    // rather than that nothing was saved.
    if (classifyBackendError(stored.error()) == BackendFailure::OutcomeUnknown)
        co_return Connection{ConnectEnd::MaybeRecorded, address};
    co_return Connection{ConnectEnd::NotRecorded, address};
}

void tellConnection(const Connection &connection)
{
    // Recorded is the only end that shows nothing.
    switch (connection.end) {
    case ConnectEnd::NoPrefix:
        showErrorSnackBar(tzVariableText(QStringLiteral("No connection prefix is set. Enter it in Settings."),
                                         QStringLiteral("Nie ustawiono prefiksu połączenia. Wpisz go w Ustawieniach.")));
        return;
    case ConnectEnd::Refused:
        showRefusedAddress(connection.address);
        return;
    case ConnectEnd::NotOpened:
        showErrorSnackBar(tzVariableText(QStringLiteral("No program opened this address: "),
                                         QStringLiteral("Żaden program nie otworzył tego adresu: "))
                          + connection.address);
        return;
    case ConnectEnd::Recorded:
        return;
    case ConnectEnd::NotRecorded:
        showErrorSnackBar(tzVariableText(QStringLiteral("The connection was opened but not saved in the history."),
                                         QStringLiteral("Połączenie otwarto, ale nie zapisano go w historii.")));
        return;
    case ConnectEnd::MaybeRecorded:
        showBackendFailure(BackendFailure::OutcomeUnknown, BackendOperation::Write);
        return;
    }
}

// The dialog is the only await before the page check; once the delete is sent, its end is returned
// without checking the page again.
QCoro::Task<Removal> removeContact(PageGuard page, qint64 contactId)
{
    auto asking = askToRemove();
    const bool confirmed = co_await std::move(asking);
    // Gone wins over the answer: a yes given after the page went sends no delete, as the test's
    // "screen gone meanwhile" row expects.
    if (page.gone())
        co_return Removal{RemoveEnd::Gone, std::nullopt};
    if (!confirmed)
        co_return Removal{RemoveEnd::Cancelled, std::nullopt};
    auto removing = deleteContact(contactId);
    const auto removed = co_await std::move(removing);
    // The error travels in the Removal so that tellRemoval can show and log it.
    if (!removed)
        co_return Removal{RemoveEnd::Failed, removed.error()};
    // An empty answer is the backend's refusal (no right, or the contact is gone):
    // nothing was removed, so nothing may be reported as removed.
    if (removed->isEmpty())
        co_return Removal{RemoveEnd::NotRemoved, std::nullopt};
    co_return Removal{RemoveEnd::Removed, std::nullopt};
}

void tellRemoval(const Removal &removal, bool fromListView)
{
    if (removal.end == RemoveEnd::Failed && removal.error) {
        showBackendError(*removal.error, BackendOperation::Remove);
        qWarning().noquote() << "contact list: the contact was not removed:" << removal.error->toString();
        return;
    }
    if (removal.end == RemoveEnd::NotRemoved) {
        showErrorSnackBar(tzVariableText(QStringLiteral("The contact could not be removed."),
                                         QStringLiteral("Nie udało się usunąć kontaktu.")));
        return;
    }
    // Cancelled and Gone end here silently; the user already knows, or the list is no longer
    // shown.
    if (removal.end != RemoveEnd::Removed)
        return;
    // A fresh list screen is pushed and loads without the contact, instead of removing the row
    // from the current model.
    pushScreen(QStringLiteral("contactListPage"));
    // The two Polish texts are the same; only the English wording depends on fromListView.
    showSuccessSnackBar(fromListView ? tzVariableText(QStringLiteral("Contact has been deleted"),
                                                      QStringLiteral("Kontakt został usunięty"))
                                     : tzVariableText(QStringLiteral("Contact has been removed"),
                                                      QStringLiteral("Kontakt został usunięty")));
}

// tellConnection also uses this for the Refused end.
void showRefusedAddress(const QString &address)
{
    showErrorSnackBar(tzVariableText(QStringLiteral("This address cannot be opened: "),
                                     QStringLiteral("Nie można otworzyć tego adresu: "))
                      + address);
}

}  // namespace contact_row_actions
