#pragma once

#include <QSortFilterProxyModel>
#include <QString>

class ContactListModel;

// The search over the accepted contacts: only the rows whose alias contains the
// search text, letter case ignored, pass; an empty text passes every row. It
// never queries: it filters what the loader accepted.
class ContactSearchProxy : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit ContactSearchProxy(QObject *parent = nullptr);

    void setContacts(ContactListModel *model);
    ContactListModel *contacts() const { return m_contacts; }

    // Applies a new search text; filters again only when it differs.
    void setSearchText(const QString &text);
    const QString &searchText() const { return m_text; }
    // How often the rows were filtered again (a measure for tests and benchmarks).
    int refilterCount() const { return m_refilters; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    ContactListModel *m_contacts = nullptr;
    QString m_text;
    QString m_textLower;
    int m_refilters = 0;
};
