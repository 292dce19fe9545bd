#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

// The pages the screenshot tool can render. A factory builds the page with its
// fixture data (no backend needed) as a top-level widget; the tool owns and deletes
// what it returns. Register a page with one line in a file of app/tools/pages/:
//
//   VORLUNE_SCREENSHOT_PAGE("login", [] { return new LoginPageWidget(...); });
namespace screenshots {

using PageFactory = std::function<QWidget *()>;

struct PageEntry
{
    QString name;
    PageFactory factory;
};

bool registerPage(const QString &name, PageFactory factory);
const QList<PageEntry> &pages();

} // namespace screenshots

#define VORLUNE_SCREENSHOT_CAT2(a, b) a##b
#define VORLUNE_SCREENSHOT_CAT(a, b) VORLUNE_SCREENSHOT_CAT2(a, b)
#define VORLUNE_SCREENSHOT_PAGE(name, ...)                                                                           \
    static const bool VORLUNE_SCREENSHOT_CAT(vorluneScreenshotPage_, __LINE__) =                                     \
        ::screenshots::registerPage(QStringLiteral(name), __VA_ARGS__)
