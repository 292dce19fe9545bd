#include "book_edit_page/book_edit_page_widget.h"

#include "app_state.h"
#include "auth/supabase_auth/supabase_user.h"
#include "book_edit_page/book_sharing_tab.h"
#include "backend/supabase/supa_tessaro.h"
#include "components/frame/edit_page_frame.h"
#include "components/frame/load_again_notice.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/utils/utils.h"
#include "tessaro/widgets/tz_button.h"
#include "tessaro/widgets/async_action.h"
#include "tessaro/widgets/tz_switch.h"
#include "tessaro/widgets/tz_tabs.h"

#include <QCoroSignal>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kDetailsTab = 0;
constexpr int kSharingTab = 1;
}

BookEditPageWidget::BookEditPageWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BookEditPageWidget"));
    m_model = createModel(this, [] { return std::make_unique<BookEditPageModel>(); });
    build();
    QTimer::singleShot(0, this, &BookEditPageWidget::startLoad);
}

BookEditPageWidget::~BookEditPageWidget() { m_model->dispose(); }

TzTabs *BookEditPageWidget::tabs() const { return m_frame->tabs(); }

void BookEditPageWidget::build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new EditPageFrame(this);
    layout->addWidget(m_frame);
    m_frame->setHeadingIcon(QStringLiteral("bookmark_border"));

    BookEditPageModel *model = m_model.get();
    QVBoxLayout *details = m_frame->addTab(tzText(QStringLiteral("1mvl879g")));
    m_switches = addBookDetails(m_frame, details, model, [this] { applySwitches(); });

    QVBoxLayout *sharing = m_frame->addTab(tzText(QStringLiteral("f6halbnv")));
    m_sharing = new BookSharingTab(model, m_frame, sharing->parentWidget());
    sharing->addWidget(m_sharing);
    connect(tabs(), &TzTabs::currentChanged, this, [this](int index) { m_model->tabIndex = index; });
    // Opened by the permissions screen that had no edit-book screen to return
    // to: it opens where the user was going back to, on the Sharing tab.
    TzAppState &state = TzAppState::instance();
    if (state.bookEditOpensOnSharing) {
        state.bookEditOpensOnSharing = false;
        tabs()->setCurrentIndex(kSharingTab);
    }
    // Returned to (after a share was added or changed, or back from a screen on
    // top): as it was left, with the sharing list read again.
    whenShownAgain(this, [this] {
        TzAppState::instance().bookEditOpensOnSharing = false;
        if (m_loadState != LoadState::NoBook)
            m_sharing->load();
    });

    applySwitches();

    QPointer<BookEditPageWidget> self(this);
    m_frame->setMainButton(QString(), [self]() -> QCoro::Task<void> { co_await save(self); });
    bindRefresh(this, [this] { refresh(); });
}

void BookEditPageWidget::refresh()
{
    m_frame->setTitle(tzText(QStringLiteral("ohknfn30")));
    m_frame->setHeadingName(m_model->storedName(), QStringLiteral("book"));
    tabs()->setTabLabel(0, tzText(QStringLiteral("1mvl879g")));
    tabs()->setTabLabel(1, tzText(QStringLiteral("f6halbnv")));
    static const BookDetailsKeys keys{QStringLiteral("vp2uh5qp"), QStringLiteral("4223dvk9"),
                                      QStringLiteral("6gvyjy4r"), QStringLiteral("73u1j6s6"),
                                      QStringLiteral("ykfe7ui0"), QStringLiteral("rovrofe0")};
    retranslateBookDetails(keys, *m_model, m_switches);
    m_frame->mainButton()->setText(tzText(QStringLiteral("o39xjv00")));
}

// The switches and what depends on them, from the model.
void BookEditPageWidget::applySwitches()
{
    const QSignalBlocker blockShared(m_switches.shared);
    const QSignalBlocker blockDefault(m_switches.isDefault);
    const QSignalBlocker blockActive(m_switches.active);
    m_switches.shared->setChecked(m_model->sharedSwitchValue);
    m_switches.isDefault->setChecked(m_model->defaultSwitchValue);
    m_switches.active->setChecked(m_model->activeSwitchValue);
    // The default book loses its flag only when another book takes it.
    m_switches.isDefault->setEnabled(!m_model->storedIsDefault());
    // Hidden, the password keeps its text.
    m_model->passwordField->setVisible(m_model->sharedSwitchValue);
    // With Shared off the Sharing tab is empty.
    m_sharing->setVisible(m_model->sharedSwitchValue);
    m_sharing->applyModel();
}

void BookEditPageWidget::showBook(const QList<BookRow> &rows)
{
    if (rows.isEmpty())
        return;
    m_model->bookRows = rows;
    m_model->fill(rows.first());
    m_loadState = LoadState::Loaded;
    applySwitches();
    m_frame->setHeadingName(m_model->storedName(), QStringLiteral("book"));
    update();
}

void BookEditPageWidget::startLoad()
{
    // Without a backend client (the screenshot tool) there is nothing to read.
    if (!SupaTessaro::isInitialized())
        return;
    m_loadState = LoadState::Loading;
    if (!m_sharing->sharesShown())
        m_sharing->load();
    QPointer<BookEditPageWidget> self(this);
    launchFlow<BookEditLoadResult>(this, loadBookForEdit(PageGuard(this), TzAppState::instance().bookID, currentUserUid()),
                                   [self](BookEditLoadResult result) {
                                       if (!self)
                                           return;
                                       if (result.end == BookEditLoadEnd::Loaded)
                                           self->showBook(result.rows);
                                       else
                                           self->m_loadState = result.end == BookEditLoadEnd::NoBook ? LoadState::NoBook
                                                                                                     : LoadState::Failed;
                                       Q_EMIT self->loadEnded();
                                   });
}

// Nothing is written before the book is read: a Save pressed earlier waits for
// the opening's read (or reads again after a failed one). true once it is read.
QCoro::Task<bool> BookEditPageWidget::awaitBook(QPointer<BookEditPageWidget> page)
{
    if (!page)
        co_return false;
    if (page->m_loadState == LoadState::Failed)
        page->startLoad();
    if (page->m_loadState == LoadState::Loading && SupaTessaro::isInitialized()) {
        // A screen closed meanwhile never ends its read: the wait ends with it.
        auto loaded = signalOrGone(page, &BookEditPageWidget::loadEnded);
        const bool stillThere = co_await std::move(loaded);
        if (!stillThere)
            co_return false;
    }
    co_return page && page->m_loadState == LoadState::Loaded;
}

QCoro::Task<void> BookEditPageWidget::save(QPointer<BookEditPageWidget> page)
{
    if (!page)
        co_return;
    page->tabs()->setCurrentIndex(kDetailsTab);
    // After a failed opening the user has seen no book: a Save reads it and stops
    // there, so that the next Save writes what the screen then shows.
    const bool readAgain = page->m_loadState == LoadState::Failed;
    auto wait = awaitBook(page);
    const bool read = co_await std::move(wait);
    if (!page)
        co_return;
    page->m_lastSaveEnd.reset();
    if (!read || readAgain || !page->m_frame->validateForm()) {
        Q_EMIT page->saveEnded();
        co_return;
    }
    const qint64 bookId = page->m_model->bookRows->first().id();
    auto flow = runBookEditSave(PageGuard(page.data()), bookId, currentUserUid(), page->m_model->values());
    const BookEditSaveResult result = co_await std::move(flow);
    if (!page)
        co_return;
    page->m_model->duplicateNameRows = result.duplicateNameRows;
    page->m_lastSaveEnd = result.end;
    safeSetState(page, [] {});
    Q_EMIT page->saveEnded();
}
