/*
 * Builds the contact add and edit forms for screenshots, each on one of its three tabs. fillForm
 * gives both models the same books, groups and tags. Each builder then writes its own field values
 * straight into the model, switches the frame's tab and emits changed once, so the page redraws
 * from the finished model.
 */
#include "screenshot_registry.h"

#include "components/forms/contact/contact_form_view.h"
#include "components/frame/edit_page_frame.h"
#include "contact_add_page/contact_add_page_widget.h"
#include "contact_edit_page/contact_edit_page_widget.h"
#include "tessaro/widgets/tz_tabs.h"

#include <QJsonObject>
#include <QTimer>

namespace {

BookRow book(qint64 id, const char *name)
{
    // The name is read as UTF-8 so non-ASCII fixture names keep their characters.
    return BookRow(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), QString::fromUtf8(name)}});
}

GroupRow group(qint64 id, const char *name)
{
    return GroupRow(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), QString::fromUtf8(name)}});
}

// The fixture of both screens: books, groups and tags as the loaders would read them.
void fillForm(ContactFormModel *m)
{
    // Three of the user's own books, one with a long name, with book 1 chosen.
    m->ownBookRows = QList<BookRow>{book(1, "Work"), book(2, "Home"), book(3, "Customers of the branch office")};
    m->setBookQuietly(1);
    m->assignGroupSwitchValue = true;
    // The group options are set before the chooser's value, so the value 11 names one of them.
    m->setGroupOptions({group(11, "Servers"), group(12, "Workstations in the north wing")});
    m->groupDropDownValueController->setValue(11);
    m->favouriteSwitchValue = true;
    // Six tag names, one long enough to test how chips wrap. userTagRows is left an empty list.
    m->tagNames = {QStringLiteral("urgent"), QStringLiteral("linux"), QStringLiteral("windows"),
                   QStringLiteral("machines that need an update soon"), QStringLiteral("printers"),
                   QStringLiteral("north wing")};
    m->userTagRows = QList<TagRow>{};
}

QWidget *addPage(int tab)
{
    auto *page = new ContactAddPageWidget;
    ContactAddPageModel *m = page->model();
    fillForm(m);
    m->contactAliasField->setText(QStringLiteral("Reception PC"));
    m->contactIDField->setText(QStringLiteral("123456789"));
    m->contactCompanyField->setText(QStringLiteral("Acme Ltd."));
    m->contactPersonField->setText(QStringLiteral("Ann Nowak"));
    // On the tags tab two chips are selected; the other tabs leave chip selection untouched.
    if (tab == 2) {
        page->frame()->tabs()->setCurrentIndex(2);
        m->setChoiceChipsValues({QStringLiteral("linux"), QStringLiteral("urgent")});
    } else {
        page->frame()->tabs()->setCurrentIndex(tab);
    }
    // Plain member assignments such as favouriteSwitchValue notify nothing, so one changed signal
    // after all writes makes the page show them.
    Q_EMIT m->changed();
    return page;
}

// The edit screen as its loader leaves it: a contact with a long name, its group,
// two of the user's tags, of a book of the user's own.
QWidget *editPage(int tab)
{
    auto *page = new ContactEditPageWidget;
    ContactEditPageModel *m = page->model();
    fillForm(m);
    m->contactAliasField->setText(QStringLiteral("Reception PC of the north wing"));
    m->contactIDField->setText(QStringLiteral("987654321"));
    m->contactEmailField->setText(QStringLiteral("reception@acme.example"));
    m->contactPhoneField->setText(QStringLiteral("+48 12 345 67 89"));
    m->contactDescriptionField->setText(QStringLiteral("Behind the front desk"));
    // The tags and loaded flags are set as the loader would after reading the contact, and two of
    // the six tags are selected.
    m->selectedTagNames = {QStringLiteral("windows"), QStringLiteral("north wing")};
    m->tagsKnown = true;
    m->contactLoaded = true;
    page->frame()->tabs()->setCurrentIndex(tab);
    Q_EMIT m->changed();
    return page;
}

}  // namespace

// Tabs 0, 1 and 2 of each form; the add form's tab 2 also gets two selected chips.
VORLUNE_SCREENSHOT_PAGE("contact_edit_main", [] { return editPage(0); });
VORLUNE_SCREENSHOT_PAGE("contact_edit_personal", [] { return editPage(1); });
VORLUNE_SCREENSHOT_PAGE("contact_edit_tags", [] { return editPage(2); });
VORLUNE_SCREENSHOT_PAGE("contact_add_main", [] { return addPage(0); });
VORLUNE_SCREENSHOT_PAGE("contact_add_personal", [] { return addPage(1); });
VORLUNE_SCREENSHOT_PAGE("contact_add_tags", [] { return addPage(2); });
