/*
 * Loads the side panel's four lists from the backend (own books, books shared by name, books
 * shared with the user's e-mail domain, and tags) and the groups of every book those lists return,
 * emitting one change signal per list or per book each time it is cleared and filled. Each load
 * bumps a generation counter and raises a pending count; an answer is kept only while its
 * generation is still the latest, but it always lowers the count. When the count reaches zero the
 * round ends with at most one loadFailed, for the round's first error, and then idle. Failed lists
 * and books are remembered so reloadFailed can ask for them again, and showRows fills everything
 * without the backend.
 */
#include "contact_list_page/side_panel/side_panel_data.h"

#include "components/forms/book/list_selection.h"

#include <QLoggingCategory>

#include <qcoro/qcorotask.h>

namespace {
Q_LOGGING_CATEGORY(lcPanel, "vorlune.sidepanel")

const QString kUserId = QStringLiteral("user_id");
const QString kSortKey = QStringLiteral("sort_key");
const QString kName = QStringLiteral("name");

// Names in a reader's order: by the key the database folds from the name (small
// and capital letters together, accented letters beside their plain ones), then
// by the name itself, then by the row, so that equal keys keep one order.
PostgrestQuery byReaderOrder(PostgrestQuery q, const QString &key, const QString &name,
                             const QString &id = QStringLiteral("id"))
{
    return q.order(key, true).order(name, true).order(id, true);
}

template <typename Row>
void logFailure(const char *list, const supabase::Result<QList<Row>> &answer)
{
    // Only logs; marking the list or book as failed is left to the caller.
    qCWarning(lcPanel, "%s did not load: %s", list, qPrintable(answer.error().toString()));
}
}  // namespace

// Makes no request; loads start with loadAll, reloadAfterRemoval or reloadFailed. The e-mail is
// used only to find the share domain.
SidePanelData::SidePanelData(QString userId, QString userEmail, QObject *parent)
    : QObject(parent), m_userId(std::move(userId)), m_userEmail(std::move(userEmail))
{
}

// Groups are not asked for here: each book list's answer asks for its books' groups, so the
// pending count grows past four as books arrive. Without a domain the third load adds nothing to
// the count.
void SidePanelData::loadAll()
{
    loadOwnBooks();
    loadSharedByName();
    loadSharedByDomain();
    loadTags();
}

void SidePanelData::showRows(QList<BookListViewRow> ownBooks, QList<BookShareListViewRow> sharedByName,
                             QList<BookListViewRow> sharedByDomain, QList<TagRow> tags,
                             QHash<qint64, QList<GroupListViewRow>> groups)
{
    // The groups are stored before any signal, so a listener rebuilding a book on ownBooksChanged
    // already finds its groups through groupsOf.
    m_groups = std::move(groups);
    m_ownBooks = std::move(ownBooks);
    m_sharedByName = std::move(sharedByName);
    m_sharedByDomain = std::move(sharedByDomain);
    m_tags = std::move(tags);
    Q_EMIT ownBooksChanged();
    Q_EMIT sharedByNameChanged();
    Q_EMIT sharedByDomainChanged();
    Q_EMIT tagsChanged();
}

void SidePanelData::reloadAfterRemoval(Removal removal)
{
    // Removing a book reloads the own books, whose answer reloads the groups of every remaining
    // book. Any other removal reloads the tags and the groups of the own books already listed. The
    // shared lists are read again in both cases, since an own book can also appear in the domain
    // list.
    if (removal == Removal::Book) {
        loadOwnBooks();  // brings the groups of the remaining books with it
    } else {
        loadTags();
        reloadGroupsOfListedBooks();
    }
    loadSharedByName();
    loadSharedByDomain();
}

// nullopt means not loaded: loadGroups removes the entry before asking and inserts it only on
// success, so a book still loading or whose groups failed gives nullopt, while an empty list means
// the book has no groups.
std::optional<QList<GroupListViewRow>> SidePanelData::groupsOf(qint64 bookId) const
{
    const auto it = m_groups.constFind(bookId);
    if (it == m_groups.constEnd())
        return std::nullopt;
    return *it;
}

void SidePanelData::finishOne()
{
    // Every answer lands here, stale or not, so the count always matches the increments; for
    // example loadAll with a domain and two own books rises to 4, then to 6 when the books' group
    // loads start, and reaches zero after all six answers.
    if (--m_pending != 0)
        return;
    if (m_roundFailure) {
        const BackendFailure failure = *m_roundFailure;
        // Reset before emitting, so a handler that starts new loads begins a round with no failure
        // carried over.
        m_roundFailure.reset();
        Q_EMIT loadFailed(failure);
    }
    // Emitted after failures too: idle means nothing is pending, not that everything loaded.
    Q_EMIT idle();
}

void SidePanelData::markLoading(List list)
{
    // Emits only when the list had been marked failed.
    if (m_failedLists.remove(int(list)))
        Q_EMIT failuresChanged();
}

void SidePanelData::noteFailure(const supabase::Error &error)
{
    // Only the round's first error is kept; the later ones are logged but not reported.
    if (!m_roundFailure)
        m_roundFailure = classifyBackendError(error);
}

void SidePanelData::markFailed(List list, const supabase::Error &error)
{
    noteFailure(error);
    m_failedLists.insert(int(list));
    Q_EMIT failuresChanged();
}

void SidePanelData::reloadFailed()
{
    // Copies, because each load called below removes its list or book from the live sets.
    const QSet<int> lists = m_failedLists;
    const QSet<qint64> groups = m_failedGroups;
    if (lists.contains(int(List::OwnBooks)))
        loadOwnBooks();  // with the groups of every book it lists
    if (lists.contains(int(List::SharedByName)))
        loadSharedByName();
    if (lists.contains(int(List::SharedByDomain)))
        loadSharedByDomain();
    if (lists.contains(int(List::Tags)))
        loadTags();
    for (const qint64 bookId : groups)
        if (m_failedGroups.contains(bookId))
            loadGroups(bookId);
}

void SidePanelData::showFailedLoad()
{
    // Every list is shown as failed without asking the backend; the groups and the pending count
    // are left alone, so no idle or loadFailed follows.
    m_ownBooks.reset();
    m_sharedByName.reset();
    m_sharedByDomain.reset();
    m_tags.reset();
    m_failedLists = {int(List::OwnBooks), int(List::SharedByName), int(List::SharedByDomain), int(List::Tags)};
    // The failure set is signalled before the lists, so listeners rebuilding a list already see it
    // as failed.
    Q_EMIT failuresChanged();
    Q_EMIT ownBooksChanged();
    Q_EMIT sharedByNameChanged();
    Q_EMIT sharedByDomainChanged();
    Q_EMIT tagsChanged();
}

void SidePanelData::loadOwnBooks()
{
    const int gen = ++m_ownBooksGen;
    ++m_pending;
    // Cleared while the request runs, so readers see the list as not loaded rather than stale.
    m_ownBooks.reset();
    markLoading(List::OwnBooks);
    Q_EMIT ownBooksChanged();
    auto task = BookListViewTable().queryRows([uid = m_userId](PostgrestQuery q) {
        eqOrNull(q, kUserId, QJsonValue(uid));
        // The default book first, then the others by name.
        return byReaderOrder(q.order(QStringLiteral("default"), false), kSortKey, kName);
    });
    QCoro::connect(std::move(task), this, [this, gen](supabase::Result<QList<BookListViewRow>> answer) {
        if (gen == m_ownBooksGen) {
            if (answer) {
                m_ownBooks = *answer;
                Q_EMIT ownBooksChanged();
                for (const auto &book : *m_ownBooks)
                    loadGroups(book.id().value_or(0));
            } else {
                logFailure("own books", answer);
                markFailed(List::OwnBooks, answer.error());
                Q_EMIT ownBooksChanged();
            }
        }
        finishOne();
    });
}

void SidePanelData::loadSharedByName()
{
    const int gen = ++m_sharedByNameGen;
    ++m_pending;
    m_sharedByName.reset();
    markLoading(List::SharedByName);
    Q_EMIT sharedByNameChanged();
    auto task = BookShareListViewTable().queryRows([uid = m_userId](PostgrestQuery q) {
        eqOrNull(q, kUserId, QJsonValue(uid));
        // Shares of books no longer marked shared are left out; the book id breaks ties.
        return byReaderOrder(q.is(QStringLiteral("book_shared"), true), QStringLiteral("book_sort_key"),
                             QStringLiteral("book_name"), QStringLiteral("book_id"));
    });
    QCoro::connect(std::move(task), this, [this, gen](supabase::Result<QList<BookShareListViewRow>> answer) {
        if (gen == m_sharedByNameGen) {
            if (answer) {
                m_sharedByName = *answer;
                Q_EMIT sharedByNameChanged();
                for (const auto &share : *m_sharedByName)
                    loadGroups(share.bookId().value_or(0));
            } else {
                logFailure("books shared by name", answer);
                markFailed(List::SharedByName, answer.error());
                Q_EMIT sharedByNameChanged();
            }
        }
        finishOne();
    });
}

void SidePanelData::loadSharedByDomain()
{
    // The generation is bumped even when there is no domain, so an answer to an earlier request
    // with a domain is dropped when it arrives.
    const int gen = ++m_sharedByDomainGen;
    markLoading(List::SharedByDomain);
    const auto domain = shareDomainOf(m_userEmail);
    if (!domain) {
        // No domain, nothing shared by domain: an empty filter value must not reach
        // the backend, where it would match books whose domain is the empty text.
        m_sharedByDomain = QList<BookListViewRow>();
        Q_EMIT sharedByDomainChanged();
        return;
    }
    // Counted only once a request is really made, since the early return owes no finishOne.
    ++m_pending;
    m_sharedByDomain.reset();
    Q_EMIT sharedByDomainChanged();
    auto task = BookListViewTable().queryRows([d = *domain](PostgrestQuery q) {
        eqOrNull(q, QStringLiteral("share_user_domain"), QJsonValue(d));
        return byReaderOrder(q.is(QStringLiteral("shared"), true), kSortKey, kName);
    });
    QCoro::connect(std::move(task), this, [this, gen](supabase::Result<QList<BookListViewRow>> answer) {
        if (gen == m_sharedByDomainGen) {
            if (answer) {
                m_sharedByDomain = *answer;
                Q_EMIT sharedByDomainChanged();
                for (const auto &book : *m_sharedByDomain)
                    loadGroups(book.id().value_or(0));
            } else {
                logFailure("books shared by domain", answer);
                markFailed(List::SharedByDomain, answer.error());
                Q_EMIT sharedByDomainChanged();
            }
        }
        finishOne();
    });
}

void SidePanelData::loadTags()
{
    const int gen = ++m_tagsGen;
    ++m_pending;
    m_tags.reset();
    markLoading(List::Tags);
    Q_EMIT tagsChanged();
    auto task = TagTable().queryRows([uid = m_userId](PostgrestQuery q) {
        eqOrNull(q, kUserId, QJsonValue(uid));
        return byReaderOrder(q, kSortKey, kName);
    });
    // Tags have no groups, so a successful answer asks for nothing more.
    QCoro::connect(std::move(task), this, [this, gen](supabase::Result<QList<TagRow>> answer) {
        if (gen == m_tagsGen) {
            if (answer) {
                m_tags = *answer;
                Q_EMIT tagsChanged();
            } else {
                logFailure("tags", answer);
                markFailed(List::Tags, answer.error());
                Q_EMIT tagsChanged();
            }
        }
        finishOne();
    });
}

void SidePanelData::loadGroups(qint64 bookId)
{
    // Per-book generations; a book not in the hash starts at 0, so its first load is generation 1.
    const int gen = ++m_groupsGen[bookId];
    ++m_pending;
    m_groups.remove(bookId);
    if (m_failedGroups.remove(bookId))
        Q_EMIT failuresChanged();
    Q_EMIT groupsChanged(bookId);
    auto task = GroupListViewTable().queryRows([bookId](PostgrestQuery q) {
        eqOrNull(q, QStringLiteral("book_id"), QJsonValue(bookId));
        return byReaderOrder(q, kSortKey, kName);
    });
    QCoro::connect(std::move(task), this, [this, gen, bookId](supabase::Result<QList<GroupListViewRow>> answer) {
        if (gen == m_groupsGen.value(bookId)) {
            if (answer) {
                m_groups.insert(bookId, *answer);
                Q_EMIT groupsChanged(bookId);
            } else {
                logFailure("groups", answer);
                noteFailure(answer.error());
                // A failed group load marks only its book, not a list, but its error can still be
                // the round's failure.
                m_failedGroups.insert(bookId);
                Q_EMIT failuresChanged();
                Q_EMIT groupsChanged(bookId);
            }
        }
        finishOne();
    });
}

void SidePanelData::reloadGroupsOfListedBooks()
{
    // Nothing is listed while the own books are loading or have failed, so no groups are asked for
    // here.
    if (!m_ownBooks)
        return;
    for (const auto &book : *m_ownBooks)
        loadGroups(book.id().value_or(0));
}
