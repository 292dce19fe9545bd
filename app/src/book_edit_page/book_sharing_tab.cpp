/*
 * Builds and drives the Sharing tab. At the top are a domain field and three rights switches that
 * write straight into the BookEditPageModel; below them is the list of shared accounts read from
 * the backend. load starts a read through book_sharing::loadShares, and if its answer is still the
 * latest, showShares stores the rows in m_shares and rebuilds one ShareLine per row. Each line's
 * pencil opens the permissions screen, and its bin runs removeThenApply, whose Removed end calls
 * applyRemoval and so load again. Texts and colours are left empty at construction and set by
 * refresh, which also rebuilds the lines once rows are known.
 */
#include "book_edit_page/book_sharing_tab.h"

#include "app_state.h"
#include "backend/supabase/supa_tessaro.h"
#include "book_edit_page/book_edit_page_model.h"
#include "book_edit_page/book_sharing.h"
#include "components/frame/edit_page_frame.h"
#include "components/frame/form_tokens.h"
#include "components/frame/switch_row.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/widgets/async_action.h"
#include "tessaro/widgets/plain_label.h"
#include "tessaro/widgets/tessaro_icon_button.h"
#include "tessaro/widgets/tz_button.h"
#include "tessaro/widgets/tz_spinner.h"
#include "tessaro/widgets/tz_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// One line of the list: the address and, at its end, the pencil and the bin, on
// a background that alternates from line to line.
class ShareLine : public QWidget
{
public:
    // index only picks the background colour; it is the row's position at the time the lines were
    // built.
    ShareLine(int index, QWidget *parent) : QWidget(parent), m_index(index) { setObjectName(QStringLiteral("shareLine")); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const TessaroTheme &theme = TessaroTheme::of(this);
        QPainter p(this);
        p.fillRect(rect(), m_index % 2 == 0 ? theme.secondaryBackground() : theme.primaryBackground());
    }

private:
    int m_index;
};

// Every line button is a 36-pixel square with 8-pixel corners and a 20-pixel icon; name is the
// object name that findChild looks the button up by.
TessaroIconButton *lineButton(const QString &icon, const QString &name, AsyncAction action, QWidget *parent)
{
    TessaroIconButton::Options o;
    o.buttonSize = 36;
    o.borderRadius = 8;
    auto *b = new TessaroIconButton(TzIcon::named(icon, 20), std::move(action), o, parent);
    b->setObjectName(name);
    return b;
}

TzButtonOptions smallButtonOptions(const TessaroTheme &theme)
{
    TzButtonOptions o;
    // White text on the theme's primary colour; refresh sets these options again so the button
    // follows the current theme.
    o.textStyle = inFormFont(theme.bodyMedium()).override(formFontFamily(), {.color = QColor(Qt::white)});
    o.height = 32;
    o.padding = QMargins(12, 0, 12, 0);
    o.iconPadding = QMargins(0, 0, 4, 0);
    o.color = theme.primary();
    o.borderRadius = 8;
    return o;
}

// The bin's run: the question and the removal, then its end told (also when the
// tab has gone meanwhile) and applied while the tab is there.
QCoro::Task<void> removeThenApply(QPointer<BookSharingTab> tab, qint64 bookId, QString userId)
{
    // The guard watches the tab, so closing the tab during the question yields Gone and no delete
    // is sent.
    auto removal = book_sharing::removeShare(PageGuard(tab.data()), bookId, std::move(userId));
    const book_sharing::ShareRemoval ended = co_await std::move(removal);
    book_sharing::tellRemoval(ended);
    if (tab)
        tab->applyRemoval(ended.end);
}

}  // namespace

BookSharingTab::BookSharingTab(BookEditPageModel *model, EditPageFrame *frame, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("bookSharingTab"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    const TessaroTheme &theme = TessaroTheme::of(this);

    m_domainHeading = tzPlainLabel(QString(), inFormFont(theme.titleMedium()), this);
    column->addWidget(m_domainHeading);
    // The domain field is created by the frame but stored in the model, which is where domainField
    // reads it back from.
    model->shareUserDomainField = frame->addTextField(column, QString());
    model->shareUserDomainField->setObjectName(QStringLiteral("shareUserDomainField"));
    m_rightsCaption = tzPlainLabel(QString(), inFormFont(theme.labelMedium()), this);
    column->addWidget(m_rightsCaption);

    auto *rights = new SwitchRow(this);
    rights->setObjectName(QStringLiteral("domainRightsRow"));
    // Each switch starts from the model's value; applyModel sets them again once the book has been
    // read.
    m_add = new TzSwitch(QString(), model->shareContactAddSwitchValue, rights);
    m_add->setObjectName(QStringLiteral("domainAddSwitch"));
    m_edit = new TzSwitch(QString(), model->shareContactEditSwitchValue, rights);
    m_edit->setObjectName(QStringLiteral("domainEditSwitch"));
    m_remove = new TzSwitch(QString(), model->shareContactRemoveSwitchValue, rights);
    m_remove->setObjectName(QStringLiteral("domainRemoveSwitch"));
    for (TzSwitch *s : {m_add, m_edit, m_remove})
        rights->add(s);
    column->addWidget(rights);
    // Each toggle stores its new value through the model's choices under the matching switch
    // value.
    connect(m_add, &TzSwitch::toggled, this,
            [this](bool on) { m_model->choices.set(m_model->shareContactAddSwitchValue, on); });
    connect(m_edit, &TzSwitch::toggled, this,
            [this](bool on) { m_model->choices.set(m_model->shareContactEditSwitchValue, on); });
    connect(m_remove, &TzSwitch::toggled, this,
            [this](bool on) { m_model->choices.set(m_model->shareContactRemoveSwitchValue, on); });

    auto *divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("sharingDivider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    column->addWidget(divider);

    auto *usersRow = new QHBoxLayout;
    m_usersHeading = tzPlainLabel(QString(), inFormFont(theme.titleMedium()), this);
    usersRow->addWidget(m_usersHeading, 1);
    m_addButton = new TzButtonWidget(
        QString(), []() -> QCoro::Task<void> {
            book_sharing::openNewShare();
            co_return;
        },
        smallButtonOptions(theme), TzIcon::named(QStringLiteral("add"), 18, QColor(Qt::white)), this);
    m_addButton->setObjectName(QStringLiteral("addShareButton"));
    usersRow->addWidget(m_addButton);
    column->addLayout(usersRow);

    // Until the first successful read the spinner shows and the list stays hidden; showShares
    // swaps them.
    m_spinner = new TzSpinner(this);
    m_spinner->setObjectName(QStringLiteral("sharesSpinner"));
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_list = new QWidget(this);
    m_list->setObjectName(QStringLiteral("sharesList"));
    m_listColumn = new QVBoxLayout(m_list);
    m_listColumn->setContentsMargins(0, 0, 0, 0);
    m_listColumn->setSpacing(0);
    m_list->hide();
    column->addWidget(m_list);

    // All visible texts, fonts and colours come from refresh, which is registered here through
    // bindRefresh.
    bindRefresh(this, [this] { refresh(); });
}

TzTextField *BookSharingTab::domainField() const { return m_model->shareUserDomainField; }

void BookSharingTab::refresh()
{
    const TessaroTheme &theme = TessaroTheme::of(this);
    m_domainHeading->setText(tzText(QStringLiteral("n7blqshk")));
    inFormFont(theme.titleMedium()).override(formFontFamily(), {.color = theme.primaryText()}).applyTo(m_domainHeading);
    m_model->shareUserDomainField->setLabel(tzText(QStringLiteral("st5fjgg1")));
    m_rightsCaption->setText(tzText(QStringLiteral("he4rp4ht")));
    inFormFont(theme.labelMedium()).applyTo(m_rightsCaption);
    m_add->setCaption(tzText(QStringLiteral("ugu5b497")));
    m_edit->setCaption(tzText(QStringLiteral("24qp5haa")));
    m_remove->setCaption(tzText(QStringLiteral("0lrz3jk0")));
    m_usersHeading->setText(tzText(QStringLiteral("rqwd8jzo")));
    inFormFont(theme.titleMedium()).override(formFontFamily(), {.color = theme.primaryText()}).applyTo(m_usersHeading);
    m_addButton->setText(tzText(QStringLiteral("y0o3w4ul")));
    m_addButton->setOptions(smallButtonOptions(theme));
    m_spinner->setColor(theme.primary());
    // The divider is found again by its object name rather than kept in a member; its line colour
    // is the palette's WindowText.
    if (auto *divider = findChild<QFrame *>(QStringLiteral("sharingDivider"))) {
        QPalette pal = divider->palette();
        pal.setColor(QPalette::WindowText, theme.secondaryBackground());
        divider->setPalette(pal);
    }
    // Lines are rebuilt only once rows have arrived, so they pick up the current theme's fonts and
    // colours; before that there is nothing to rebuild.
    if (m_shares)
        rebuildLines();
}

void BookSharingTab::applyModel()
{
    // The signals are blocked so that setting the switches from the model does not fire toggled
    // and write the same values back through choices.set.
    const QSignalBlocker a(m_add);
    const QSignalBlocker e(m_edit);
    const QSignalBlocker r(m_remove);
    m_add->setChecked(m_model->shareContactAddSwitchValue);
    m_edit->setChecked(m_model->shareContactEditSwitchValue);
    m_remove->setChecked(m_model->shareContactRemoveSwitchValue);
}

void BookSharingTab::load()
{
    // Without an initialized backend nothing is read, and the spinner stays.
    if (!SupaTessaro::isInitialized())
        return;
    QPointer<BookSharingTab> self(this);
    // Reads may overlap (opening, a removal, a return): the latest one is shown.
    const int read = ++m_reads;
    launchFlow<book_sharing::SharesLoad>(
        this, book_sharing::loadShares(PageGuard(this), TzAppState::instance().bookID),
        [self, read](book_sharing::SharesLoad load) {
            // A failed read keeps what was shown (the spinner at first); the
            // error snack bar says why.
            book_sharing::tellSharesLoad(load);
            // self is checked because the tab may be destroyed before the answer arrives; a stale
            // read's error is still reported even though its rows would be dropped.
            if (self && load.end == book_sharing::SharesLoadEnd::Loaded && read == self->m_reads)
                self->showShares(load.rows);
        });
}

void BookSharingTab::showShares(const QList<BookShareListViewRow> &rows)
{
    // Storing the rows makes sharesShown true, and refresh rebuilds the lines from them later.
    m_shares = rows;
    m_spinner->hide();
    m_list->show();
    rebuildLines();
    // Emitted after the lines exist, so a listener already sees the new lines.
    Q_EMIT sharesLoaded();
}

QList<QWidget *> BookSharingTab::lines() const
{
    QList<QWidget *> out;
    // Only widget items are counted; m_listColumn holds nothing but the lines that rebuildLines
    // adds.
    for (int i = 0; i < m_listColumn->count(); ++i)
        if (QWidget *w = m_listColumn->itemAt(i)->widget())
            out << w;
    return out;
}

void BookSharingTab::rebuildLines()
{
    // takeAt(0) until the layout is empty removes every old line, and deleting a line also deletes
    // its buttons; removeThenApply's parameters are copies in its coroutine frame, not references
    // into the line.
    while (QLayoutItem *item = m_listColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Positions restart at 0 on every rebuild, so the alternating backgrounds stay in step after a
    // removal.
    for (int i = 0; i < m_shares->size(); ++i)
        m_listColumn->addWidget(makeLine(m_shares->at(i), i));
}

QWidget *BookSharingTab::makeLine(const BookShareListViewRow &share, int index)
{
    const TessaroTheme &theme = TessaroTheme::of(this);
    auto *line = new ShareLine(index, m_list);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(12, 4, 4, 4);
    row->setSpacing(4);
    QLabel *email = tzPlainLabel(book_sharing::shownEmail(share.email()), inFormFont(theme.bodyMedium()), line);
    email->setObjectName(QStringLiteral("shareEmail"));
    row->addWidget(email, 1);
    row->addWidget(lineButton(QStringLiteral("edit"), QStringLiteral("editShareButton"),
                              [share]() -> QCoro::Task<void> {
                                  book_sharing::openShare(share);
                                  co_return;
                              },
                              line));
    // bookId and userId are fixed when the line is built; a row without a user id sends an empty
    // userId.
    const qint64 bookId = TzAppState::instance().bookID;
    const QString userId = share.userId().value_or(QString());
    row->addWidget(lineButton(QStringLiteral("delete"), QStringLiteral("removeShareButton"),
                              [tab = QPointer<BookSharingTab>(this), bookId, userId] {
                                  return removeThenApply(tab, bookId, userId);
                              },
                              line));
    return line;
}

void BookSharingTab::applyRemoval(book_sharing::RemoveEnd end)
{
    // Only Removed triggers a new read; Cancelled and Failed leave the list as shown, since the
    // share stays.
    if (end == book_sharing::RemoveEnd::Removed)
        load();
}
