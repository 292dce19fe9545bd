/*
 * Builds the contact import page in its states for screenshots: books loaded, a file accepted with
 * a group chosen, required fields flagged, a snack bar over the accepted page, and the book
 * chooser open. Each state sets model fields and then calls the matching show method, which draws
 * them. The chooser's menu is a window of its own, so OpenBookMenu wraps the page, opens the menu
 * on a timer, copies its picture into a label over the page and closes it again. The list at the
 * end pairs each state's name with its function.
 */
#include "screenshot_registry.h"

#include "components/flow/backend_errors.h"
#include "contact_import_page/contact_import_logic.h"
#include "contact_import_page/contact_import_page_widget.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/ui_host/snack_bar_host.h"
#include "tessaro/ui_host/snack_bar_view.h"
#include "tessaro/upload/upload_data.h"
#include "tessaro/widgets/tz_switch.h"

#include <QJsonObject>
#include <QLabel>
#include <QTimer>

namespace {
BookRow book(qint64 id, const QString &name)
{
    return BookRow(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}});
}

GroupRow group(qint64 id, const QString &name)
{
    return GroupRow(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("book_id"), 1}});
}

ContactImportPageWidget *withBooks()
{
    auto *page = new ContactImportPageWidget();
    // Two books with book 1 chosen. showBooks comes after the model is filled, so it draws both.
    page->model()->bookRows = QList<BookRow>{book(1, QString::fromUtf8("Biuro – Warszawa")), book(2, QStringLiteral("Serwery"))};
    page->model()->bookDropDownValue = 1;
    page->showBooks();
    return page;
}

QWidget *accepted()
{
    ContactImportPageWidget *page = withBooks();
    QJsonArray items;
    // Twelve items with cids 100200300 to 100200311. The instruction text is built from that
    // count, 12.
    for (int i = 0; i < 12; ++i)
        items.append(QJsonObject{{QStringLiteral("cid"), QString::number(100200300 + i)}});
    page->model()->acceptedFile = AcceptedImportFile{QStringLiteral("1765843200123456.csv"), items};
    page->model()->instructionText = contactimport::acceptedInstruction(items.size());
    page->showAcceptedFile();
    // The assign-group switch is set in both the model and the widget, so the two agree before the
    // groups are shown.
    page->model()->assignGroupSwitchValue = true;
    page->assignGroupSwitch()->setChecked(true);
    page->model()->setGroups({group(7, QStringLiteral("Recepcja")), group(8, QStringLiteral("Księgowość"))});
    page->showGroups();
    // Group 8 is chosen after showGroups has given the chooser its two groups.
    page->model()->groupDropDownValueController->setValue(8);
    return page;
}

// The accepted screen with a snack bar over it.
QWidget *acceptedWithSnackBar(bool unknownStore)
{
    // The host is reset so no earlier message shows. The view is a child of the page, and one of
    // two messages is then shown: the unknown outcome of a write, or the localized upload message.
    TzSnackBarHost::resetForTesting();
    QWidget *page = accepted();
    new TzSnackBarView(page);
    if (unknownStore)
        showErrorSnackBar(backendFailureText(BackendFailure::OutcomeUnknown, BackendOperation::Write));
    else
        showUploadMessage(tzText(QStringLiteral("0k4n3lou")));
    return page;
}

// The screen with its book chooser open. The menu is a window of its own: its
// picture is laid over the page where it opens.
class OpenBookMenu : public QWidget
{
public:
    // The wrapper takes the page as its child. The picture label starts hidden and is shown only
    // once the menu has been captured, 100 ms after construction.
    OpenBookMenu(ContactImportPageWidget *page, const QString &search) : m_page(page), m_search(search)
    {
        m_page->setParent(this);
        m_shot = new QLabel(this);
        m_shot->hide();
        QTimer::singleShot(100, this, [this] { open(); });
    }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        // The page fills the wrapper at every size, so the menu's position maps onto the page as
        // the menu sees it.
        m_page->setGeometry(rect());
        QWidget::resizeEvent(e);
    }

private:
    void open()
    {
        TessaroDropDownBase *chooser = m_page->bookDropDown();
        // With no chooser, the page is shown without a menu picture.
        if (!chooser)
            return;
        chooser->openMenu();
        chooser->setSearchText(m_search);
        // The search text is set before the grab, so the picture shows the filtered menu.
        QWidget *menu = chooser->menuWidget();
        m_shot->setPixmap(menu->grab());
        m_shot->resize(menu->size());
        // A window's pos is in screen coordinates. With the wrapper at (100, 50) and the menu at
        // (140, 300), the label goes to (40, 250).
        m_shot->move(mapFromGlobal(menu->pos()));
        m_shot->show();
        m_shot->raise();
        // The menu is closed once its picture is taken; only the label stays.
        chooser->closeMenu();
    }

    ContactImportPageWidget *m_page;
    QString m_search;
    QLabel *m_shot = nullptr;
};

QWidget *bookMenu(const QString &search)
{
    auto *page = new ContactImportPageWidget();
    // Four books with book 2 chosen, enough rows for the search "i" to leave some out.
    page->model()->bookRows = QList<BookRow>{book(1, QString::fromUtf8("Biuro – Warszawa")), book(2, QStringLiteral("Serwery")),
                                             book(3, QStringLiteral("Dom")), book(4, QStringLiteral("Klienci"))};
    page->model()->bookDropDownValue = 2;
    page->showBooks();
    return new OpenBookMenu(page, search);
}

QWidget *fieldRequired()
{
    ContactImportPageWidget *page = withBooks();
    // The form is validated with a book chosen but nothing else, which flags the fields still
    // required.
    page->validateForm();
    return page;
}
}  // namespace

VORLUNE_SCREENSHOT_PAGE("contact-import", [] { return withBooks(); });
VORLUNE_SCREENSHOT_PAGE("contact-import-accepted", accepted);
VORLUNE_SCREENSHOT_PAGE("contact-import-required", fieldRequired);
// The same open menu, without and with a search typed.
VORLUNE_SCREENSHOT_PAGE("contact-import-book-menu", [] { return bookMenu(QString()); });
VORLUNE_SCREENSHOT_PAGE("contact-import-book-menu-search", [] { return bookMenu(QStringLiteral("i")); });
VORLUNE_SCREENSHOT_PAGE("contact-import-unreadable", [] { return acceptedWithSnackBar(false); });
VORLUNE_SCREENSHOT_PAGE("contact-import-store-unknown", [] { return acceptedWithSnackBar(true); });
