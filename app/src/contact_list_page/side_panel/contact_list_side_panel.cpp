#include "contact_list_page/side_panel/contact_list_side_panel.h"

ContactListSidePanel::ContactListSidePanel(bool drawerForm, QWidget *parent)
    : QWidget(parent), m_drawerForm(drawerForm)
{
}
