#pragma once

#include "session_list_page/session_list_page_model.h"

#include <QWidget>

#include <memory>

class EditPageFrame;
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

// The connection history screen ("sessionListPage", "/sessions"), read-only.
class SessionListPageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SessionListPageWidget(QWidget *parent = nullptr);
    ~SessionListPageWidget() override;

    SessionListPageModel *model() const { return m_model.get(); }
    EditPageFrame *frame() const { return m_frame; }
    PageAppBar *appBar() const;
    TzSpinner *spinner() const { return m_spinner; }
    QList<SessionEntry *> entries() const;
    bool hasAnswer() const { return m_rows.has_value(); }
    // Shows rows as the query's answer (also what the screenshot tool draws).
    void showRows(const QList<SessionListViewRow> &rows);

Q_SIGNALS:
    void answered();

private:
    void build();
    void reload();
    void refresh();

    std::unique_ptr<SessionListPageModel> m_model;
    EditPageFrame *m_frame = nullptr;
    TzSpinner *m_spinner = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    std::optional<QList<SessionListViewRow>> m_rows;
    int m_generation = 0;
};
