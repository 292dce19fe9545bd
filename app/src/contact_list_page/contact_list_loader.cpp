#include "contact_list_page/contact_list_loader.h"

#include "app_state.h"
#include "auth/supabase_auth/supabase_user.h"
#include "backend/build_settings.h"
#include "backend/supabase/database/database.h"
#include "components/forms/book/book_password_model.h"
#include "components/forms/book/book_password_widget.h"
#include "contact_list_page/contact_list_logic.h"
#include "contact_list_page/contact_list_page_model.h"
#include "contact_list_page/contact_list_page_widget.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/ui_host/dialog_service.h"
#include "tessaro/utils/utils.h"
#include "tessaro/widgets/async_action.h"

#include <QJsonArray>

using namespace contactlist;

namespace {

void redraw(const QPointer<ContactListPageWidget> &page)
{
    safeSetState(page, [&] { page->refreshFromModel(); });
}

// A failed step ends the loading; while the screen is shown it says so.
void reportFailure(const QPointer<ContactListPageWidget> &page, const supabase::Error &error)
{
    qWarning().noquote() << "contact list: loading stopped:" << error.toString();
    if (page)
        page->showLoadFailure();
}

QString updateMessage(const QList<SettingsRow> &rows)
{
    return tzVariableText(QStringLiteral("New version of the app is available: "),
                          QStringLiteral("Dostępna jest nowa wersja aplikacji: "))
           + announcedVersionText(rows) + u'\n'
           + tzVariableText(QStringLiteral("Would you like to download it?"), QStringLiteral("Czy chcesz ją pobrać?"));
}

QString nameColumn()
{
    return QStringLiteral("name");
}

QString currentVersionName()
{
    return QStringLiteral("CURRENT_VERSION");
}

TzDialogRequest updateQuestion(const QList<SettingsRow> &rows)
{
    return TzDialogRequest{
        tzVariableText(QStringLiteral("Update available"), QStringLiteral("Dostępna aktualizacja")),
        updateMessage(rows),
        {TzDialogButton{tzVariableText(QStringLiteral("No"), QStringLiteral("Nie")), false},
         TzDialogButton{tzVariableText(QStringLiteral("Yes"), QStringLiteral("Tak")), true}}};
}

// The "settings" rows of one name. Queried without the row class's checks: a
// row whose "integer" is empty is an answer (no version announced), not a fault.
QCoro::Task<supabase::Result<QList<SettingsRow>>> settingsRows(QString name)
{
    const PostgrestQuery query = SettingsTable().select().eq(nameColumn(), name);
    auto answer = co_await query.execute();
    if (!answer)
        co_return answer.error();
    QList<SettingsRow> rows;
    for (const auto &value : std::as_const(*answer))
        rows.append(SettingsRow(value.toObject()));
    co_return rows;
}

// Returns false when the loading has to stop.
QCoro::Task<bool> checkForUpdate(std::shared_ptr<ContactListPageModel> model, QPointer<ContactListPageWidget> page)
{
    auto rows = co_await settingsRows(currentVersionName());
    if (!rows) {
        reportFailure(page, rows.error());
        co_return false;
    }
    model->versionRows = *rows;
    auto &app = TzAppState::instance();
    if (!shouldOfferUpdate(announcedVersion(*rows), app.updateDeclined))
        co_return true;
    const TzDialogRequest question = updateQuestion(*rows);
    const bool download = co_await askQuestion(question.title, question.message, question.buttons[0].text,
                                               question.buttons[1].text);
    if (download) {
        // Not declined: the next opening of the list asks again.
        const auto launched = launchURL(BuildSettings::get().downloadUrl);
        if (launched.refused)
            ContactListPageWidget::showRefusedAddress(BuildSettings::get().downloadUrl);
        co_return true;
    }
    app.updateDeclined = true;
    redraw(page);
    co_return true;
}

void keepAnswer(ContactListPageModel &model, SortField field, SortOrder order, const QList<ContactListViewRow> &rows)
{
    const bool asc = order == SortOrder::ASC;
    if (field == SortField::alias)
        (asc ? model.contactRowsAliasAsc : model.contactRowsAliasDesc) = rows;
    else
        (asc ? model.contactRowsCidAsc : model.contactRowsCidDesc) = rows;
}

// Every row of the user's contact list view in the chosen order (see
// ContactListViewTable::listQuery).
QCoro::Task<supabase::Result<QList<ContactListViewRow>>> queryContacts(SortField field, SortOrder order)
{
    const Ordering ordering = orderingFor(field, order);
    return ContactListViewTable().queryRows(ContactListViewTable::listQuery(
        currentUserUid(), ordering.column == QStringLiteral("alias"), ordering.ascending));
}

void applyRights(ContactListPageModel &model, const Rights &rights)
{
    model.canAddContact = rights.add;
    model.canEditContact = rights.edit;
    model.canRemoveContact = rights.remove;
}

QueryFn shareOfUser(const QString &uid, qint64 bookId)
{
    return [uid, bookId](PostgrestQuery q) {
        eqOrNull(q, QStringLiteral("user_id"), QJsonValue(uid));
        return eqOrNull(q, QStringLiteral("book_id"), QJsonValue(bookId));
    };
}

QueryFn bookById(qint64 bookId)
{
    return [bookId](PostgrestQuery q) { return eqOrNull(q, QStringLiteral("id"), QJsonValue(bookId)); };
}

// Returns false when the loading has to stop.
QCoro::Task<bool> workOutRights(std::shared_ptr<ContactListPageModel> model, QPointer<ContactListPageWidget> page)
{
    auto &app = TzAppState::instance();
    if (!app.listShared) {
        applyRights(*model, ownListRights());
        co_return true;
    }
    const qint64 bookId = app.listBookID;
    const QString uid = currentUserUid();
    auto shares = co_await BookShareTable().queryRows(shareOfUser(uid, bookId));
    if (!shares) {
        reportFailure(page, shares.error());
        co_return false;
    }
    model->bookShareRows = *shares;
    if (!shares->isEmpty()) {
        applyRights(*model, rightsFromShare(shares->first()));
        co_return true;
    }
    // Shared with the user's e-mail domain rather than by name: the book decides.
    auto books = co_await BookTable().queryRows(bookById(bookId));
    if (!books) {
        reportFailure(page, books.error());
        co_return false;
    }
    model->bookRows = *books;
    if (books->isEmpty())
        co_return false;  // no rights without the book
    applyRights(*model, rightsFromBook(books->first()));
    co_return true;
}

// A protected book that this run counts as unlocked: the backend drops the
// unlock when the owner sets a new password. A lost one is forgotten and the
// password asked for again; the list shows what the backend lets it see.
QCoro::Task<void> checkListedUnlock(QPointer<ContactListPageWidget> page)
{
    const auto &app = TzAppState::instance();
    const qint64 bookId = app.listBookID;
    if (!app.listShared || !app.sharedBooks.contains(bookId))
        co_return;
    const UnlockCheck check = co_await confirmUnlock(bookId);
    if (check != UnlockCheck::Lost || !page)
        co_return;
    TzAppState::instance().passwordBookID = bookId;
    // Not awaited: the loading goes on while the prompt is open.
    QWidget *anchor = page.data();
    launchFlow<BookPasswordEnd>(anchor, showBookPasswordDialog(PageGuard(anchor)));
}

}  // namespace

namespace {
// The steps in their order; false when one of them stopped the loading.
QCoro::Task<bool> runSteps(std::shared_ptr<ContactListPageModel> model, QPointer<ContactListPageWidget> page)
{
    auto &app = TzAppState::instance();
    model->showSortPanel = false;
    setDarkModeSetting(themeModeFromSetting(app.theme()));
    setAppLanguage(app.lang());

    if (!co_await checkForUpdate(model, page))
        co_return false;
    model->showSortPanel = false;
    redraw(page);

    co_await checkListedUnlock(page);
    if (page)
        Q_EMIT page->contactQueryStarted();
    const SortField field = app.sortField;
    const SortOrder order = app.sortOrder;
    auto rows = co_await queryContacts(field, order);
    if (!rows) {
        reportFailure(page, rows.error());
        co_return false;
    }
    if (page)
        Q_EMIT page->contactRowsArrived(int(rows->size()));
    keepAnswer(*model, field, order, *rows);
    model->allContactRows = *rows;
    model->contactLoopIndex = 0;
    model->lastContactID = 0;

    // The selection is read now, as the rows are sorted out.
    const Accepted accepted = selectRows(model->allContactRows, currentSelection(app));
    model->addToContactQueryRows(accepted.rows);
    model->contactLoopIndex = int(model->allContactRows.size());
    model->lastContactID = accepted.lastContactID;
    redraw(page);
    if (page)
        Q_EMIT page->contactsShown(int(model->contactQueryRows.size()));

    const TessaroTheme &theme = TessaroTheme::of(page ? static_cast<QWidget *>(page) : nullptr);
    colourViewButtonsOnce(app, theme);
    colourSortButtons(app, theme, app.sortField, app.sortOrder);
    redraw(page);

    const bool complete = co_await workOutRights(model, page);
    redraw(page);
    co_return complete;
}
}  // namespace

QCoro::Task<void> loadContactList(std::shared_ptr<ContactListPageModel> model, QPointer<ContactListPageWidget> page)
{
    const bool complete = co_await runSteps(model, page);
    if (page)
        Q_EMIT page->loadingFinished(complete);
}
