#pragma once

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>

class ContactListPageModel;
class ContactListPageWidget;

// The loading of one contact list screen, run once after its first frame:
// theme and language, the update offer, the contact query in the chosen sort,
// the selection of the rows the list shows, the sort and view button colours,
// and the user's rights in the listed book. Each query is awaited before the
// next step. The model is shared so that a loader whose screen has gone still
// runs to its end (its writes to TzAppState complete); only its redraws stop.
QCoro::Task<void> loadContactList(std::shared_ptr<ContactListPageModel> model,
                                  QPointer<ContactListPageWidget> page);
