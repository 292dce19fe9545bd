/*
 * Keeps the state that the add-contact and edit-contact screens share, and turns it into what Save
 * writes. The view creates the widgets, hands this model its text fields and drop-down
 * controllers, and calls the change handlers. Each handler updates the model and emits changed()
 * so the view redraws. A change of book clears the group choice and reads that book's groups
 * asynchronously; a serial makes only the answer for the latest change count. groupId follows the
 * group drop-down only while Assign to group is on.
 */
#include "components/forms/contact/contact_form_model.h"

#include "components/flow/backend_errors.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/utils/utils.h"
#include "tessaro/widgets/async_action.h"

ContactFormKeys ContactFormKeys::addScreen()
{
    ContactFormKeys k;
    k.mainTab = QStringLiteral("v4xhbn1s");
    k.personalTab = QStringLiteral("ju8xg67h");
    k.tagsTab = QStringLiteral("ps6z762x");
    k.name = QStringLiteral("eqqrb84f");
    k.id = QStringLiteral("6nshhljd");
    k.bookHint = QStringLiteral("44ozv9y1");
    k.bookSearch = QStringLiteral("ycee5fpe");
    k.assignGroup = QStringLiteral("g1lnyryg");
    k.groupHint = QStringLiteral("d5e5tn9s");
    k.groupSearch = QStringLiteral("8kt6fmy6");
    k.favourite = QStringLiteral("b3e3kvl6");
    k.hidden = QStringLiteral("764p0veo");
    k.hiddenTooltip = QStringLiteral("wy78c1fh");
    k.active = QStringLiteral("cgzzuxbc");
    k.nameMissing = QStringLiteral("jjob1418");
    k.idInvalid = QStringLiteral("nq54lvus");
    k.company = QStringLiteral("hgzmfx72");
    k.person = QStringLiteral("bkbb6ntu");
    k.email = QStringLiteral("fjdpxv5l");
    k.phone = QStringLiteral("nha3fucx");
    k.description = QStringLiteral("wparp842");
    k.save = QStringLiteral("esbbngpz");
    return k;
}

ContactFormKeys ContactFormKeys::editScreen()
{
    ContactFormKeys k;
    k.mainTab = QStringLiteral("46d6bklr");
    k.personalTab = QStringLiteral("oa7igieb");
    k.tagsTab = QStringLiteral("stunfizc");
    k.name = QStringLiteral("sx4qpipy");
    k.id = QStringLiteral("l2r7vskf");
    k.bookHint = QStringLiteral("9mpqt52y");
    k.bookSearch = QStringLiteral("jzol26xd");
    k.assignGroup = QStringLiteral("fgsusigm");
    k.groupHint = QStringLiteral("kadu8tmr");
    k.groupSearch = QStringLiteral("lqyvplg4");
    k.favourite = QStringLiteral("xlcisc5v");
    k.hidden = QStringLiteral("683a9w11");
    k.hiddenTooltip = QStringLiteral("6obmlexs");
    k.active = QStringLiteral("w0rea7ro");
    k.nameMissing = QStringLiteral("5nxtz742");
    k.idInvalid = QStringLiteral("x6jvspzf");
    k.company = QStringLiteral("zxf5dglc");
    k.person = QStringLiteral("3cayszie");
    k.email = QStringLiteral("p8e61tsk");
    k.phone = QStringLiteral("cd10l0q5");
    k.description = QStringLiteral("dqnnxwvc");
    k.save = QStringLiteral("j3ven90o");
    return k;
}

// QPointer turns null once the field is destroyed, so afterwards fieldText gets a null line edit
// rather than a dangling one.
QString textOf(const QPointer<TzTextField> &field) { return fieldText(field ? field->lineEdit() : nullptr); }

// Both controllers exist from construction because the view hands their raw pointers to the
// drop-downs while building the Main tab; the chips' controller is made later, by the view.
ContactFormModel::ContactFormModel()
    : bookDropDownValueController(std::make_unique<FormFieldController<qint64>>()),
      groupDropDownValueController(std::make_unique<FormFieldController<qint64>>())
{
}

ContactFormModel::~ContactFormModel() = default;

void ContactFormModel::initState(QWidget *) {}

// Only forgets the pointers: clearing a QPointer does not delete the widget, and textOf then finds
// no field.
void ContactFormModel::dispose()
{
    contactAliasField.clear();
    contactIDField.clear();
    contactCompanyField.clear();
    contactPersonField.clear();
    contactEmailField.clear();
    contactPhoneField.clear();
    contactDescriptionField.clear();
}

// nullopt means the chips were never built, which is not the same as an empty selection; a
// controller holding no value reads as an empty list.
std::optional<QStringList> ContactFormModel::choiceChipsValues() const
{
    if (!choiceChipsValueController)
        return std::nullopt;
    return choiceChipsValueController->value().value_or(QStringList());
}

void ContactFormModel::setChoiceChipsValues(const QStringList &names)
{
    if (choiceChipsValueController)
        choiceChipsValueController->setValue(names);
}

QList<qint64> ContactFormModel::ownBookIds() const
{
    QList<qint64> ids;
    for (const BookRow &b : ownBookRows.value_or(QList<BookRow>()))
        ids.append(b.id());
    return ids;
}

QStringList ContactFormModel::ownBookNames() const
{
    QStringList names;
    for (const BookRow &b : ownBookRows.value_or(QList<BookRow>()))
        names.append(b.name());
    return names;
}

// Example: own books 3 and 7, and the list is not shared. With book 7 chosen the switch is
// offered; with book 5, which is not an own book, it is not.
bool ContactFormModel::hiddenOffered(bool listShared) const
{
    if (listShared)
        return false;
    // Until the own books are known, the list's choice decides.
    if (!ownBookRows || !bookDropDownValue)
        return true;
    return ownBookIds().contains(*bookDropDownValue);
}

contactform::ContactDraft ContactFormModel::draft(bool hiddenIsOffered, bool hiddenOtherwise) const
{
    contactform::ContactDraft d;
    // No book and an ID that does not parse both become 0 here; saveValues keeps bookChosen and
    // the raw ID text so that these cases can still be told apart.
    d.bookId = bookDropDownValue.value_or(0);
    d.groupId = groupId;
    d.cid = contactform::parseCid(textOf(contactIDField)).value_or(0);
    d.alias = textOf(contactAliasField);
    d.description = textOf(contactDescriptionField);
    d.company = textOf(contactCompanyField);
    d.person = textOf(contactPersonField);
    d.phone = textOf(contactPhoneField);
    d.email = textOf(contactEmailField);
    d.favourite = favouriteSwitchValue;
    // A switch value left on from an own book is ignored once the switch is not offered for the
    // chosen book.
    d.hidden = hiddenIsOffered ? hiddenSwitchValue : hiddenOtherwise;
    d.active = activeSwitchValue;
    d.avatarUrl = avatarUrl;
    return d;
}

contactform::ContactSaveValues ContactFormModel::saveValues(bool hiddenIsOffered, bool hiddenOtherwise) const
{
    contactform::ContactSaveValues v;
    v.idText = textOf(contactIDField);
    v.bookChosen = bookDropDownValue.has_value();
    v.chosenTags = choiceChipsValues();
    v.draft = draft(hiddenIsOffered, hiddenOtherwise);
    return v;
}

// Rebuilds both parallel lists in row order; groupId and the drop-down's value are left for the
// caller to clear.
void ContactFormModel::setGroupOptions(const QList<GroupRow> &rows)
{
    groupIds.clear();
    groupNames.clear();
    for (const GroupRow &g : rows) {
        groupIds.append(g.id());
        groupNames.append(g.name());
    }
}

void ContactFormModel::setOwnTags(const QList<TagRow> &rows)
{
    userTagRows = rows;
    tagNames.clear();
    for (const TagRow &t : rows)
        tagNames.append(t.name());
}

void ContactFormModel::onBookChanged(const std::optional<qint64> &book)
{
    // Set only while setBookQuietly writes the controller, so a callback caused by that write does
    // nothing here.
    if (m_quietBookChange)
        return;
    bookDropDownValue = book;
    // Nothing of the earlier book stays choosable while the new book's groups load.
    groupIds.clear();
    groupNames.clear();
    groupId.reset();
    groupDropDownValue.reset();
    groupDropDownValueController->setValue(std::nullopt);
    Q_EMIT changed();
    // Example: choosing book 3 takes serial 1, then book 5 takes serial 2; book 3's groups arrive
    // with serial 1, and applyBookGroups drops them.
    const quint64 serial = ++m_bookChangeSerial;
    if (!book) {
        Q_EMIT bookGroupsSettled();
        return;
    }
    // The read may end after the model is gone, so self is checked after the await before anything
    // is applied.
    QPointer<ContactFormModel> self(this);
    const qint64 bookId = *book;
    runGuardedAction(
        this,
        [self, serial, bookId]() -> QCoro::Task<void> {
            auto reading = contactform::readGroupsOf(PageGuard(self.data()), bookId);
            const contactform::GroupsRead read = co_await std::move(reading);
            if (self)
                self->applyBookGroups(serial, read);
        },
        [self] {
            if (self)
                Q_EMIT self->bookGroupsSettled();
        });
}

void ContactFormModel::applyBookGroups(quint64 serial, const contactform::GroupsRead &read)
{
    // Another book was chosen meanwhile: this answer is stale, and says nothing.
    if (read.end == contactform::GroupsReadEnd::Gone || serial != m_bookChangeSerial)
        return;
    // A failed read leaves no group to choose, and says so.
    contactform::tellGroupsRead(read);
    // Only a loaded read replaces the options; after a failure they stay empty, as onBookChanged
    // left them.
    if (read.end != contactform::GroupsReadEnd::Loaded)
        return;
    bookChangeGroupRows = read.rows;
    setGroupOptions(read.rows);
    groupId.reset();
    groupDropDownValue.reset();
    Q_EMIT changed();
}

void ContactFormModel::setBookQuietly(const std::optional<qint64> &book)
{
    // The model value is written before the controller so the model still gets the book while
    // onBookChanged is skipped; the flag must be cleared afterwards, or every later user choice of
    // book would be ignored.
    bookDropDownValue = book;
    m_quietBookChange = true;
    bookDropDownValueController->setValue(book);
    m_quietBookChange = false;
    // A group read of an earlier change must not replace what the loader sets.
    ++m_bookChangeSerial;
}

void ContactFormModel::onAssignGroupChanged(bool on)
{
    // Recorded as the user's choice. Turning the switch off keeps groupDropDownValue, so turning
    // it back on restores the same group as groupId.
    choices.set(assignGroupSwitchValue, on);
    groupId = on ? groupDropDownValue : std::nullopt;
    Q_EMIT changed();
}

void ContactFormModel::onGroupChanged(const std::optional<qint64> &group)
{
    groupDropDownValue = group;
    // The drop-down's value is always kept, but it becomes the saved group only while Assign to
    // group is on.
    groupId = assignGroupSwitchValue ? groupDropDownValue : std::nullopt;
    Q_EMIT changed();
}
