#pragma once

#include "components/frame/form_page.h"
#include "session_list_page/session_list_page_model.h"

#include <QWidget>

#include <memory>

class LoadAgainNotice;
class PageAppBar;
class QVBoxLayout;
class TzSpinner;

// One entry of the history: 45 high, radius 4, the alias at the start and the
// date and time at the end, 8 in from each side.
class SessionEntry : public QWidget
{
    Q_OBJECT
public:
    SessionEntry(const SessionListViewRow &row, int index, QWidget *parent = nullptr);
    QString aliasText() const;
    QString timeText() const;
    QColor background() const;
    int index() const { return m_index; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    SessionListViewRow m_row;
    int m_index;
};

// The connection history screen ("sessionListPage", "/sessions"), read-only. A
// failed load ends the spinner and puts "Load again" in the list's place; the
// screen also loads again when it is shown again after a failure.
class SessionListPageWidget : public FormPage
{
    Q_OBJECT
public:
    explicit SessionListPageWidget(QWidget *parent = nullptr);
    ~SessionListPageWidget() override;

    SessionListPageModel *model() const { return m_model.get(); }
    PageAppBar *appBar() const;
    TzSpinner *spinner() const { return m_spinner; }
    QList<SessionEntry *> entries() const;
    LoadAgainNotice *loadAgainNotice() const { return m_notice; }
    bool hasAnswer() const { return m_rows.has_value(); }
    // The newest load failed: the notice stands where the list would be.
    bool hasFailed() const { return m_failed; }
    // Shows rows as the query's answer (also what the screenshot tool draws).
    void showRows(const QList<SessionListViewRow> &rows);
    // Shows that the load failed (the error snack bar is the load's).
    void showLoadFailure();
    // The number of the newest load; an answer to an older one is dropped.
    int loadGeneration() const { return m_generation; }

Q_SIGNALS:
    void answered();
    void loadFailed();

private:
    void build();
    // Starts a load (an opening read): the spinner in the list's place until it
    // answers, unless rows are shown already.
    void reload();
    int beginLoad();
    // Shows the load numbered `generation` if it is still the newest.
    void applyHistoryLoad(int generation, HistoryLoad load);
    void refresh();

    std::unique_ptr<SessionListPageModel> m_model;
    TzSpinner *m_spinner = nullptr;
    LoadAgainNotice *m_notice = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    std::optional<QList<SessionListViewRow>> m_rows;
    int m_generation = 0;
    bool m_failed = false;
};
