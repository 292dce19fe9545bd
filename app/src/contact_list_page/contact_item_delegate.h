#pragma once

#include "backend/schema/enums/enums.h"

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

class TessaroTheme;

// Paints one contact of the list as a list row, a card or a thumbnail and hit-
// tests the buttons it paints (edit, remove, connect), so thousands of rows need
// no widget each. Only the rows the view asks for are painted: the visible ones.
class ContactItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum class Part { None, Body, Edit, Remove, Connect };

    // Sizes of the three views.
    static constexpr int kListRowHeight = 45;
    static constexpr int kCardAvatar = 50;
    static constexpr int kCardPadding = 8;
    static constexpr int kCardHeight = kCardAvatar + 2 * kCardPadding;
    static constexpr int kTileSide = 100;
    static constexpr int kTileLabelHeight = 26;
    static constexpr int kIconButton = 36;
    static constexpr int kListAliasMax = 100;
    static constexpr int kTileAliasMax = 10;

    explicit ContactItemDelegate(QObject *parent = nullptr);

    void setViewType(ViewType type) { m_view = type; }
    ViewType viewType() const { return m_view; }
    void setRights(bool canEdit, bool canRemove);
    bool canEdit() const { return m_canEdit; }
    bool canRemove() const { return m_canRemove; }
    // The width of a list row or card: the view's usable width.
    void setRowWidth(int width) { m_rowWidth = width; }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where the parts of one item lie within its rectangle.
    struct Geometry
    {
        QRect body, avatar, alias, cid, edit, remove, connect;
    };
    // With the list's own rights (setRights).
    Geometry geometry(const QRect &itemRect) const;
    // With the rights in the item's book where the model has them by book
    // (ContactListModel::CanEditRole), else the list's own.
    Geometry geometry(const QRect &itemRect, const QModelIndex &index) const;
    static QRect tileRect(const QRect &cell);
    Part hitTest(const QRect &itemRect, const QPoint &pos) const;
    Part hitTest(const QRect &itemRect, const QPoint &pos, const QModelIndex &index) const;

    // Paint calls since the last reset (benchmarks: scrolling paints only the
    // visible rows).
    int paintCount() const { return m_paints; }
    void resetPaintCount() { m_paints = 0; }

Q_SIGNALS:
    // A click on the item (its body or its connect button) asks to connect.
    void connectRequested(const QModelIndex &index);
    void editRequested(const QModelIndex &index);
    void removeRequested(const QModelIndex &index);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    // The buttons one item shows.
    struct Actions
    {
        bool edit = false;
        bool remove = false;
    };
    Actions actionsAt(const QModelIndex &index) const;
    Geometry geometryWith(const QRect &itemRect, Actions actions) const;
    Part hitTestWith(const QRect &itemRect, const QPoint &pos, Actions actions) const;
    void paintListRow(QPainter &p, const QRect &r, const QModelIndex &index, const TessaroTheme &t) const;
    void paintCard(QPainter &p, const QRect &r, const QModelIndex &index, const TessaroTheme &t,
                   qreal dpr) const;
    void paintTile(QPainter &p, const QRect &r, const QModelIndex &index, const TessaroTheme &t,
                   qreal dpr) const;
    void paintAvatar(QPainter &p, const QRect &box, const QString &url, const TessaroTheme &t,
                     const QColor &placeholder, qreal dpr) const;
    void paintActions(QPainter &p, const Geometry &g, const TessaroTheme &t, Actions actions) const;
    // Lays out the text part, the edit part and the fixed buttons of a row or card
    // from `left` to `right`, the text taking `textFlex` parts to the edit's one.
    void layoutRow(Geometry &g, int left, int right, const QRect &r, int textFlex, int connectSide,
                   Actions actions) const;
    void emitFor(Part part, const QModelIndex &index);

    ViewType m_view = ViewType::card;
    bool m_canEdit = false;
    bool m_canRemove = false;
    int m_rowWidth = 400;
    mutable int m_paints = 0;
    QPersistentModelIndex m_pressedIndex;
    Part m_pressedPart = Part::None;
};
