#pragma once

// The contact list's own row shapes for its tests, on the shared test support.
// Header only; included by *_test.cpp files alone.

#include "backend_rows.h"
#include "contact_list_page/contact_list_page_widget.h"
#include "test_support.h"

namespace cl_test {

using namespace testsupport;

inline qint64 insertBook(const QString &name, bool isDefault = false)
{
    return addBook(name, {{QStringLiteral("default"), isDefault}});
}

inline qint64 insertContact(qint64 book, qint64 cid, const QString &alias, bool favourite = false,
                            bool hidden = false)
{
    return addContact(book, std::nullopt, alias,
                      {{QStringLiteral("cid"), cid},
                       {QStringLiteral("favourite"), favourite},
                       {QStringLiteral("hidden"), hidden}});
}

inline qint64 insertTag(const QString &name) { return addTag(name); }

// Starts a row action of the list and waits until the list has told how it ended.
inline bool runRowAction(ContactListPageWidget *page, void (ContactListPageWidget::*action)(int), int row)
{
    SignalWaiter ended(page, &ContactListPageWidget::rowActionEnded);
    (page->*action)(row);
    return ended.wait();
}

}  // namespace cl_test
