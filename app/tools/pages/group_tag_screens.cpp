/*
 * Builds group and tag add and edit pages filled with fixed sample data, each returned as a new
 * widget that a VORLUNE_SCREENSHOT_PAGE line pairs with a page name. books() supplies the sample
 * book rows, which the group builders hand to the page model before calling showBooks. The edit
 * builders put one row into the model's row list and then call showModel. The invalid variants
 * call validateForm on a page that was given no data. groupAdd writes bookID into the shared
 * TzAppState singleton and then reads it back.
 */
#include "screenshot_registry.h"

#include "app_state.h"
#include "group_add_page/group_add_page_widget.h"
#include "group_edit_page/group_edit_page_widget.h"
#include "tag_add_page/tag_add_page_widget.h"
#include "tag_edit_page/tag_edit_page_widget.h"

#include <QJsonObject>

namespace {

// The ids run 11, 12 and 13 for the three names, so id 12 is the second sample book and id 13 is
// the third.
QList<BookRow> books()
{
    QList<BookRow> rows;
    const QStringList names{QStringLiteral("Biuro"), QStringLiteral("Dom"), QStringLiteral("Serwis klientów")};
    for (int i = 0; i < names.size(); ++i)
        rows << BookRow(QJsonObject{{QStringLiteral("id"), 11 + i}, {QStringLiteral("name"), names[i]}});
    return rows;
}

QWidget *groupAdd()
{
    // This is set on the singleton first because takeBooks reads it back on the next line; 12 is
    // the id of the second sample row (11 + 1).
    TzAppState::instance().bookID = 12;
    auto *page = new GroupAddPageWidget();
    page->model()->takeBooks(books(), TzAppState::instance().bookID);
    page->showBooks();
    return page;
}

QWidget *groupAddInvalid()
{
    auto *page = new GroupAddPageWidget();  // the book list has not come yet
    page->validateForm();
    return page;
}

QWidget *groupEdit()
{
    auto *page = new GroupEditPageWidget();
    GroupPageModel *model = page->model();
    const GroupRow row(QJsonObject{{QStringLiteral("id"), 7},
                                   {QStringLiteral("name"), QStringLiteral("Serwery produkcyjne")},
                                   {QStringLiteral("description"), QStringLiteral("Maszyny w serwerowni")},
                                   {QStringLiteral("book_id"), 13},
                                   {QStringLiteral("active"), false}});
    // The row goes into groupRows and is also passed to takeGroup. Its book_id of 13 matches the
    // third sample book, while takeBooks is given 0 here rather than a book id.
    model->groupRows = QList<GroupRow>{row};
    model->takeGroup(row);
    model->takeBooks(books(), 0);
    page->showBooks();
    page->showModel();
    return page;
}

QWidget *tagEdit()
{
    auto *page = new TagEditPageWidget();
    const TagRow row(QJsonObject{{QStringLiteral("id"), 3}, {QStringLiteral("name"), QStringLiteral("klienci-premium")}});
    page->model()->tagRows = QList<TagRow>{row};
    page->nameField()->setText(row.name());
    page->showModel();
    return page;
}

QWidget *tagAddInvalid()
{
    auto *page = new TagAddPageWidget();
    page->validateForm();
    return page;
}

}  // namespace

VORLUNE_SCREENSHOT_PAGE("group-add", groupAdd);
VORLUNE_SCREENSHOT_PAGE("group-add-invalid", groupAddInvalid);
VORLUNE_SCREENSHOT_PAGE("group-edit", groupEdit);
// The tag-add page needs no data, so a bare lambda builds it.
VORLUNE_SCREENSHOT_PAGE("tag-add", [] { return new TagAddPageWidget(); });
VORLUNE_SCREENSHOT_PAGE("tag-add-invalid", tagAddInvalid);
VORLUNE_SCREENSHOT_PAGE("tag-edit", tagEdit);
