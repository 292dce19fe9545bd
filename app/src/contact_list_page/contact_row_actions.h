#pragma once

#include "contact_list_page/contact_list_model.h"
#include "tessaro/widgets/async_action.h"

#include <supabase/result.h>

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

// The actions of one contact of the list: connecting to it and removing it. Each
// takes the contact as the list holds it and the values it needs, and returns
// how it ended; the list tells the user through the tell functions below.
namespace contact_row_actions {

enum class ConnectEnd {
    NoPrefix,       // no connection prefix is set: nothing was handed to the system
    Refused,        // the system refused the address, or its opener failed
    NotOpened,      // no program took the address
    Recorded,       // opened, and written into the connection history
    NotRecorded,    // opened; the history write was refused or reached no server
    MaybeRecorded,  // opened; the history write's answer was lost: it may be stored
};

struct Connection
{
    ConnectEnd end = ConnectEnd::NoPrefix;
    QString address;  // what was handed to the system ("" for NoPrefix)
};

// Hands prefix + the contact's ID to the system and, once a program took it,
// writes the connection into the user's history. The system is asked first: an
// address it refuses, or that no program takes, opened no connection and goes
// into no history. It takes no page: a connection the system opened is the
// user's, and goes into the history whether the list is still shown or not.
QCoro::Task<Connection> connectContact(ContactItem contact, QString prefix, QString userId);

// The error snack bar of a connection that did not go through or was not
// recorded; nothing for a recorded one.
void tellConnection(const Connection &connection);

enum class RemoveEnd {
    Cancelled,   // the question was not answered with yes
    Removed,     // the backend removed the contact
    NotRemoved,  // the delete matched no row (no right, or already gone): nothing was removed
    Failed,      // the backend refused or could not be reached
    Gone,        // the list went while the question was open: nothing was sent
};

struct Removal
{
    RemoveEnd end = RemoveEnd::Gone;
    std::optional<supabase::Error> error;  // for Failed
};

// The question, then the delete. Once the delete is sent its end is returned
// whether the page is still there or not: the user is told what became of it.
QCoro::Task<Removal> removeContact(PageGuard page, qint64 contactId);

// A removal that went through opens a new list, which loads without the contact,
// and says so ("deleted" in the list view, "removed" in the others); a refused or
// failed one says so in an error snack bar.
void tellRemoval(const Removal &removal, bool fromListView);

// The error snack bar for an address the system was not handed.
void showRefusedAddress(const QString &address);

}  // namespace contact_row_actions
