#pragma once

#include "backend/supabase/database/tables/contact_list_view.h"
#include "contact_list_page/contact_list_logic.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

// What the three views draw of one accepted contact, decoded once when the rows
// arrive: painting and searching thousands of rows must not go back to the JSON.
struct ContactItem
{
    qint64 id = 0;
    std::optional<qint64> cid;
    std::optional<qint64> bookId;
    QString alias;
    QString aliasLower;  // for the search, which ignores letter case
    QString avatarUrl;

    static ContactItem fromRow(const ContactListViewRow &row);
};

// The accepted contacts of the current list, in query order. The position of a
// contact here is what the list view's zebra colouring counts, whatever the
// search hides.
class ContactListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        CidRole,
        AliasRole,
        AvatarUrlRole,
        PositionRole,  // the row's position in this model (not in a filter above it)
        // Whether the user may edit or remove the row's contact, by its book's
        // rights; nothing until the rights by book are set (the list's own
        // rights apply then).
        CanEditRole,
        CanRemoveRole,
    };

    explicit ContactListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRows(const QList<ContactListViewRow> &rows);
    void appendRows(const QList<ContactListViewRow> &rows);
    // Forgets the rows and the rights by book.
    void clear();

    // The user's rights in each book, for a list that mixes books: each row's
    // edit and remove follow its book's; a book not named gives none.
    void setBookRights(QHash<qint64, contactlist::Rights> rights);
    // The rights in the row's book; none when no rights by book were set.
    std::optional<contactlist::Rights> bookRightsAt(int row) const;

    const ContactItem &item(int row) const { return m_items[size_t(row)]; }
    int size() const { return int(m_items.size()); }

private:
    std::vector<ContactItem> m_items;
    std::optional<QHash<qint64, contactlist::Rights>> m_bookRights;
};
