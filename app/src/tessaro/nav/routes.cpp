// The table of the application's routes. Each screen's page class is constructed
// with (QWidget *parent = nullptr); the router owns the page it gets.
#include "tessaro/nav/nav.h"

#include "tessaro/nav/app_state_notifier.h"
#include "tessaro/nav/tz_router.h"

#include "account_page/account_page_widget.h"
#include "book_add_page/book_add_page_widget.h"
#include "book_edit_page/book_edit_page_widget.h"
#include "book_perms_page/book_perms_page_widget.h"
#include "contact_add_page/contact_add_page_widget.h"
#include "contact_edit_page/contact_edit_page_widget.h"
#include "contact_import_page/contact_import_page_widget.h"
#include "contact_list_page/contact_list_page_widget.h"
#include "create_account_page/create_account_page_widget.h"
#include "group_add_page/group_add_page_widget.h"
#include "group_edit_page/group_edit_page_widget.h"
#include "login_page/login_page_widget.h"
#include "reset_password_form_page/reset_password_form_page_widget.h"
#include "reset_password_page/reset_password_page_widget.h"
#include "session_list_page/session_list_page_widget.h"
#include "settings_page/settings_page_widget.h"
#include "tag_add_page/tag_add_page_widget.h"
#include "tag_edit_page/tag_edit_page_widget.h"

namespace {
// Empty unless a test installs one; buildPage then constructs the real page classes.
TzPageFactory &pageFactory()
{
    static TzPageFactory factory;
    return factory;
}

// With a test factory installed, the page class name from the meta-object stands in for the page,
// e.g. buildPage<LoginPageWidget>() asks the factory for "LoginPageWidget".
template<class Page>
QWidget *buildPage()
{
    if (pageFactory())
        return pageFactory()(QString::fromLatin1(Page::staticMetaObject.className()));
    return new Page();
}

// The builder ignores the location's parameters, and the empty contentKey keeps a built page
// across refreshes.
template<class Page>
TzRoute route(const char *name, const char *path, bool requireAuth)
{
    return TzRoute{QString::fromLatin1(name), QString::fromLatin1(path), requireAuth,
                   [](const TzParameters &) { return buildPage<Page>(); }, {}};
}

// The root shows the contact list to a signed-in user and the sign-in screen otherwise.
QWidget *buildRootPage(const AppStateNotifier &notifier)
{
    // Decided at build time; the key from rootContentKey tells the router when to build again.
    if (notifier.loggedIn())
        return buildPage<ContactListPageWidget>();
    return buildPage<LoginPageWidget>();
}

QString rootContentKey(const AppStateNotifier &notifier)
{
    // The key flips from "login" to "contactList" on sign-in, so the router rebuilds the root page
    // instead of keeping the sign-in screen.
    return notifier.loggedIn() ? QStringLiteral("contactList") : QStringLiteral("login");
}

// The root route and its key capture the notifier by reference, so it must outlive the router
// holding these routes.
QList<TzRoute> routeTable(AppStateNotifier &n)
{
    // The root route needs no sign-in and decides by itself between the contact list and the
    // sign-in screen.
    TzRoute root{QStringLiteral("_initialize"), QStringLiteral("/"), false,
                 [&n](const TzParameters &) { return buildRootPage(n); },
                 [&n] { return rootContentKey(n); }};
    // Paths are distinct, so the first-match lookup by path is unambiguous; every route with true
    // as its third argument sends a signed-out user to /login.
    return {
        root,
        route<LoginPageWidget>("loginPage", "/login", false),
        route<CreateAccountPageWidget>("createAccountPage", "/register", false),
        route<ResetPasswordPageWidget>("resetPasswordPage", "/password", false),
        route<ContactListPageWidget>("contactListPage", "/contacts", true),
        route<TagEditPageWidget>("tagEditPage", "/tag/edit", true),
        route<TagAddPageWidget>("tagAddPage", "/tag/add", true),
        route<BookEditPageWidget>("bookEditPage", "/book/edit", true),
        route<BookAddPageWidget>("bookAddPage", "/book/add", true),
        route<GroupEditPageWidget>("groupEditPage", "/group/edit", true),
        route<GroupAddPageWidget>("groupAddPage", "/group/add", true),
        route<ContactAddPageWidget>("contactAddPage", "/contact/add", true),
        route<ResetPasswordFormPageWidget>("resetPasswordFormPage", "/password/reset", false),
        route<SettingsPageWidget>("settingsPage", "/settings", true),
        route<ContactEditPageWidget>("contactEditPage", "/contact/edit", true),
        route<ContactImportPageWidget>("contactImportPage", "/contact/import", true),
        route<SessionListPageWidget>("sessionListPage", "/sessions", true),
        route<BookPermsPageWidget>("bookPermsPage", "/book/perms", true),
        route<AccountPageWidget>("accountPage", "/account", true),
    };
}
} // namespace

// Affects pages built after the call; pages already shown stay as they are.
void setPageFactoryForTesting(TzPageFactory factory) { pageFactory() = std::move(factory); }

std::unique_ptr<TzRouter> createRouter(AppStateNotifier &notifier)
{
    // Unknown locations reuse the root's builder and key, so the error page also switches between
    // sign-in and contact list when the user changes; the router navigates to "/" while it is
    // being constructed.
    return std::make_unique<TzRouter>(
        routeTable(notifier), notifier, QStringLiteral("/"),
        [&notifier](const TzParameters &) { return buildRootPage(notifier); },
        [&notifier] { return rootContentKey(notifier); });
}
