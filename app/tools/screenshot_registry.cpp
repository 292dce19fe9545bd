/*
 * Holds one process-wide list of named page factories, filled by registerPage during static
 * initialization, kept sorted by name and read through pages().
 */
#include "screenshot_registry.h"

#include <algorithm>

namespace screenshots {

namespace {
QList<PageEntry> &registry()
{
    // Built on first call, so registrations from other files' static initializers never reach it
    // before it is constructed.
    static QList<PageEntry> entries;
    return entries;
}
} // namespace

bool registerPage(const QString &name, PageFactory factory)
{
    registry().append(PageEntry{name, std::move(factory)});
    std::sort(registry().begin(), registry().end(),
              [](const PageEntry &a, const PageEntry &b) { return a.name < b.name; });
    return true;
}

const QList<PageEntry> &pages() { return registry(); }

} // namespace screenshots
