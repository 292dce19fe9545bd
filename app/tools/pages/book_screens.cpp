#include "screenshot_registry.h"

#include "book_add_page/book_add_page_widget.h"
#include "book_edit_page/book_edit_page_widget.h"
#include "components/book_save.h"
#include "tessaro/widgets/tz_switch.h"
#include "tessaro/widgets/tz_tabs.h"
#include "tessaro/widgets/tz_text_field.h"

#include <QJsonObject>

namespace {

BookRow fixtureBook(bool isDefault)
{
    return BookRow(QJsonObject{{QStringLiteral("id"), 7},
                               {QStringLiteral("name"), QStringLiteral("Serwerownia - klienci biznesowi")},
                               {QStringLiteral("description"), QStringLiteral("Maszyny w biurze w Krakowie")},
                               {QStringLiteral("password"), book_save::passwordMarker()},
                               {QStringLiteral("default"), isDefault},
                               {QStringLiteral("shared"), !isDefault},
                               {QStringLiteral("active"), true},
                               {QStringLiteral("share_user_domain"), QStringLiteral("firma.pl")},
                               {QStringLiteral("share_contact_add"), true},
                               {QStringLiteral("share_contact_edit"), false},
                               {QStringLiteral("share_contact_remove"), false}});
}

QWidget *addFilled()
{
    auto *page = new BookAddPageWidget();
    page->nameField()->setText(QStringLiteral("Biuro"));
    page->sharedSwitch()->setChecked(true);
    page->passwordField()->setText(QStringLiteral("tajne"));
    return page;
}

QWidget *addInvalid()
{
    auto *page = new BookAddPageWidget();
    page->nameField()->validate();
    return page;
}

QWidget *editShared()
{
    auto *page = new BookEditPageWidget();
    page->showBook({fixtureBook(false)});
    return page;
}

QWidget *editDefault()
{
    auto *page = new BookEditPageWidget();
    page->showBook({fixtureBook(true)});
    return page;
}

}  // namespace

VORLUNE_SCREENSHOT_PAGE("book-add", [] { return new BookAddPageWidget(); });
VORLUNE_SCREENSHOT_PAGE("book-add-filled", addFilled);
VORLUNE_SCREENSHOT_PAGE("book-add-invalid", addInvalid);
VORLUNE_SCREENSHOT_PAGE("book-edit-shared", editShared);
VORLUNE_SCREENSHOT_PAGE("book-edit-default", editDefault);
