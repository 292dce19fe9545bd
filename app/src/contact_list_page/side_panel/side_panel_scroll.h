#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <optional>

class QScrollArea;
struct ListSelection;

// Where the chosen entry sits in the panel's view: its object name and how far
// its top is below the view's top edge (negative when scrolled past).
struct ChosenPlace
{
    QString entry;
    int offset = 0;

    friend bool operator==(const ChosenPlace &, const ChosenPlace &) = default;
};

// The object names the panel gives its entries, by which a place is found again.
QString allContactsEntry();
QString favouritesEntry();
QString ownBookEntry(qint64 bookId);
QString ownGroupEntry(qint64 groupId);
QString sharedBookEntry(qint64 bookId, bool byDomain);
QString sharedGroupEntry(qint64 groupId);
QString tagEntry(qint64 tagId);

// The names of the entry that a selection comes from, the likelier first (one
// book may be shared both by name and by domain).
QStringList entryNamesOf(const ListSelection &selection);

// A choice opens a new contact list with a new panel, and so does every save
// that returns to the list: the place of the entry chosen in one form of the
// panel is kept for every later panel of that form while the list shown is still
// that entry's. A panel notes where its user moves it.
void rememberChoice(bool drawerForm, const ChosenPlace &place);
std::optional<ChosenPlace> chosenPlace(bool drawerForm, const QStringList &entryNames);

// Keeps one entry of a scroll area's content where it is in the view while the
// content is drawn again (lists go to spinners and come back in any order), so
// that the view does not jump to its top; until the user scrolls. An entry that
// is not there (yet, or any more) leaves the view as it is.
class PanelScrollKeeper : public QObject
{
public:
    explicit PanelScrollKeeper(QScrollArea *area);

    // Where the first of the entries that is there sits now.
    std::optional<ChosenPlace> placeOf(const QStringList &entryNames) const;
    void hold(const ChosenPlace &place);
    bool holds() const { return m_place.has_value(); }
    const std::optional<ChosenPlace> &held() const { return m_place; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *find(const QString &entry) const;
    void apply();

    QScrollArea *m_area;
    std::optional<ChosenPlace> m_place;
};
