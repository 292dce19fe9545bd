#pragma once

#include "components/forms/contact/contact_form_model.h"
#include "tessaro/widgets/tessaro_drop_down.h"

#include <QObject>
#include <QPointer>

#include <functional>

class EditPageFrame;
class PlainLabel;
class QLabel;
class QVBoxLayout;
class TessaroChoiceChips;
class TzHelpIcon;
class TzNetworkImage;
class TzSpinner;
class TzSwitch;

// What tells the two screens' forms apart.
struct ContactFormOptions
{
    ContactFormKeys keys;
    // Whether the Hidden switch is offered now.
    std::function<bool()> hiddenOffered;
    // Whether the chips may be shown: the edit screen waits for the contact's
    // tags, so that a save never writes a selection that started empty.
    std::function<bool()> chipsReady;
    // The selection the chips start with when the Tags tab first shows them.
    std::function<QStringList()> initialChips;
};

// The three tabs of the contact form (Main, Personal, Tags) in a screen's frame,
// drawn from a ContactFormModel and forwarding every change to it. refresh()
// redraws from the model; the model's changed() calls it.
class ContactFormView : public QObject
{
    Q_OBJECT
public:
    ContactFormView(EditPageFrame *frame, ContactFormModel *model, ContactFormOptions options);
    ~ContactFormView() override;

    void refresh();

    TessaroDropDown<qint64> *bookDropDown() const { return m_book; }
    TessaroDropDown<qint64> *groupDropDown() const { return m_group; }
    QWidget *bookSpinner() const;
    QLabel *noBookLabel() const;
    TzSwitch *assignGroupSwitch() const { return m_assignGroup; }
    TzSwitch *favouriteSwitch() const { return m_favourite; }
    TzSwitch *hiddenSwitch() const { return m_hidden; }
    QWidget *hiddenRow() const { return m_hiddenRow; }
    TzHelpIcon *hiddenHelp() const { return m_hiddenHelp; }
    TzSwitch *activeSwitch() const { return m_active; }
    TzNetworkImage *picture() const { return m_picture; }
    TessaroChoiceChips *chips() const { return m_chips; }

Q_SIGNALS:
    // A tap on the picture.
    void pictureTapped();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMain(QVBoxLayout *column);
    void buildPersonal(QVBoxLayout *column);
    void buildTags(QVBoxLayout *column);
    void applyTexts();
    void refreshBookArea();
    void refreshChips();
    TessaroDropDownOptions dropDownLook(const QString &hint, const QString &searchHint) const;

    EditPageFrame *m_frame;
    QPointer<ContactFormModel> m_model;
    ContactFormOptions m_options;

    QLabel *m_bookCaption = nullptr;
    QWidget *m_bookSpinner = nullptr;
    QLabel *m_noBook = nullptr;
    TessaroDropDown<qint64> *m_book = nullptr;
    TzSwitch *m_assignGroup = nullptr;
    TessaroDropDown<qint64> *m_group = nullptr;
    TzSwitch *m_favourite = nullptr;
    QWidget *m_hiddenRow = nullptr;
    QLabel *m_hiddenCaption = nullptr;
    TzSwitch *m_hidden = nullptr;
    TzHelpIcon *m_hiddenHelp = nullptr;
    TzSwitch *m_active = nullptr;
    TzNetworkImage *m_picture = nullptr;
    QVBoxLayout *m_tagsColumn = nullptr;
    QWidget *m_chipsSpinner = nullptr;
    TessaroChoiceChips *m_chips = nullptr;
    QStringList m_chipLabels;
    bool m_tagsTabSeen = false;
};
