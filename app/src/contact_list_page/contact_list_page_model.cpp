#include "contact_list_page/contact_list_page_model.h"

#include "contact_list_page/contact_search_field.h"

ContactListPageModel::ContactListPageModel()
{
    search.setContacts(&contacts);
}

ContactListPageModel::~ContactListPageModel() = default;

void ContactListPageModel::initState(QWidget *) {}

void ContactListPageModel::dispose()
{
    // The field belongs to the screen's widget tree, which deletes it with the
    // screen; the model only lets go of it.
    searchField.clear();
}

void ContactListPageModel::addToContactQueryRows(const ContactListViewRow &row)
{
    addToContactQueryRows(QList<ContactListViewRow>{row});
}

void ContactListPageModel::addToContactQueryRows(const QList<ContactListViewRow> &rows)
{
    contactQueryRows.append(rows);
    contacts.appendRows(rows);
}

void ContactListPageModel::forgetLoaded()
{
    contactQueryRows.clear();
    contacts.clear();
    allContactRows.clear();
    contactLoopIndex = 0;
    lastContactID.reset();
    canAddContact = false;
    canEditContact = false;
    canRemoveContact = false;
    bookShareRows.reset();
    bookRows.reset();
}
