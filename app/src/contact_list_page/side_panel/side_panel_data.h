#pragma once

#include "backend/supabase/database/tables/book_list_view.h"
#include "backend/supabase/database/tables/book_share_list_view.h"
#include "backend/supabase/database/tables/group_list_view.h"
#include "backend/supabase/database/tables/tag.h"
#include "components/flow/backend_errors.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

// The lists one form of the side panel shows, each loaded once when the panel is
// made and again after a removal in this form. A list reads as none while its query
// has not produced rows (the panel shows a spinner there). A failed query marks its
// list failed (no spinner: nothing is coming) until reloadFailed() asks again; the
// first failure of a round of loads is reported once, when the round has ended.
// Answers of an older load that arrive after a newer one was started are dropped,
// so a slow answer never overwrites a fresher one.
class SidePanelData : public QObject
{
    Q_OBJECT

public:
    enum class Removal { Book, Group, Tag };
    enum class List { OwnBooks, SharedByName, SharedByDomain, Tags };

    // The signed-in user's id and e-mail, fixed for the life of the panel.
    SidePanelData(QString userId, QString userEmail, QObject *parent = nullptr);

    // Starts every list.
    void loadAll();
    // Shows the given rows as if they had just arrived, without asking the backend
    // (screenshots and tests of the drawing).
    void showRows(QList<BookListViewRow> ownBooks, QList<BookShareListViewRow> sharedByName,
                  QList<BookListViewRow> sharedByDomain, QList<TagRow> tags,
                  QHash<qint64, QList<GroupListViewRow>> groups);
    // What the removal changed, queried again: a book removal reloads the own books,
    // a group or tag removal the tags; every group list and both shared lists are
    // reloaded in every case. The other form of the panel keeps its lists.
    void reloadAfterRemoval(Removal removal);

    const std::optional<QList<BookListViewRow>> &ownBooks() const { return m_ownBooks; }
    const std::optional<QList<BookShareListViewRow>> &sharedByName() const { return m_sharedByName; }
    const std::optional<QList<BookListViewRow>> &sharedByDomain() const { return m_sharedByDomain; }
    const std::optional<QList<TagRow>> &tags() const { return m_tags; }
    // The groups of a book, none while they load.
    std::optional<QList<GroupListViewRow>> groupsOf(qint64 bookId) const;
    // True once no list or group list is waiting for its answer.
    bool isIdle() const { return m_pending == 0; }

    // Whether the newest load of a list, or of a book's groups, failed.
    bool hasFailed(List list) const { return m_failedLists.contains(int(list)); }
    bool groupsFailed(qint64 bookId) const { return m_failedGroups.contains(bookId); }
    bool hasFailures() const { return !m_failedLists.isEmpty() || !m_failedGroups.isEmpty(); }
    // Loads again every list and group list whose newest load failed.
    void reloadFailed();
    // Shows every list as failed without asking the backend (screenshots).
    void showFailedLoad();

Q_SIGNALS:
    void ownBooksChanged();
    void sharedByNameChanged();
    void sharedByDomainChanged();
    void tagsChanged();
    void groupsChanged(qint64 bookId);
    // Every query started so far has been answered (or has failed).
    void idle();
    // Some list's newest load failed, or a failed one is loading again.
    void failuresChanged();
    // A round of loads has ended with at least one failure, the first of them
    // given; emitted once per round, before idle().
    void loadFailed(BackendFailure failure);

private:
    void loadOwnBooks();
    void loadSharedByName();
    void loadSharedByDomain();
    void loadTags();
    void loadGroups(qint64 bookId);
    void reloadGroupsOfListedBooks();
    void finishOne();
    void markLoading(List list);
    void markFailed(List list, const supabase::Error &error);
    void noteFailure(const supabase::Error &error);

    QString m_userId;
    QString m_userEmail;
    std::optional<QList<BookListViewRow>> m_ownBooks;
    std::optional<QList<BookShareListViewRow>> m_sharedByName;
    std::optional<QList<BookListViewRow>> m_sharedByDomain;
    std::optional<QList<TagRow>> m_tags;
    QHash<qint64, QList<GroupListViewRow>> m_groups;
    // Generation of the latest load of each list; an answer of an older one is dropped.
    int m_ownBooksGen = 0;
    int m_sharedByNameGen = 0;
    int m_sharedByDomainGen = 0;
    int m_tagsGen = 0;
    QHash<qint64, int> m_groupsGen;
    int m_pending = 0;
    QSet<int> m_failedLists;
    QSet<qint64> m_failedGroups;
    // The first failure of the round of loads under way.
    std::optional<BackendFailure> m_roundFailure;
};
