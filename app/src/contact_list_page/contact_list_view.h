#pragma once

#include "backend/schema/enums/enums.h"

#include <QListView>

class ContactItemDelegate;

// The one view of the contact list. It shows the rows of its model as list rows
// or cards one below another, or as thumbnails that wrap at the view's width,
// centred; its delegate paints each row and answers clicks on its buttons.
class ContactListView : public QListView
{
    Q_OBJECT
public:
    static constexpr int kSideMargin = 16;
    static constexpr int kTileGap = 8;
    // Room under the rows, so the floating add button (56 high, 16 from the
    // bottom) never covers a row, the last one included.
    static constexpr int kBottomSpace = 56 + 16 + 16;

    explicit ContactListView(QWidget *parent = nullptr);

    void setViewType(ViewType type);
    ViewType viewType() const;
    ContactItemDelegate *itemDelegate() const { return m_delegate; }
    void setModel(QAbstractItemModel *model) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitToWidth();

    ContactItemDelegate *m_delegate;
};
