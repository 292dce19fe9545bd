/*
 * Shows the contact list screen: an app bar, a side column for wide windows, a main area with a
 * title, a search row and the list, plus a sort panel, an add button and a drawer floating above
 * it. Loading starts once, on first show, as an async flow; rows that arrive are cached by sort
 * order, filtered by the current selection and shown through the model's search proxy. A change in
 * the StoredWrites generation since the last load start makes a visible, finished page load again,
 * and a failed load swaps the list for a retry notice. Row buttons in the delegate come back as
 * proxy indices, which are mapped to source rows before any connect, edit or remove.
 */
#include "contact_list_page/contact_list_page_widget.h"

#include "app_state.h"
#include "auth/supabase_auth/supabase_user.h"
#include "backend/build_settings.h"
#include "components/flow/screen_navigation.h"
#include "components/flow/save_ends.h"
#include "components/forms/book/book_password_widget.h"
#include "components/frame/load_again_notice.h"
#include "contact_list_page/contact_item_delegate.h"
#include "contact_list_page/contact_list_loader.h"
#include "contact_list_page/contact_list_logic.h"
#include "contact_list_page/contact_list_page_model.h"
#include "contact_list_page/contact_list_page_parts.h"
#include "contact_list_page/contact_list_view.h"
#include "contact_list_page/contact_row_actions.h"
#include "contact_list_page/contact_search_field.h"
#include "contact_list_page/keyed_debouncer.h"
#include "contact_list_page/side_panel/contact_list_side_panel.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/ui_host/snack_bar_host.h"
#include "tessaro/utils/utils.h"
#include "tessaro/widgets/elided_label.h"
#include "tessaro/widgets/tessaro_icon_button.h"
#include "tessaro/widgets/tz_button.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

using namespace contactlist;

namespace {

// Stores the rows in one of four model caches chosen by field and order; any field other than
// alias goes to the Cid slots. For example, alias with DESC fills contactRowsAliasDesc, and any
// non-ASC order counts as descending.
void keepAnswer(ContactListPageModel &model, SortField field, SortOrder order, const QList<ContactListViewRow> &rows)
{
    const bool asc = order == SortOrder::ASC;
    if (field == SortField::alias)
        (asc ? model.contactRowsAliasAsc : model.contactRowsAliasDesc) = rows;
    else
        (asc ? model.contactRowsCidAsc : model.contactRowsCidDesc) = rows;
}

// Copies the page-wide rights into the model; mayChange falls back to these three flags when a row
// has no book rights of its own.
void applyRights(ContactListPageModel &model, const Rights &rights)
{
    model.canAddContact = rights.add;
    model.canEditContact = rights.edit;
    model.canRemoveContact = rights.remove;
}

// Builds a 40-pixel icon button with rounded corners and no visible border, named after its glyph:
// "clear" gives "clearButton", so the button can be found by that name.
TessaroIconButton *rowIcon(const char *glyph, int glyphSize, const QColor &color, AsyncAction action,
                           QWidget *parent)
{
    TessaroIconButton::Options o;
    o.borderRadius = 8;
    o.buttonSize = 40;
    o.borderColor = QColor(Qt::transparent);
    auto *b = new TessaroIconButton(TzIcon::named(QString::fromLatin1(glyph), glyphSize, color), std::move(action),
                                    o, parent);
    b->setObjectName(QString::fromLatin1(glyph) + u"Button");
    return b;
}
}  // namespace

// Live page: loading waits for the first showEvent, and the side panel factory builds real
// ContactListSidePanel instances for the column and the drawer. The bound refresh recolours,
// retranslates and refreshes in that order, so refreshFromModel runs with current colours and
// texts.
ContactListPageWidget::ContactListPageWidget(QWidget *parent)
    : QWidget(parent),
      m_readsBackend(true),
      m_sidePanelFactory([](bool drawer, QWidget *host) { return new ContactListSidePanel(drawer, host); })
{
    setObjectName(QStringLiteral("ContactListPageWidget"));
    m_model = createModel(this, [] { return std::make_shared<ContactListPageModel>(); });
    buildPage();
    bindRefresh(this, [this] {
        recolourPanelButtons();
        retranslate();
        refreshFromModel();
    });
}

// Fixture page: marking the loader started and finished means showEvent never starts a load; the
// fixture's rows, rights and sort-panel flag go straight into the model.
ContactListPageWidget::ContactListPageWidget(ContactListPageFixture fixture, QWidget *parent)
    : QWidget(parent), m_loaderStarted(true), m_finished(true), m_sidePanelFactory(std::move(fixture.sidePanel))
{
    setObjectName(QStringLiteral("ContactListPageWidget"));
    m_model = createModel(this, [] { return std::make_shared<ContactListPageModel>(); });
    m_model->addToContactQueryRows(fixture.rows);
    m_model->allContactRows = fixture.rows;
    m_model->canAddContact = fixture.canAdd;
    m_model->canEditContact = fixture.canEdit;
    m_model->canRemoveContact = fixture.canRemove;
    // Book rights are optional here; without them mayChange uses the three page-wide flags for
    // every row.
    if (fixture.bookRights)
        m_model->contacts.setBookRights(*fixture.bookRights);
    m_model->showSortPanel = fixture.showSortPanel;
    auto &app = TzAppState::instance();
    // The buttons are coloured before buildPage, so the theme is looked up without a widget.
    colourViewButtons(app, TessaroTheme::of(nullptr), app.viewType);
    colourSortButtons(app, TessaroTheme::of(nullptr), app.sortField, app.sortOrder);
    buildPage();
    bindRefresh(this, [this] {
        recolourPanelButtons();
        retranslate();
        refreshFromModel();
    });
}

ContactListPageWidget::~ContactListPageWidget()
{
    // The model lets go of the page's widgets before they go.
    m_model->dispose();
}

void ContactListPageWidget::recolourPanelButtons()
{
    // The sort and view buttons' colours are kept in the app state: after a
    // theme switch they are coloured again in the new theme, marking the same
    // choices.
    auto &app = TzAppState::instance();
    const TessaroTheme &theme = TessaroTheme::of(this);
    colourViewButtons(app, theme, app.viewType);
    colourSortButtons(app, theme, app.sortField, app.sortOrder);
}

void ContactListPageWidget::buildPage()
{
    // m_finished lets readAgainAfterWrites go ahead; the zero-delay timer runs the check after
    // every handler of loadingFinished has returned.
    connect(this, &ContactListPageWidget::loadingFinished, this, [this] {
        m_finished = true;
        // A save stored while this read ran may have come too late for it.
        QTimer::singleShot(0, this, [this] {
            // Hidden pages skip this; whenShownAgain catches up when they come back.
            if (isVisible())
                readAgainAfterWrites();
        });
    });
    // Back on screen after a failed loading (the page above it went): try again;
    // after a save stored meanwhile: read again.
    whenShownAgain(this, [this] {
        // The notice button's own loading state means a retry is already running, so a second one
        // is not started.
        if (m_loadFailed && !m_notice->button()->isLoading())
            loadAgain();
        else
            readAgainAfterWrites();
    });
    // Every noted write is only a hint: readAgainAfterWrites reloads only when the generation
    // really moved.
    connect(&StoredWrites::instance(), &StoredWrites::noted, this, [this] {
        if (isVisible())
            readAgainAfterWrites();
    });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Keeps the layout from imposing its children's minimum size on the page.
    column->setSizeConstraint(QLayout::SetNoConstraint);
    m_appBar = new ContactListAppBar(this);
    connect(m_appBar, &ContactListAppBar::menuPressed, this, &ContactListPageWidget::openDrawer);
    column->addWidget(m_appBar);

    m_body = new QWidget(this);
    auto *row = new QHBoxLayout(m_body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sideColumn = new QWidget(m_body);
    m_sideColumn->setObjectName(QStringLiteral("sideColumn"));
    m_sideColumn->setFixedWidth(kSideColumnWidth);
    auto *sideLayout = new QVBoxLayout(m_sideColumn);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_sideColumn);
    // Stretch 1: the main area takes all width left beside the fixed side column.
    row->addWidget(buildMainArea(), 1);
    column->addWidget(m_body, 1);

    buildAddButton();
    // The drawer gets the same factory, so the narrow form shows the same kind of panel as the
    // column.
    m_drawer = new ContactListDrawer(m_sidePanelFactory, this);
    applyForm();
}

QWidget *ContactListPageWidget::buildMainArea()
{
    // The list area stacks the view and the retry notice, only one of which is shown at a time;
    // the sort panel sits in the list area outside any layout and placeOverlays positions it.
    auto *main = new QWidget(m_body);
    main->setObjectName(QStringLiteral("mainArea"));
    // It takes what the fixed side column leaves, however little: its rows
    // narrow and elide rather than push it over the column.
    main->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(main);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(10);
    m_title = new ElidedLabel(main);
    m_title->setObjectName(QStringLiteral("listTitle"));
    m_title->setContentsMargins(ContactListView::kSideMargin, 0, ContactListView::kSideMargin, 0);
    column->addWidget(m_title);
    column->addWidget(buildSearchRow());

    m_listArea = new QWidget(main);
    m_listArea->setObjectName(QStringLiteral("listArea"));
    auto *areaLayout = new QVBoxLayout(m_listArea);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    m_view = new ContactListView(m_listArea);
    // The view shows the search proxy, not the contacts themselves, so its indices are proxy
    // indices.
    m_view->setModel(&m_model->search);
    areaLayout->addWidget(m_view);
    // The notice can outlive the page; the guarded pointer lets loadAgainUntilEnded end at once
    // when the page is gone.
    QPointer<ContactListPageWidget> self(this);
    m_notice = new LoadAgainNotice(QStringLiteral("ct4y6ndo"), [self] { return loadAgainUntilEnded(self); },
                                   m_listArea);
    m_notice->hide();
    areaLayout->addWidget(m_notice, 0, Qt::AlignTop);
    column->addWidget(m_listArea, 1);

    auto *delegate = m_view->itemDelegate();
    // Maps a proxy index to a source row: with a search that leaves only source row 3 visible,
    // proxy row 0 gives 3. An invalid index gives -1, which itemAt rejects.
    auto source = [this](const QModelIndex &index) { return m_model->search.mapToSource(index).row(); };
    connect(delegate, &ContactItemDelegate::connectRequested, this,
            [this, source](const QModelIndex &i) { connectContact(source(i)); });
    connect(delegate, &ContactItemDelegate::editRequested, this,
            [this, source](const QModelIndex &i) { editContact(source(i)); });
    connect(delegate, &ContactItemDelegate::removeRequested, this,
            [this, source](const QModelIndex &i) { removeContact(source(i)); });

    // Sort and view choices from the panel come back through pressSort and pressView.
    m_sortPanel = new ContactSortPanel([this](SortField f, SortOrder o) { pressSort(f, o); },
                                       [this](ViewType v) { pressView(v); }, m_listArea);
    return main;
}

QWidget *ContactListPageWidget::buildSearchRow()
{
    auto *row = new QWidget(m_body);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(ContactListView::kSideMargin, 0, ContactListView::kSideMargin - 4, 0);
    layout->setSpacing(4);

    m_searchBox = new QWidget(row);
    m_searchBox->setObjectName(QStringLiteral("searchBox"));
    auto *boxLayout = new QHBoxLayout(m_searchBox);
    boxLayout->setContentsMargins(0, 0, 4, 0);
    boxLayout->setSpacing(0);
    auto *field = new ContactSearchField(m_searchBox);
    // The model holds the field, so searchField() reads it through the model and may return null;
    // callers check for that.
    m_model->searchField = field;
    connect(field, &ContactSearchField::textEdited, this, &ContactListPageWidget::onSearchEdited);
    boxLayout->addWidget(field, 1);
    // The button takes a coroutine action; this one just clears synchronously and ends.
    m_clear = rowIcon("clear", 18, TessaroTheme::of(this).secondaryText(), [this]() -> QCoro::Task<void> {
        clearSearch();
        co_return;
    }, m_searchBox);
    boxLayout->addWidget(m_clear, 0, Qt::AlignTop | Qt::AlignHCenter);
    layout->addWidget(m_searchBox, 1);

    m_sortIcon = rowIcon("sort", 24, TessaroTheme::of(this).primaryText(), [this]() -> QCoro::Task<void> {
        toggleSortPanel();
        co_return;
    }, row);
    layout->addWidget(m_sortIcon, 0, Qt::AlignTop);
    return row;
}

void ContactListPageWidget::buildAddButton()
{
    m_addButton = makeAddContactButton([this] { pressAddContact(); }, this);
    // Hidden until refreshFromModel shows it, which happens only when canAddContact is set.
    m_addButton->hide();
}

ContactSearchField *ContactListPageWidget::searchField() const
{
    return m_model->searchField;
}

TessaroIconButton *ContactListPageWidget::menuButton() const
{
    return m_appBar->menuButton();
}

QWidget *ContactListPageWidget::sortPanel() const
{
    return m_sortPanel;
}

TzButtonWidget *ContactListPageWidget::sortButton(SortField field, SortOrder order) const
{
    return m_sortPanel->sortButton(field, order);
}

TzButtonWidget *ContactListPageWidget::viewButton(ViewType view) const
{
    return m_sortPanel->viewButton(view);
}

QWidget *ContactListPageWidget::addContactButton() const
{
    return m_addButton;
}

bool ContactListPageWidget::isDrawerOpen() const
{
    return m_drawer->isOpen();
}

void ContactListPageWidget::openDrawer()
{
    m_drawer->open();
}

void ContactListPageWidget::closeDrawer()
{
    m_drawer->close();
}

// ---- Drawing --------------------------------------------------------------------

void ContactListPageWidget::retranslate()
{
    // Icons are rebuilt here as well as texts, so that they take the current theme's colours; the
    // side column needs autofill for its Window colour to be painted.
    m_appBar->setTitle(tzText(QStringLiteral("j46xy5l5")));
    if (auto *field = searchField())
        field->setLabel(tzText(QStringLiteral("uf44c5bj")));
    const TessaroTheme &theme = TessaroTheme::of(this);
    m_clear->setTzIcon(TzIcon::named(QStringLiteral("clear"), 18, theme.secondaryText()));
    m_sortIcon->setTzIcon(TzIcon::named(QStringLiteral("sort"), 24, theme.primaryText()));
    QPalette side = m_sideColumn->palette();
    side.setColor(QPalette::Window, theme.primaryBackground());
    m_sideColumn->setPalette(side);
    m_sideColumn->setAutoFillBackground(true);
    update();
}

void ContactListPageWidget::refreshFromModel()
{
    // Pushes model and app state into the widgets; it can run any number of times in a row with
    // the same result.
    const TzAppState &app = TzAppState::instance();
    const TessaroTheme &theme = TessaroTheme::of(this);
    // Title style: the theme's bodyLarge with Manrope at size 16 and weight 600, other fields
    // unchanged.
    TextStyle title = theme.bodyLarge().override(QStringLiteral("Manrope"), {std::nullopt, 16, 600, std::nullopt});
    title.applyTo(m_title);
    m_title->setText(listHeading(currentSelection(app)));
    // An unset showSortPanel counts as shown; startLoader sets it to false, so a live page starts
    // with the panel closed.
    m_sortPanel->setVisible(m_model->showSortPanel.value_or(true));
    m_sortPanel->refresh();
    m_addButton->setVisible(m_model->canAddContact);
    auto *delegate = m_view->itemDelegate();
    // Rights are reset and the viewport repainted only when they changed, sparing a repaint on
    // each refresh.
    if (delegate->canEdit() != m_model->canEditContact || delegate->canRemove() != m_model->canRemoveContact) {
        delegate->setRights(m_model->canEditContact, m_model->canRemoveContact);
        m_view->viewport()->update();
    }
    if (m_view->viewType() != app.viewType)
        m_view->setViewType(app.viewType);
    placeOverlays();
    update();
}

void ContactListPageWidget::applyForm()
{
    // Recomputes the narrow form from the current width; the side panel is created lazily, the
    // first time the page is wide, and created only once.
    const bool wasNarrow = m_narrow;
    m_narrow = !responsiveVisibility(width(), false, true, true, true);
    // The drawer belongs to the narrow form: widened, the column takes its place.
    if (wasNarrow && !m_narrow && m_drawer && m_drawer->isOpen())
        m_drawer->close();
    // Same boundary as above, asked the other way round for the menu icon.
    const bool menu = width() < kNarrowBelow && responsiveVisibility(width(), true, false, false, false);
    m_appBar->setMenuVisible(menu);
    m_sideColumn->setVisible(!m_narrow);
    // Once built, the panel stays; narrowing only hides its column.
    if (!m_narrow && !m_sidePanel && m_sidePanelFactory) {
        m_sidePanel = m_sidePanelFactory(false, m_sideColumn);
        m_sideColumn->layout()->addWidget(m_sidePanel);
    }
}

void ContactListPageWidget::placeOverlays()
{
    // The sort panel is pinned to the list area's top right, 8 pixels in and 4 down, and at most
    // 16 pixels narrower than the area. With a 300-pixel area and a 400-pixel hint, w is 284 and x
    // is 8; with a 10-pixel area, w is 0.
    if (m_sortPanel->isVisible()) {
        m_sortPanel->adjustSize();
        const QSize s = m_sortPanel->sizeHint();
        const int w = qMin(s.width(), qMax(0, m_listArea->width() - 16));
        m_sortPanel->setGeometry(m_listArea->width() - w - 8, 4, w, s.height());
        m_sortPanel->raise();
    }
    const QRect body = m_body->geometry();
    // A 56-pixel square 16 pixels in from the body's bottom-right corner: a body whose right edge
    // is 799 and bottom edge 599 puts it at 727, 527.
    m_addButton->setGeometry(body.right() - 56 - 16, body.bottom() - 56 - 16, 56, 56);
    m_addButton->raise();
    // An open drawer is raised after the add button so it stays on top.
    if (m_drawer->isOpen())
        m_drawer->raise();
}

void ContactListPageWidget::paintEvent(QPaintEvent *)
{
    // Fills the whole page with the theme background; the children paint over it.
    QPainter(this).fillRect(rect(), TessaroTheme::of(this).primaryBackground());
}

void ContactListPageWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Placed now with the old layout and again one turn later, once the layout has moved the body.
    applyForm();
    // The layout settles the body first; the floating parts follow it.
    QTimer::singleShot(0, this, [this] { placeOverlays(); });
    placeOverlays();
}

void ContactListPageWidget::showEvent(QShowEvent *event)
{
    // Overlays are placed on every show; the loader starts only on the first one.
    QWidget::showEvent(event);
    placeOverlays();
    if (!m_loaderStarted) {
        m_loaderStarted = true;
        // After the first frame, as the screen's loading always starts.
        QTimer::singleShot(0, this, [this] { startLoader(); });
    }
}

void ContactListPageWidget::startLoader()
{
    using namespace contact_list_loading;
    // Taken before anything else, so any write stored while this load runs leaves a different
    // generation for readAgainAfterWrites to see.
    m_readGeneration = StoredWrites::instance().generation();
    auto &app = TzAppState::instance();
    m_model->showSortPanel = false;
    setDarkModeSetting(themeModeFromSetting(app.theme()));
    setAppLanguage(app.lang());
    LoadRequest request;
    request.userId = currentUserUid();
    request.sortField = app.sortField;
    request.sortOrder = app.sortOrder;
    request.listShared = app.listShared;
    request.listBookId = app.listBookID;
    // The listed book counts as unlocked when the app state's shared books hold its id.
    request.listUnlocked = app.sharedBooks.contains(app.listBookID);
    request.updateDeclined = app.updateDeclined;
    // Field and order are captured now: rows that arrive are cached under the order they were
    // asked for, even if the app's sort changes in the meantime.
    const SortField field = request.sortField;
    const SortOrder order = request.sortOrder;
    LoadSteps steps;
    steps.updateChecked = [this](QList<SettingsRow> rows, UpdateAnswer answer) { applyUpdateCheck(rows, answer); };
    steps.unlockLost = [this](qint64 bookId) { askForPasswordAgain(bookId); };
    steps.unlockUnchecked = [](UnlockConfirmation confirmation) { tellUnlockCheck(confirmation); };
    steps.contactQueryStarted = [this] { Q_EMIT contactQueryStarted(); };
    steps.contactsArrived = [this, field, order](QList<ContactListViewRow> rows) {
        showArrivedContacts(field, order, rows);
    };
    // applyLoadEnd receives the outcome; the PageGuard goes with the flow.
    launchFlow<LoadEnd>(this, loadContactList(PageGuard(this), std::move(request), std::move(steps)),
                        [this](LoadEnd end) { applyLoadEnd(end); });
}

void ContactListPageWidget::applyUpdateCheck(const QList<SettingsRow> &versionRows,
                                             contact_list_loading::UpdateAnswer answer)
{
    using contact_list_loading::UpdateAnswer;
    // Download opens the configured address and reports a refused one; Declined is kept in the app
    // state and carried in the next load request.
    m_model->versionRows = versionRows;
    if (answer == UpdateAnswer::Download) {
        // Not declined: the next opening of the list asks again.
        const QString url = BuildSettings::get().downloadUrl;
        if (launchURL(url).refused)
            contact_row_actions::showRefusedAddress(url);
    } else if (answer == UpdateAnswer::Declined) {
        TzAppState::instance().updateDeclined = true;
        refreshFromModel();
    }
    m_model->showSortPanel = false;
    refreshFromModel();
}

void ContactListPageWidget::askForPasswordAgain(qint64 bookId)
{
    // The book id is set in the app state before the dialog is launched.
    TzAppState::instance().passwordBookID = bookId;
    // Not awaited: the loading goes on while the prompt is open.
    launchFlow<BookPasswordEnd>(this, showBookPasswordDialog(PageGuard(this)));
}

void ContactListPageWidget::showArrivedContacts(SortField field, SortOrder order,
                                                const QList<ContactListViewRow> &rows)
{
    // Replaces all rows, then selects the ones matching the current selection. The loop index ends
    // at the full row count and lastContactID comes from the selection; with 50 rows arriving and
    // 12 accepted, the loop index becomes 50.
    Q_EMIT contactRowsArrived(int(rows.size()));
    keepAnswer(*m_model, field, order, rows);
    m_model->allContactRows = rows;
    m_model->contactLoopIndex = 0;
    m_model->lastContactID = 0;
    // The selection is read now, as the rows are sorted out.
    auto &app = TzAppState::instance();
    const Accepted accepted = selectRows(m_model->allContactRows, currentSelection(app));
    m_model->addToContactQueryRows(accepted.rows);
    m_model->contactLoopIndex = int(m_model->allContactRows.size());
    m_model->lastContactID = accepted.lastContactID;
    refreshFromModel();
    Q_EMIT contactsShown(int(m_model->contactQueryRows.size()));

    const TessaroTheme &theme = TessaroTheme::of(this);
    // The buttons are coloured after the rows are shown, then the page refreshes again with them.
    colourViewButtonsOnce(app, theme);
    colourSortButtons(app, theme, app.sortField, app.sortOrder);
    refreshFromModel();
}

void ContactListPageWidget::applyLoadEnd(const contact_list_loading::LoadEnd &end)
{
    using namespace contact_list_loading;
    // Gone means the page is no longer there to update, so nothing is touched and no signal is
    // sent.
    if (end.kind == LoadEndKind::Gone)
        return;
    // Every part that arrived is kept, even on failure, so a load that stops part way keeps what
    // it got.
    if (end.bookShareRows)
        m_model->bookShareRows = *end.bookShareRows;
    if (end.bookRows)
        m_model->bookRows = *end.bookRows;
    if (end.rights)
        applyRights(*m_model, *end.rights);
    if (end.bookRights)
        m_model->contacts.setBookRights(*end.bookRights);
    if (end.kind == LoadEndKind::Failed) {
        qWarning().noquote() << "contact list: loading stopped:" << (end.error ? end.error->toString() : QString());
        showLoadFailure();
    }
    // Only a load that ended at the Rights step refreshes here; the other steps have already
    // refreshed when their rows were shown.
    if (end.step == LoadStep::Rights)
        refreshFromModel();
    // Sent for failures too; it carries true only for Complete, and it sets m_finished either way.
    Q_EMIT loadingFinished(end.kind == LoadEndKind::Complete);
}

void ContactListPageWidget::mousePressEvent(QMouseEvent *event)
{
    // A tap that no control takes ends the editing of the search field.
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    QWidget::mousePressEvent(event);
}

void ContactListPageWidget::showLoadFailure()
{
    // m_loadFailed blocks reloading after writes and makes whenShownAgain retry.
    showErrorSnackBar(tzText(QStringLiteral("ct4y6ndo")));
    m_loadFailed = true;
    m_view->hide();
    m_notice->show();
}

void ContactListPageWidget::loadAgain()
{
    // Undoes showLoadFailure, drops loaded data from the model and starts a new load, which
    // records a new generation.
    m_loadFailed = false;
    m_finished = false;
    m_notice->hide();
    m_view->show();
    m_model->forgetLoaded();
    refreshFromModel();
    startLoader();
}

void ContactListPageWidget::readAgainAfterWrites()
{
    // A reload runs only on a backend-reading page whose load started and finished without
    // failing, and only when the generation changed since the last load start.
    if (!m_readsBackend || !m_loaderStarted || !m_finished || m_loadFailed)
        return;
    if (StoredWrites::instance().generation() == m_readGeneration)
        return;
    loadAgain();
    // Side panels in the column and the drawer are asked to read again too.
    if (m_sidePanel)
        m_sidePanel->readAgain();
    if (ContactListSidePanel *drawn = m_drawer->panel())
        drawn->readAgain();
}

QCoro::Task<void> ContactListPageWidget::loadAgainUntilEnded(QPointer<ContactListPageWidget> page)
{
    // The notice button awaits this, so its loading state lasts until the retry ends or the page
    // goes.
    if (!page)
        co_return;
    // Listening before the loading starts, so that its end is not missed.
    auto ending = signalOrGone(page, &ContactListPageWidget::loadingFinished);
    page->loadAgain();
    co_await std::move(ending);
}

// ---- Search ---------------------------------------------------------------------

void ContactListPageWidget::onSearchEdited()
{
    // Keyed debouncing turns a burst of edits into one applySearch after kSearchDebounceMs of
    // quiet; the guarded pointer covers a page destroyed before then.
    QPointer<ContactListPageWidget> self(this);
    KeyedDebouncer::instance().debounce(QString::fromLatin1(kSearchDebounceKey), kSearchDebounceMs,
                                        [self] { safeSetState(self, [&] { self->applySearch(); }); });
}

void ContactListPageWidget::applySearch()
{
    // With no field the filter is set to empty text, which the proxy receives as any other text.
    m_model->search.setSearchText(searchField() ? searchField()->text() : QString());
    Q_EMIT searchApplied();
}

void ContactListPageWidget::clearSearch()
{
    // Clearing applies the search at once, with no debounce.
    if (auto *field = searchField())
        field->clearAndFocus();
    applySearch();
}

// ---- Sort, view, add --------------------------------------------------------------

void ContactListPageWidget::toggleSortPanel()
{
    // Unset counts as shown, so the first toggle from unset hides the panel.
    m_model->showSortPanel = !m_model->showSortPanel.value_or(true);
    refreshFromModel();
}

void ContactListPageWidget::pressSort(SortField field, SortOrder order)
{
    // The choice is kept in the app state, and a new list screen is pushed that loads in that
    // order.
    auto &app = TzAppState::instance();
    colourSortButtons(app, TessaroTheme::of(this), field, order);
    app.sortField = field;
    app.sortOrder = order;
    m_model->showSortPanel = false;
    refreshFromModel();
    // A new screen loads the list in the new order; its search starts empty.
    pushScreen(QStringLiteral("contactListPage"));
}

void ContactListPageWidget::pressView(ViewType view)
{
    // The view type switches in place: refreshFromModel hands it to the view, with no reload.
    auto &app = TzAppState::instance();
    colourViewButtons(app, TessaroTheme::of(this), view);
    app.viewType = view;
    m_model->showSortPanel = false;
    refreshFromModel();
}

void ContactListPageWidget::pressAddContact()
{
    // New contacts go into the book being listed.
    auto &app = TzAppState::instance();
    app.bookID = app.listBookID;
    pushScreen(QStringLiteral("contactAddPage"));
}

// ---- Contact actions --------------------------------------------------------------

const ContactItem *ContactListPageWidget::itemAt(int row) const
{
    // Source rows out of range, such as -1 from an invalid index, give null.
    if (row < 0 || row >= m_model->contacts.size())
        return nullptr;
    return &m_model->contacts.item(row);
}

Rights ContactListPageWidget::mayChange(int row) const
{
    // A row's book rights win over the page-wide flags.
    if (const auto inBook = m_model->contacts.bookRightsAt(row))
        return *inBook;
    return Rights{m_model->canAddContact, m_model->canEditContact, m_model->canRemoveContact};
}

bool ContactListPageWidget::beginRowAction(qint64 contactId)
{
    // Ids with an action in progress are kept in a set; a second press on the same contact while
    // the first runs is refused with false.
    if (m_runningRowActions.contains(contactId))
        return false;
    m_runningRowActions.insert(contactId);
    return true;
}

void ContactListPageWidget::endRowAction(qint64 contactId)
{
    m_runningRowActions.remove(contactId);
}

void ContactListPageWidget::connectContact(int row)
{
    // rowActionEnded is sent even for a missing row, so listeners waiting on it are always
    // answered.
    const ContactItem *found = itemAt(row);
    if (!found) {
        Q_EMIT rowActionEnded();
        return;
    }
    using contact_row_actions::Connection;
    QPointer<ContactListPageWidget> self(this);
    // Told through the application rather than the page: a connection the system
    // opened is recorded, and a failure said, even when the list went meanwhile.
    launchFlow<Connection>(QCoreApplication::instance(),
                           contact_row_actions::connectContact(*found, TzAppState::instance().connectionUrlPrefix(),
                                                               currentUserUid()),
                           [self](Connection connection) {
                               contact_row_actions::tellConnection(connection);
                               if (self)
                                   Q_EMIT self->rowActionEnded();
                           });
}

void ContactListPageWidget::editContact(int row)
{
    const ContactItem *found = itemAt(row);
    // Begun and ended within this call, the action only fences the refresh in between.
    if (!found || !mayChange(row).edit || !beginRowAction(found->id))
        return;
    const qint64 id = found->id;
    // The contact id is set in the app state before the edit screen is pushed.
    TzAppState::instance().contactID = id;
    refreshFromModel();
    endRowAction(id);
    pushScreen(QStringLiteral("contactEditPage"));
}

void ContactListPageWidget::removeContact(int row)
{
    const ContactItem *found = itemAt(row);
    // A refused remove still sends rowActionEnded.
    if (!found || !mayChange(row).remove || !beginRowAction(found->id)) {
        Q_EMIT rowActionEnded();
        return;
    }
    using contact_row_actions::Removal;
    const qint64 id = found->id;
    // Taken now, so the report reflects the view at the press, not a later switch.
    const bool fromListView = TzAppState::instance().viewType == ViewType::list;
    QPointer<ContactListPageWidget> self(this);
    // A delete that was sent is told even when the list went meanwhile (the flow
    // sends none once the list has gone).
    launchFlow<Removal>(QCoreApplication::instance(), contact_row_actions::removeContact(PageGuard(this), id),
                        [self, id, fromListView](Removal removal) {
                            // The id is freed only while the page exists, because the set belongs
                            // to the page; the report goes out either way.
                            if (self)
                                self->endRowAction(id);
                            contact_row_actions::tellRemoval(removal, fromListView);
                            if (self)
                                Q_EMIT self->rowActionEnded();
                        });
}
