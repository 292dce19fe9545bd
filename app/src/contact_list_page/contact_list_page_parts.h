#pragma once

#include "backend/schema/enums/enums.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class ContactListSidePanel;
class QLabel;
class TessaroIconButton;
class TzButtonWidget;

// The red bar at the top of the contact list: the menu icon (narrow windows),
// the centred title and the import, settings and account icons.
class ContactListAppBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 56;
    explicit ContactListAppBar(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setMenuVisible(bool visible);
    TessaroIconButton *menuButton() const { return m_menu; }
    TessaroIconButton *uploadButton() const { return m_upload; }
    TessaroIconButton *settingsButton() const { return m_settings; }
    TessaroIconButton *accountButton() const { return m_account; }

Q_SIGNALS:
    void menuPressed();

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QLabel *m_title;
    TessaroIconButton *m_menu;
    TessaroIconButton *m_upload;
    TessaroIconButton *m_settings;
    TessaroIconButton *m_account;
};

// The floating card with the four sort buttons and the three view buttons. The
// buttons take their colours from the pairs kept in TzAppState.
class ContactSortPanel : public QFrame
{
    Q_OBJECT
public:
    using SortAction = std::function<void(SortField, SortOrder)>;
    using ViewAction = std::function<void(ViewType)>;

    ContactSortPanel(SortAction onSort, ViewAction onView, QWidget *parent = nullptr);

    TzButtonWidget *sortButton(SortField field, SortOrder order) const;
    TzButtonWidget *viewButton(ViewType view) const;
    // Texts of the current language and the colours of the pairs.
    void refresh();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QLabel *m_sortLabel;
    QLabel *m_viewLabel;
    TzButtonWidget *m_sort[4];
    TzButtonWidget *m_views[3];
};

// The drawer of narrow windows: the side panel sliding over the page from the
// start edge, over a dimmed page; a tap on the dimmed part or Escape closes it,
// and so does widening the window past the narrow form.
class ContactListDrawer : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 350;
    using PanelFactory = std::function<ContactListSidePanel *(bool drawerForm, QWidget *parent)>;
    ContactListDrawer(PanelFactory makePanel, QWidget *page);

    void open();
    void close();
    bool isOpen() const { return isVisible(); }
    ContactListSidePanel *panel() const { return m_panel; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QRect panelRect() const;
    PanelFactory m_makePanel;
    QWidget *m_sheet;
    QPointer<ContactListSidePanel> m_panel;
};

// The round red button with a plus that adds a contact.
TessaroIconButton *makeAddContactButton(std::function<void()> onPressed, QWidget *parent);
