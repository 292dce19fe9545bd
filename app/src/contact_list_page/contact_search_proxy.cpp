#include "contact_list_page/contact_search_proxy.h"

#include "contact_list_page/contact_list_model.h"
#include "tessaro/utils/utils.h"

ContactSearchProxy::ContactSearchProxy(QObject *parent) : QSortFilterProxyModel(parent)
{
    setDynamicSortFilter(false);
}

void ContactSearchProxy::setContacts(ContactListModel *model)
{
    m_contacts = model;
    setSourceModel(model);
}

void ContactSearchProxy::setSearchText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_textLower = text.toLower();
    ++m_refilters;
    invalidateFilter();
}

bool ContactSearchProxy::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    if (!m_contacts || m_text.isEmpty())
        return true;
    // Both sides are handed over in lower case already: searchResult's own
    // conversion then finds nothing to change and copies nothing, which keeps a
    // refilter of thousands of rows within a frame.
    return searchResult(m_contacts->item(sourceRow).aliasLower, m_textLower);
}
