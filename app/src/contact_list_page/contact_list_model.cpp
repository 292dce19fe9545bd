/*
 * Turns each contact row into a ContactItem once, when the rows arrive, and serves those items to
 * Qt views through custom roles. setRows replaces the whole list with a model reset, and
 * appendRows adds rows at the end with insert notifications. Rights by book are held apart from
 * the items as an optional hash; CanEditRole and CanRemoveRole consult it through bookRightsAt.
 * clear drops the items and the rights together.
 */
#include "contact_list_page/contact_list_model.h"

ContactItem ContactItem::fromRow(const ContactListViewRow &row)
{
    ContactItem item;
    // A missing id becomes 0, while cid and bookId keep their optional so that a missing value
    // stays distinguishable from zero.
    item.id = row.id().value_or(0);
    item.cid = row.cid();
    item.bookId = row.bookId();
    item.alias = row.alias().value_or(QString());
    // Lowered once here, so the search compares against this copy and never lowers the alias per
    // keystroke.
    item.aliasLower = item.alias.toLower();
    item.avatarUrl = row.avatarUrl().value_or(QString());
    return item;
}

ContactListModel::ContactListModel(QObject *parent) : QAbstractListModel(parent) {}

int ContactListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant ContactListModel::data(const QModelIndex &index, int role) const
{
    // Rows past the end, as from a stale index, yield an invalid QVariant rather than reading
    // outside the vector.
    if (!index.isValid() || index.row() >= int(m_items.size()))
        return {};
    const ContactItem &c = m_items[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case AliasRole:
        return c.alias;
    case IdRole:
        return c.id;
    case CidRole:
        // A contact without a cid gives an invalid QVariant, not 0.
        return c.cid ? QVariant(*c.cid) : QVariant();
    case AvatarUrlRole:
        return c.avatarUrl;
    case PositionRole:
        // This is the row in this model, so a filter above it still reports the unfiltered
        // position.
        return index.row();
    case CanEditRole:
    case CanRemoveRole: {
        const auto rights = bookRightsAt(index.row());
        // No rights by book set yet, so the role gives nothing and the caller falls back to the
        // list's own rights.
        if (!rights)
            return {};
        return role == CanEditRole ? rights->edit : rights->remove;
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> ContactListModel::roleNames() const
{
    return {{IdRole, "id"}, {CidRole, "cid"}, {AliasRole, "alias"}, {AvatarUrlRole, "avatarUrl"},
            {PositionRole, "position"}};
}

void ContactListModel::setBookRights(QHash<qint64, contactlist::Rights> rights)
{
    m_bookRights = std::move(rights);
    // With no items, index(-1) would be invalid, so nothing is signalled. With 3 items, rows 0 to
    // 2 are refreshed for only the two rights roles.
    if (!m_items.empty())
        Q_EMIT dataChanged(index(0), index(int(m_items.size()) - 1), {CanEditRole, CanRemoveRole});
}

std::optional<contactlist::Rights> ContactListModel::bookRightsAt(int row) const
{
    if (!m_bookRights || row < 0 || row >= int(m_items.size()))
        return std::nullopt;
    const std::optional<qint64> book = m_items[size_t(row)].bookId;
    // A row with no book gets a default Rights, the same result as a book missing from the hash,
    // since QHash::value returns a default-constructed value.
    if (!book)
        return contactlist::Rights{};
    return m_bookRights->value(*book);
}

void ContactListModel::setRows(const QList<ContactListViewRow> &rows)
{
    beginResetModel();
    m_items.clear();
    m_items.reserve(size_t(rows.size()));
    for (const auto &row : rows)
        m_items.push_back(ContactItem::fromRow(row));
    endResetModel();
}

void ContactListModel::appendRows(const QList<ContactListViewRow> &rows)
{
    if (rows.isEmpty())
        return;
    const int first = int(m_items.size());
    // With 5 items and 3 new rows, first is 5 and rows 5 to 7 are announced before the push.
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    for (const auto &row : rows)
        m_items.push_back(ContactItem::fromRow(row));
    endInsertRows();
}

void ContactListModel::clear()
{
    beginResetModel();
    m_items.clear();
    endResetModel();
    // After this, bookRightsAt returns nothing until setBookRights is called again.
    m_bookRights.reset();
}
