/*
 * Names each side-panel entry by its kind and id, and maps a list selection to those names. It
 * keeps the last chosen entry's place for each form of the panel in two process-wide slots, so a
 * later panel of that form can open at the same spot. PanelScrollKeeper holds one such place for a
 * scroll area and applies it again on each layout request, resize and range change of the vertical
 * bar. It finds the entry by object name, skips entries hidden before deletion, and drops the
 * place as soon as the user moves the bar.
 */
#include "contact_list_page/side_panel/side_panel_scroll.h"

#include "components/forms/book/list_selection.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <utility>

namespace {

// Function-local statics give one slot for each form; each slot is made on first use and shared by
// every panel of that form for the rest of the process.
std::optional<ChosenPlace> &choiceOf(bool drawerForm)
{
    static std::optional<ChosenPlace> column;
    static std::optional<ChosenPlace> drawer;
    return drawerForm ? drawer : column;
}

// A section drawn again hides its old entries before they are deleted: they
// keep their names meanwhile.
bool goingAway(const QWidget *w, const QWidget *content)
{
    // Walks up from the entry to the content. Only an ancestor hidden by an explicit hide counts,
    // so a widget that has merely not been shown yet is still found.
    for (; w && w != content; w = w->parentWidget())
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            return true;
    return false;
}

}  // namespace

QString allContactsEntry() { return QStringLiteral("allContacts"); }
QString favouritesEntry() { return QStringLiteral("favourites"); }
QString ownBookEntry(qint64 bookId) { return QStringLiteral("ownBook_%1").arg(bookId); }
QString ownGroupEntry(qint64 groupId) { return QStringLiteral("ownGroup_%1").arg(groupId); }
QString sharedBookEntry(qint64 bookId, bool byDomain)
{
    return (byDomain ? QStringLiteral("domainBook_%1") : QStringLiteral("sharedBook_%1")).arg(bookId);
}
QString sharedGroupEntry(qint64 groupId) { return QStringLiteral("sharedGroup_%1").arg(groupId); }
QString tagEntry(qint64 tagId) { return QStringLiteral("tag_%1").arg(tagId); }

// The order of the checks decides the name: a tag wins over a group, a group over a book, and
// favourites or all contacts apply only when none is set. Example: tagID 7 with groupID 3 gives
// only "tag_7".
QStringList entryNamesOf(const ListSelection &selection)
{
    if (selection.tagID != 0)
        return {tagEntry(selection.tagID)};
    if (selection.groupID != 0)
        return {selection.shared ? sharedGroupEntry(selection.groupID) : ownGroupEntry(selection.groupID)};
    // A shared book may sit under either name, so both are returned, the by-name one first.
    if (selection.bookID != 0 && selection.shared)
        return {sharedBookEntry(selection.bookID, false), sharedBookEntry(selection.bookID, true)};
    if (selection.bookID != 0)
        return {ownBookEntry(selection.bookID)};
    return {selection.favourites ? favouritesEntry() : allContactsEntry()};
}

void rememberChoice(bool drawerForm, const ChosenPlace &place) { choiceOf(drawerForm) = place; }

// A remembered place counts only while the list shown comes from that entry; when none is
// remembered the empty optional is returned.
std::optional<ChosenPlace> chosenPlace(bool drawerForm, const QStringList &entryNames)
{
    const std::optional<ChosenPlace> &place = choiceOf(drawerForm);
    if (place && !entryNames.contains(place->entry))
        return std::nullopt;
    return place;
}

PanelScrollKeeper::PanelScrollKeeper(QScrollArea *area) : QObject(area), m_area(area)
{
    QScrollBar *bar = area->verticalScrollBar();
    // Only the user moves the bar by an action (wheel, keys, dragging, clicks).
    connect(bar, &QAbstractSlider::actionTriggered, this, [this] { m_place.reset(); });
    // Applies the place again once the content's new height reaches the bar, since a value set
    // earlier is clamped to the old range.
    connect(bar, &QAbstractSlider::rangeChanged, this, &PanelScrollKeeper::apply);
    // Watching the content lets its layout and resize events apply the place before the bar's
    // range follows.
    area->widget()->installEventFilter(this);
}

QWidget *PanelScrollKeeper::find(const QString &entry) const
{
    QWidget *content = m_area->widget();
    // While a section is drawn again, several widgets can carry one name; the first that is not
    // going away is taken.
    for (QWidget *w : content->findChildren<QWidget *>(entry))
        if (!goingAway(w, content))
            return w;
    return nullptr;
}

std::optional<ChosenPlace> PanelScrollKeeper::placeOf(const QStringList &entryNames) const
{
    for (const QString &name : entryNames)
        if (const QWidget *w = find(name))
            return ChosenPlace{name, w->mapTo(m_area->widget(), QPoint(0, 0)).y() - m_area->verticalScrollBar()->value()};
    return std::nullopt;
}

void PanelScrollKeeper::hold(const ChosenPlace &place)
{
    m_place = place;
    // Applied at once, so an entry that is already laid out is placed without waiting for the next
    // event.
    apply();
}

bool PanelScrollKeeper::eventFilter(QObject *watched, QEvent *event)
{
    // The content's layout has placed its sections by now (it sees the event
    // first); its new height reaches the bar's range later.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)
        apply();
    return QObject::eventFilter(watched, event);
}

void PanelScrollKeeper::apply()
{
    if (!m_place)
        return;
    if (const QWidget *w = find(m_place->entry))
        m_area->verticalScrollBar()->setValue(w->mapTo(m_area->widget(), QPoint(0, 0)).y() - m_place->offset);
}
