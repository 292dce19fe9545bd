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

// Nothing is written before the book is read: a Save pressed earlier waits for
// the opening's read. After a failed opening the user has seen no book: a Save
// reads it again and stops there, so that the next Save writes what the screen
// then shows. None when the Save stopped before writing.
QCoro::Task<std::optional<BookEditSaveResult>> saveOnceRead(QPointer<BookEditPageWidget> page, bool readAgain)
{
    // A screen closed meanwhile never ends its read: the wait ends with it.
    auto waiting = FormPage::untilLoaded(QPointer<FormPage>(page.data()));
    const bool stillThere = co_await std::move(waiting);
    if (!stillThere || !page)
        co_return std::nullopt;
    if (readAgain || page->loadState() != BookEditPageWidget::LoadState::Loaded || !page->validateForm())
        co_return std::nullopt;
    const qint64 bookId = page->model()->bookRows->first().id();
    auto flow = runBookEditSave(page->guard(), bookId, currentUserUid(), page->model()->values());
    co_return co_await std::move(flow);
}
}  // namespace

BookEditPageWidget::BookEditPageWidget(QWidget *parent) : FormPageOf(QStringLiteral("bookmark_border"), parent)
{
    setObjectName(QStringLiteral("BookEditPageWidget"));
    m_model = createModel(this, [] { return std::make_unique<BookEditPageModel>(); });
    build();
    QTimer::singleShot(0, this, &BookEditPageWidget::startLoad);
}

BookEditPageWidget::~BookEditPageWidget() { m_model->dispose(); }

TzTabs *BookEditPageWidget::tabs() const { return frame()->tabs(); }

void BookEditPageWidget::build()
{
    EditPageFrame *frame = this->frame();
    BookEditPageModel *model = m_model.get();
    QVBoxLayout *details = frame->addTab(tzText(QStringLiteral("1mvl879g")));
    m_switches = addBookDetails(frame, details, model, [this] { applySwitches(); });

    QVBoxLayout *sharing = frame->addTab(tzText(QStringLiteral("f6halbnv")));
    m_sharing = new BookSharingTab(model, frame, sharing->parentWidget());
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

    setSaveFlow<std::optional<BookEditSaveResult>>(
        QString(), [this] { return startSave(); },
        [](const std::optional<BookEditSaveResult> &result) {
            if (result)
                tellBookEditSave(*result);
        },
        [this](std::optional<BookEditSaveResult> result) { return applySave(result); });
    bindRefresh(this, [this] { refresh(); });
}

void BookEditPageWidget::refresh()
{
    frame()->setTitle(tzText(QStringLiteral("ohknfn30")));
    frame()->setHeadingName(m_model->storedName(), QStringLiteral("book"));
    tabs()->setTabLabel(0, tzText(QStringLiteral("1mvl879g")));
    tabs()->setTabLabel(1, tzText(QStringLiteral("f6halbnv")));
    static const BookDetailsKeys keys{QStringLiteral("vp2uh5qp"), QStringLiteral("4223dvk9"),
                                      QStringLiteral("6gvyjy4r"), QStringLiteral("73u1j6s6"),
                                      QStringLiteral("ykfe7ui0"), QStringLiteral("rovrofe0")};
    retranslateBookDetails(keys, *m_model, m_switches);
    saveButton()->setText(tzText(QStringLiteral("o39xjv00")));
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
    frame()->setHeadingName(m_model->storedName(), QStringLiteral("book"));
    update();
}

void BookEditPageWidget::startLoad()
{
    // Without a backend client (the screenshot tool) there is nothing to read.
    if (!SupaTessaro::isInitialized()) {
        markLoaded();
        return;
    }
    m_loadState = LoadState::Loading;
    if (!m_sharing->sharesShown())
        m_sharing->load();
    startOpeningRead<BookEditLoadResult>(loadBookForEdit(guard(), TzAppState::instance().bookID, currentUserUid()),
                                         [this](BookEditLoadResult result) { applyLoad(result); });
}

void BookEditPageWidget::applyLoad(const BookEditLoadResult &result)
{
    if (result.end == BookEditLoadEnd::Loaded)
        showBook(result.rows);
    else
        m_loadState = result.end == BookEditLoadEnd::NoBook ? LoadState::NoBook : LoadState::Failed;
    tellBookEditLoad(result);
}

QCoro::Task<std::optional<BookEditSaveResult>> BookEditPageWidget::startSave()
{
    tabs()->setCurrentIndex(kDetailsTab);
    const bool readAgain = m_loadState == LoadState::Failed;
    if (readAgain)
        startLoad();
    return saveOnceRead(this, readAgain);
}

std::optional<BookEditSaveEnd> BookEditPageWidget::applySave(const std::optional<BookEditSaveResult> &result)
{
    if (!result)
        return std::nullopt;
    m_model->duplicateNameRows = result->duplicateNameRows;
    update();
    return result->end;
}
