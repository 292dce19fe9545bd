#pragma once

#include "backend/supabase/database/tables/book.h"
#include "backend/supabase/database/tables/contact_list_view.h"
#include "backend/supabase/database/tables/group.h"
#include "backend/supabase/database/tables/tag.h"
#include "components/forms/contact/contact_form_logic.h"
#include "tessaro/model/tessaro_model.h"
#include "tessaro/widgets/tz_text_field.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The translation keys of the contact form: the add and the edit screen show
// the same texts under keys of their own.
struct ContactFormKeys
{
    QString mainTab, personalTab, tagsTab;
    QString name, id, bookHint, bookSearch, assignGroup, groupHint, groupSearch;
    QString favourite, hidden, hiddenTooltip, active;
    QString nameMissing, idInvalid;
    QString company, person, email, phone, description;
    QString save;

    static ContactFormKeys addScreen();
    static ContactFormKeys editScreen();
};

// What the add-contact and the edit-contact screens hold in common: the Main
// tab's fields, book and group choice and switches, the Personal tab's texts and
// picture, the Tags tab's chips. The text fields are widgets the screen makes and
// hands over; the model keeps pointers to them and reads them untrimmed.
//
// changed() asks the screen to redraw from the model.
class ContactFormModel : public QObject, public TessaroModel
{
    Q_OBJECT
public:
    ContactFormModel();
    ~ContactFormModel() override;

    void initState(QWidget *context) override;
    void dispose() override;

    // ---- Main tab
    std::unique_ptr<TzForm> mainFormKey = std::make_unique<TzForm>();
    QPointer<TzTextField> contactAliasField;
    ModelValidator contactAliasTextControllerValidator;
    QPointer<TzTextField> contactIDField;
    ModelValidator contactIDTextControllerValidator;

    // The user's own books: the book drop-down's options (none until read).
    std::optional<QList<BookRow>> ownBookRows;
    std::optional<qint64> bookDropDownValue;
    std::unique_ptr<FormFieldController<qint64>> bookDropDownValueController;
    std::optional<QList<GroupRow>> bookChangeGroupRows;

    bool assignGroupSwitchValue = false;
    std::optional<qint64> groupDropDownValue;
    std::unique_ptr<FormFieldController<qint64>> groupDropDownValueController;
    // The group saved with the contact: the chosen group while Assign to group is on.
    std::optional<qint64> groupId;
    QList<qint64> groupIds;
    QStringList groupNames;

    bool favouriteSwitchValue = false;
    bool hiddenSwitchValue = false;
    bool activeSwitchValue = true;
    // The switches the user has set: the opening's reads keep them.
    UserChoices choices;

    // ---- Personal tab
    std::optional<QString> avatarUrl;
    QString uploadedFileUrl;
    // Picture uploads running now (a Save waits for them), and how many uploads
    // have ended failed or refused since the screen opened (a Save that waited
    // stops when one did meanwhile).
    int uploadsRunning = 0;
    quint64 uploadFailures = 0;
    QPointer<TzTextField> contactCompanyField;
    QPointer<TzTextField> contactPersonField;
    QPointer<TzTextField> contactEmailField;
    QPointer<TzTextField> contactPhoneField;
    QPointer<TzTextField> contactDescriptionField;

    // ---- Tags tab
    std::optional<QList<TagRow>> userTagRows;
    QStringList tagNames;
    // Made when the Tags tab first shows its chips; none while it never did.
    std::unique_ptr<FormFieldController<QStringList>> choiceChipsValueController;
    std::optional<QStringList> choiceChipsValues() const;
    void setChoiceChipsValues(const QStringList &names);

    // The answer of Save's duplicate query (at most one row).
    std::optional<QList<ContactListViewRow>> duplicateContactRows;

    // ---- Rules

    QList<qint64> ownBookIds() const;
    QStringList ownBookNames() const;
    // The Hidden switch is offered unless the contact goes into a book shared with
    // the user: there a hidden contact would vanish from its own author, which the
    // backend refuses. listShared: the contact list showed a shared book.
    bool hiddenOffered(bool listShared) const;

    // The 13 columns Save writes, from the fields as they stand. hidden is the
    // switch when it is offered, else `hiddenOtherwise`.
    contactform::ContactDraft draft(bool hiddenIsOffered, bool hiddenOtherwise) const;
    // Save's values from the form as it stands: the ID as typed, the book, the
    // chosen tags and the draft. The screen adds the form's check and the known tags.
    contactform::ContactSaveValues saveValues(bool hiddenIsOffered, bool hiddenOtherwise) const;

    // ---- Change handlers of the Main tab

    // A change of book: no group is chosen any more, and the groups of the new book
    // are read; an answer for a book that is no longer chosen is dropped, and a
    // failed read leaves no group to choose (an error snack bar says so).
    void onBookChanged(const std::optional<qint64> &book);
    // Applies the group read of the change numbered serial.
    void applyBookGroups(quint64 serial, const contactform::GroupsRead &read);
    // Sets the book without running the change handler (the screens' loaders).
    void setBookQuietly(const std::optional<qint64> &book);
    // The user switched Assign to group.
    void onAssignGroupChanged(bool on);
    void onGroupChanged(const std::optional<qint64> &group);
    // Replaces the group options by these rows.
    void setGroupOptions(const QList<GroupRow> &rows);
    // The user's own tags as read: the chips' names.
    void setOwnTags(const QList<TagRow> &rows);

Q_SIGNALS:
    void changed();
    // The group read started by a change of book has ended (also when dropped).
    void bookGroupsSettled();
    // A picture upload has ended and its end was applied.
    void uploadEnded();

private:
    bool m_quietBookChange = false;
    quint64 m_bookChangeSerial = 0;
};

// An ID field's text as typed; "" without a field.
QString textOf(const QPointer<TzTextField> &field);
