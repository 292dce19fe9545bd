/*
 * Builds the address book pages for screenshots: adding a book, editing it, its sharing tab, and
 * granting a user rights to it. One fixture book serves every edit state, and is shown either as
 * shared or as the default book. Share rows differ only in address and rights. The permission
 * pages read TzAppState's shareUserID while they are built, so each state sets or clears it first.
 * The list at the end pairs each state's name with its function.
 */
#include "screenshot_registry.h"

#include "book_add_page/book_add_page_widget.h"
#include "app_state.h"
#include "book_edit_page/book_edit_page_widget.h"
#include "book_edit_page/book_sharing_tab.h"
#include "book_perms_page/book_perms_page_widget.h"
#include "components/forms/book/book_save.h"
#include "tessaro/widgets/tz_switch.h"
#include "tessaro/widgets/tz_tabs.h"
#include "tessaro/widgets/tz_text_field.h"

#include <QJsonObject>

namespace {

BookRow fixtureBook(bool isDefault)
{
    // The fixture book always has id 7, the id the share rows refer to. "shared" is the opposite
    // of "default", so the default variant is never shown as shared. Its share rights allow adding
    // contacts only.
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
    // Every input the add form has is filled, with sharing switched on, so the filled state
    // differs from the empty one everywhere.
    page->nameField()->setText(QStringLiteral("Biuro"));
    page->sharedSwitch()->setChecked(true);
    page->passwordField()->setText(QStringLiteral("tajne"));
    return page;
}

QWidget *addInvalid()
{
    auto *page = new BookAddPageWidget();
    // The name field is validated while still empty, which gives the required-field state.
    page->nameField()->validate();
    return page;
}

QWidget *editShared()
{
    auto *page = new BookEditPageWidget();
    // showBook takes a list; the braces wrap the single fixture row.
    page->showBook({fixtureBook(false)});
    return page;
}

QWidget *editDefault()
{
    auto *page = new BookEditPageWidget();
    page->showBook({fixtureBook(true)});
    return page;
}

BookShareListViewRow share(const QString &email, bool add, bool edit, bool remove)
{
    // user_id is "u-" followed by the address, so distinct addresses give distinct ids. The share
    // with an empty address gets "u-".
    return BookShareListViewRow(QJsonObject{{QStringLiteral("book_id"), 7},
                                            {QStringLiteral("user_id"), QString(QStringLiteral("u-") + email)},
                                            {QStringLiteral("email"), email},
                                            {QStringLiteral("contact_add"), add},
                                            {QStringLiteral("contact_edit"), edit},
                                            {QStringLiteral("contact_remove"), remove}});
}

QWidget *sharingTab(bool shared)
{
    auto *page = new BookEditPageWidget();
    BookRow book = fixtureBook(false);
    // The unshared variant copies the fixture's data and only turns "shared" off. It stays a
    // non-default book, which leaves the sharing tab's off state.
    if (!shared) {
        QJsonObject data = book.data();
        data.insert(QStringLiteral("shared"), false);
        book = BookRow(data);
    }
    page->showBook({book});
    // Four shares: one with an address long enough to test width, one with no rights, and one with
    // no address at all.
    page->sharingTab()->showShares({share(QStringLiteral("anna.kowalska@firma.pl"), true, true, false),
                                   share(QStringLiteral("jan.nowak.dzial.techniczny@oddzial-krakow.firma.pl"), false,
                                         false, false),
                                   share(QStringLiteral("piotr@firma.pl"), true, false, false),
                                   share(QString(), false, false, false)});
    // Index 1 selects the second tab, so it is the one on screen when the page is captured.
    page->tabs()->setCurrentIndex(1);
    return page;
}

QWidget *permsAdd()
{
    // An empty shareUserID leaves the page with no user chosen. permsEdit sets it only around
    // construction and clears it again, so later pages start with it empty.
    TzAppState::instance().shareUserID.clear();
    auto *page = new BookPermsPageWidget();
    // The address lacks a domain ending and is validated at once, so the field shows its error
    // beside the switched-on add right.
    page->emailField()->setText(QStringLiteral("anna.kowalska@firma"));
    page->emailField()->validate();
    page->addSwitch()->setChecked(true);
    return page;
}

QWidget *permsEdit()
{
    TzAppState::instance().shareUserID = QStringLiteral("u-anna");
    auto *page = new BookPermsPageWidget();
    page->showShare({share(QStringLiteral("anna.kowalska@firma.pl"), true, false, true)});
    TzAppState::instance().shareUserID.clear();
    return page;
}

}  // namespace

VORLUNE_SCREENSHOT_PAGE("book-add", [] { return new BookAddPageWidget(); });
VORLUNE_SCREENSHOT_PAGE("book-add-filled", addFilled);
VORLUNE_SCREENSHOT_PAGE("book-add-invalid", addInvalid);
VORLUNE_SCREENSHOT_PAGE("book-edit-shared", editShared);
VORLUNE_SCREENSHOT_PAGE("book-edit-default", editDefault);
VORLUNE_SCREENSHOT_PAGE("book-sharing", [] { return sharingTab(true); });
VORLUNE_SCREENSHOT_PAGE("book-sharing-off", [] { return sharingTab(false); });
VORLUNE_SCREENSHOT_PAGE("book-perms-add", permsAdd);
VORLUNE_SCREENSHOT_PAGE("book-perms-edit", permsEdit);
