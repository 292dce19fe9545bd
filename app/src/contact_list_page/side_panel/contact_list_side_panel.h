#pragma once

#include <QWidget>

// The contact list's side panel: the fixed entries, own and shared books with their
// groups, tags and the foot. The same panel is used as the wide column and as the
// narrow layout's drawer; the two forms differ in how far names are cut and in a few
// texts.
class ContactListSidePanel : public QWidget
{
    Q_OBJECT

public:
    explicit ContactListSidePanel(bool drawerForm, QWidget *parent = nullptr);

    bool isDrawerForm() const { return m_drawerForm; }

private:
    bool m_drawerForm = false;
};
