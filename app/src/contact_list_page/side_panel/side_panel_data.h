#pragma once

#include "backend/supabase/database/tables/book_list_view.h"
#include "backend/supabase/database/tables/book_share_list_view.h"
#include "backend/supabase/database/tables/group_list_view.h"
#include "backend/supabase/database/tables/tag.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The lists one form of the side panel shows, each loaded once when the panel is
// made and again after a removal in this form. A list reads as none while its query
// has not produced rows (the panel shows a spinner there); a failed query keeps it
// none until the next load. Answers of an older load that arrive after a newer one
// was started are dropped, so a slow answer never overwrites a fresher one.
class SidePanelData : public QObject
{
    Q_OBJECT

public:
    enum class Removal { Book, Group, Tag };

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

Q_SIGNALS:
    void ownBooksChanged();
    void sharedByNameChanged();
    void sharedByDomainChanged();
    void tagsChanged();
    void groupsChanged(qint64 bookId);
    // Every query started so far has been answered (or has failed).
    void idle();

private:
    void loadOwnBooks();
    void loadSharedByName();
    void loadSharedByDomain();
    void loadTags();
    void loadGroups(qint64 bookId);
    void reloadGroupsOfListedBooks();
    void finishOne();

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
};
