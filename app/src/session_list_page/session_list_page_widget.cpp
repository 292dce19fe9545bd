/*
 * Draws the connection history as a column of striped rows and runs the load that fills it. Each
 * SessionEntry paints one row: a rounded background whose colour alternates with the row's index,
 * the time at the right and the alias cut short to the space left. SessionListPageWidget stacks a
 * spinner, the "Load again" notice and the list in the frame's body, and shows one of them at a
 * time. Every reload gets a rising generation number, and applyHistoryLoad drops an answer whose
 * number is no longer the newest. m_failed and m_rows decide whether a new load brings back the
 * spinner or leaves the rows on screen.
 */
#include "session_list_page/session_list_page_widget.h"

#include "backend/supabase/supa_tessaro.h"
#include "components/frame/edit_page_frame.h"
#include "components/frame/load_again_notice.h"
#include "components/frame/page_app_bar.h"
#include "components/frame/sign_in_frame.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/widgets/async_action.h"
#include "tessaro/widgets/tz_spinner.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

SessionEntry::SessionEntry(const SessionListViewRow &row, int index, QWidget *parent)
    : QWidget(parent), m_row(row), m_index(index)
{
    // The height is fixed and the width expands, so every entry fills the list's width at the same
    // height.
    setFixedHeight(45);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString SessionEntry::aliasText() const { return sessionAliasText(m_row.alias()); }

QString SessionEntry::timeText() const
{
    return sessionTimeText(m_row.added(), TzLocalizations::current().languageCode());
}

QColor SessionEntry::background() const
{
    const TessaroTheme &theme = TessaroTheme::of(this);
    // Even indexes get the secondary background and odd ones the primary, so index 0 is secondary,
    // 1 is primary, 2 is secondary again.
    return m_index % 2 == 0 ? theme.secondaryBackground() : theme.primaryBackground();
}

void SessionEntry::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 4, 4);
    p.fillPath(path, background());
    const TessaroTheme &theme = TessaroTheme::of(this);
    const TextStyle style = theme.bodyMedium().override(QStringLiteral("Manrope"));
    p.setFont(style.font);
    p.setPen(style.colorOr(theme.primaryText()));
    const QRect inner = rect().adjusted(8, 0, -8, 0);
    const QString time = timeText();
    // The alias box loses the time's width plus an 8 gap, e.g. a 300-wide entry has a 284 inner
    // box, and a time 80 wide leaves 196 for the alias.
    const int timeWidth = p.fontMetrics().horizontalAdvance(time);
    p.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, time);
    const QRect aliasBox = inner.adjusted(0, 0, -(timeWidth + 8), 0);
    // Cutting the alias with an ellipsis on the right keeps a long alias from running into the
    // time.
    p.drawText(aliasBox, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(aliasText(), Qt::ElideRight, aliasBox.width()));
}

namespace {
// "Load again" shows its spinner until the load it started has ended.
QCoro::Task<void> untilLoadEnded(QPointer<FormPage> page)
{
    // The task ends only when FormPage::untilLoaded ends for this page.
    auto waiting = FormPage::untilLoaded(page);
    co_await std::move(waiting);
}
} // namespace

SessionListPageWidget::SessionListPageWidget(QWidget *parent) : FormPage(QString(), parent)
{
    setObjectName(QStringLiteral("SessionListPageWidget"));
    m_model = createModel(this, [] { return std::make_unique<SessionListPageModel>(); });
    build();
    reload();
}

// The model is disposed here because the page created it and owns it.
SessionListPageWidget::~SessionListPageWidget() { m_model->dispose(); }

void SessionListPageWidget::build()
{
    frame()->setHeadingVisible(false);
    frame()->setFullWidthBody(true);
    QVBoxLayout *column = frame()->body();
    column->setSpacing(0);
    QWidget *content = column->parentWidget();
    m_spinner = new TzSpinner(content);
    m_spinner->setFixedSize(50, 50);
    m_spinner->setColor(kBrandRed);
    column->addWidget(m_spinner, 0, Qt::AlignCenter);
    // The callback holds a QPointer, so a notice that outlives the page does not call reload on a
    // deleted widget.
    QPointer<SessionListPageWidget> self(this);
    m_notice = new LoadAgainNotice(QStringLiteral("hs7f0lpx"), [self] {
        if (self)
            self->reload();
        // reload runs before the wait task is built, so the wait covers the load that was just
        // started.
        return untilLoadEnded(QPointer<FormPage>(self.data()));
    }, content);
    m_notice->hide();
    column->addWidget(m_notice);
    m_list = new QWidget(content);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    // The list stays hidden until showRows runs, so the spinner alone fills the body at first.
    m_list->hide();
    column->addWidget(m_list);

    bindRefresh(this, [this] { refresh(); });
    // Back on screen after a failure (the page above it went): try again.
    whenShownAgain(this, [this] {
        if (m_failed)
            reload();
    });
}

void SessionListPageWidget::reload()
{
    // Without a backend client (the screenshot tool) no answer comes: the spinner stays.
    if (!SupaTessaro::isInitialized())
        return;
    // The generation is captured by value, so each answer carries the number of the load that
    // asked for it.
    const int generation = beginLoad();
    startOpeningRead<HistoryLoad>(runHistoryLoad(guard()), [this, generation](HistoryLoad load) {
        applyHistoryLoad(generation, std::move(load));
    });
}

void SessionListPageWidget::applyHistoryLoad(int generation, HistoryLoad load)
{
    // A load that ended Gone is dropped. If load 1 is still running when load 2 starts, the answer
    // to load 1 arrives with 1 != 2 and is dropped as well.
    if (load.end == HistoryLoadEnd::Gone || generation != m_generation)
        return;
    // The load's end is reported before the screen changes.
    tellHistoryLoadEnd(load);
    if (load.end == HistoryLoadEnd::Failed)
        showLoadFailure();
    else
        showRows(load.rows);
}

int SessionListPageWidget::beginLoad()
{
    // Rows already shown stay until the new answer; otherwise the spinner shows.
    if (m_failed || !m_rows) {
        m_failed = false;
        m_notice->hide();
        m_spinner->show();
    }
    // Pre-increment, so the first load gets 1 and the initial 0 matches no load.
    return ++m_generation;
}

void SessionListPageWidget::showLoadFailure()
{
    m_failed = true;
    m_spinner->hide();
    m_notice->show();
    Q_EMIT loadFailed();
}

void SessionListPageWidget::showRows(const QList<SessionListViewRow> &rows)
{
    m_rows = rows;
    // takeAt(0) is repeated until the layout is empty, deleting each old entry and its layout item
    // before new rows are added.
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < rows.size(); ++i) {
        // Passing the row index gives each entry its stripe colour.
        auto *entry = new SessionEntry(rows[i], i, m_list);
        entry->setObjectName(QStringLiteral("sessionEntry"));
        m_listLayout->addWidget(entry);
    }
    // Clearing m_failed here stops the shown-again handler from reloading after a success.
    m_failed = false;
    m_spinner->hide();
    m_notice->hide();
    m_list->show();
    Q_EMIT answered();
}

QList<SessionEntry *> SessionListPageWidget::entries() const
{
    // Only direct children of the list are returned, so widgets nested inside an entry are not
    // included.
    return m_list->findChildren<SessionEntry *>(QString(), Qt::FindDirectChildrenOnly);
}

void SessionListPageWidget::refresh()
{
    frame()->setTitle(tzText(QStringLiteral("ho0smzib")));
    // Dates follow the language; colours follow the theme.
    for (SessionEntry *e : entries())
        e->update();
    update();
}

PageAppBar *SessionListPageWidget::appBar() const { return frame()->appBar(); }
