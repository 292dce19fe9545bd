/*
 * Implements the contact list's rules as free functions over rows, settings and app state:
 * filtering and de-duplicating view rows, choosing the query ordering, working out add, edit and
 * remove rights, deciding the update offer, and writing button colours. The loader calls the
 * ordering, rights and version functions. The colour functions write only the colour fields of the
 * TzAppState they are given. The version override is a function-local static that tests set and
 * appVersion reads, so it holds for the whole process.
 */
#include "contact_list_page/contact_list_logic.h"

#include "app_state.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/utils/utils.h"

#include <QSet>

namespace contactlist {

namespace {
// An empty optional never matches, so a row with no value in the compared column fails that filter
// even though the wanted ID is nonzero.
bool equalsId(const std::optional<qint64> &value, qint64 wanted)
{
    return value.has_value() && *value == wanted;
}
}  // namespace

// A zero ID means that filter is unset. For example, {favourites=false, tagID=0, groupID=5,
// bookID=10} compares only groupId with 5, and the book comparison is never reached.
bool passesListFilter(const ContactListViewRow &row, const ListSelection &selection)
{
    if (selection.favourites)
        return row.favourite().value_or(false);
    if (selection.tagID != 0)
        return equalsId(row.tagId(), selection.tagID);
    if (selection.groupID != 0)
        return equalsId(row.groupId(), selection.groupID);
    if (selection.bookID != 0)
        return equalsId(row.bookId(), selection.bookID);
    return true;
}

// Duplicates are found by comparing each row's id only with the last accepted id, so this relies
// on the query placing one contact's rows together. A row that fails the filter or is hidden never
// updates lastContactID.
Accepted selectRows(const QList<ContactListViewRow> &allRows, const ListSelection &selection)
{
    Accepted out;
    for (const auto &row : allRows) {
        if (!passesListFilter(row, selection))
            continue;
        // A row without an id reads as 0, so it is dropped while nothing, or another id-less row,
        // was accepted last.
        const qint64 id = row.id().value_or(0);
        // Ids 1,1,2 give 1,2, but ids 1,2,1 give 1,2,1 because only the previous accepted row is
        // compared.
        if (id == out.lastContactID)
            continue;
        // A hidden contact stays in the owner's lists but not in the list of a
        // book shared with the user.
        if (selection.shared && row.getField<bool>(QStringLiteral("hidden")).value_or(false))
            continue;
        out.rows.append(row);
        out.lastContactID = id;
    }
    return out;
}

// Any field other than cid sorts by alias, and ascending is true only for SortOrder::ASC.
Ordering orderingFor(SortField field, SortOrder order)
{
    return Ordering{field == SortField::cid ? QStringLiteral("cid") : QStringLiteral("alias"),
                    order == SortOrder::ASC};
}

Rights ownListRights()
{
    return Rights{true, true, true};
}

Rights rightsFromShare(const BookShareRow &share)
{
    return Rights{share.contactAdd(), share.contactEdit(), share.contactRemove()};
}

Rights rightsFromBook(const BookRow &book)
{
    return Rights{book.shareContactAdd(), book.shareContactEdit(), book.shareContactRemove()};
}

// The QSet keeps each book once while the list keeps first-met order, and rows without a book are
// skipped. For example, books 10,10,20,10 give [10,20].
QList<qint64> bookIdsOf(const QList<ContactListViewRow> &rows)
{
    QList<qint64> ids;
    QSet<qint64> seen;
    for (const ContactListViewRow &row : rows) {
        const std::optional<qint64> book = row.bookId();
        if (book && !seen.contains(*book)) {
            seen.insert(*book);
            ids.append(*book);
        }
    }
    return ids;
}

// Shares are indexed by their book_id first, and a share without a readable book_id is ignored.
// Ownership is tested before shares, so the owner's own share row never narrows their rights. With
// two shares of one book, the later one wins because insert replaces.
QHash<qint64, Rights> rightsByBook(const QString &userId, const QList<BookRow> &books,
                                   const QList<BookShareRow> &shares)
{
    QHash<qint64, Rights> byShare;
    for (const BookShareRow &share : shares)
        if (const auto book = share.getField<qint64>(QStringLiteral("book_id")))
            byShare.insert(*book, rightsFromShare(share));
    QHash<qint64, Rights> rights;
    for (const BookRow &book : books) {
        // getField gives an optional, and comparing it with userId is false when user_id is
        // missing, so such a book falls through to the share or flag branches.
        if (book.getField<QString>(QStringLiteral("user_id")) == userId)
            rights.insert(book.id(), ownListRights());
        else if (const auto share = byShare.constFind(book.id()); share != byShare.cend())
            rights.insert(book.id(), *share);
        else
            rights.insert(book.id(), rightsFromBook(book));
    }
    return rights;
}

std::optional<qint64> announcedVersion(const QList<SettingsRow> &versionRows)
{
    if (versionRows.isEmpty())
        return std::nullopt;
    // Read with getField: a row whose "integer" is empty is a row without a
    // version, not a broken answer.
    return versionRows.first().getField<qint64>(QStringLiteral("integer"));
}

// Gives an empty string when there are no rows or the first row lacks "string", and the loader's
// update message then goes straight from its prefix to the line break.
QString announcedVersionText(const QList<SettingsRow> &versionRows)
{
    if (versionRows.isEmpty())
        return {};
    return versionRows.first().getField<QString>(QStringLiteral("string")).value_or(QString());
}

namespace {
// The optional starts empty and lives for the whole process; setAppVersionForTesting(std::nullopt)
// brings appVersion back to kAppVersion.
std::optional<qint64> &versionOverride()
{
    static std::optional<qint64> version;
    return version;
}
}  // namespace

qint64 appVersion()
{
    return versionOverride().value_or(kAppVersion);
}

void setAppVersionForTesting(std::optional<qint64> version)
{
    versionOverride() = version;
}

// The comparison is strictly greater, so an announced version equal to this build offers nothing.
// For example, announced 250206 against 250205 gives true, or false once declined.
bool shouldOfferUpdate(std::optional<qint64> announced, bool declined)
{
    return announced.has_value() && *announced > appVersion() && !declined;
}

// The marked pair swaps the roles of secondaryText and secondaryBackground. Both are stored as
// rgba numbers, so a later theme change does not reach colours already written.
ButtonColors markedColors(const TessaroTheme &theme)
{
    return ButtonColors{theme.secondaryText().rgba(), theme.secondaryBackground().rgba()};
}

ButtonColors unmarkedColors(const TessaroTheme &theme)
{
    return ButtonColors{theme.secondaryBackground().rgba(), theme.primaryText().rgba()};
}

namespace {
void setPair(quint32 &fill, quint32 &text, const ButtonColors &colors)
{
    fill = colors.fill;
    text = colors.text;
}
}  // namespace

// When view is card, list or grid, exactly that pair gets the marked colours; any other ViewType
// value leaves all three unmarked.
void colourViewButtons(TzAppState &state, const TessaroTheme &theme, ViewType view)
{
    const auto on = markedColors(theme);
    const auto off = unmarkedColors(theme);
    setPair(state.cardsButtonFillColor, state.cardsButtonTextColor, view == ViewType::card ? on : off);
    setPair(state.listButtonFillColor, state.listButtonTextColor, view == ViewType::list ? on : off);
    setPair(state.thumbnailsButtonFillColor, state.thumbnailsButtonTextColor,
            view == ViewType::grid ? on : off);
}

// A zero Cards fill is taken to mean nothing has been coloured yet in this run. After any
// colouring, later calls keep the colours of the last press, even when a different theme is
// passed.
bool colourViewButtonsOnce(TzAppState &state, const TessaroTheme &theme)
{
    if (state.cardsButtonFillColor != 0x00000000)
        return false;
    colourViewButtons(state, theme, ViewType::card);
    return true;
}

// The four buttons cover every name/ID and asc/desc pair, and any non-alias field counts as the ID
// sort, as in orderingFor.
void colourSortButtons(TzAppState &state, const TessaroTheme &theme, SortField field, SortOrder order)
{
    const auto on = markedColors(theme);
    const auto off = unmarkedColors(theme);
    const bool alias = field == SortField::alias;
    const bool asc = order == SortOrder::ASC;
    setPair(state.nameAscSortButtonFillColor, state.nameAscSortButtonTextColor, alias && asc ? on : off);
    setPair(state.nameDescSortButtonFillColor, state.nameDescSortButtonTextColor, alias && !asc ? on : off);
    setPair(state.idAscSortButtonFillColor, state.idAscSortButtonTextColor, !alias && asc ? on : off);
    setPair(state.idDescSortButtonFillColor, state.idDescSortButtonTextColor, !alias && !asc ? on : off);
}

// A missing alias and an empty one both show the placeholder "alias". Any other alias goes through
// maybeHandleOverflow with maxLength; the tests show a 24-character alias at 10 becoming its first
// 10 characters plus an ellipsis.
QString shownAlias(const std::optional<QString> &alias, int maxLength)
{
    const QString text = alias.value_or(QString());
    if (text.isEmpty())
        return QStringLiteral("alias");
    return maybeHandleOverflow(text, maxLength);
}

// Without a cid, the placeholder "ID" is shown.
QString shownCid(const std::optional<qint64> &cid)
{
    return cid ? QString::number(*cid) : QStringLiteral("ID");
}

// Without a cid, the address is the prefix alone.
QString connectionAddress(const QString &prefix, const std::optional<qint64> &cid)
{
    return prefix + (cid ? QString::number(*cid) : QString());
}

}  // namespace contactlist
