#pragma once

// The frame every editing screen is built in (contacts, import, books, shares,
// groups, tags), and the titled screens where it fits. From the top: the app bar
// (primary colour, centred white title, white back arrow that goes back through
// popScreen, no actions), the heading row (an icon and a large text), optionally
// a tab bar whose pages stay alive, the scrolling body, and one main button
// (TzButtonWidget) at the bottom. A click on the background clears the keyboard
// focus. Fields are validated only when the main button's action asks.
//
// A screen composes its page like this:
//
//   auto *frame = new EditPageFrame(this);
//   frame->setTitle(tzText(QStringLiteral("ohknfn30")));          // "Edit book"
//   frame->setHeadingIcon(QStringLiteral("bookmark_border"));
//   frame->setHeadingName(storedName, QStringLiteral("book"));     // edit screens
//   // or frame->setHeadingText(tzText(...));                     // add screens
//   QVBoxLayout *details = frame->addTab(tzText(QStringLiteral("...")));  // or frame->body()
//   m_name = frame->addTextField(details, tzText(QStringLiteral("...")), validator);
//   frame->setInitialFocus(m_name);                                // add screens only
//   m_shared = frame->addSwitch(details, tzText(QStringLiteral("...")), false);
//   frame->setMainButton(tzText(QStringLiteral("o39xjv00")), [this]() -> QCoro::Task<void> {
//       if (!m_frame->validateForm())
//           co_return;
//       ...  // the screen's flow (tessaro/widgets/async_action.h)
//   });
//
// The main button shows its spinner and ignores presses while the action runs.
// Texts shown in the heading and the title are plain text.

#include "components/frame/form_tokens.h"
#include "tessaro/widgets/async_action.h"
#include "tessaro/widgets/tz_text_field.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class PageAppBar;
class PageHeading;
class QScrollArea;
class QVBoxLayout;
class TessaroTheme;
struct TessaroDropDownOptions;
struct TzButtonOptions;
class TzButtonWidget;
class TzSwitch;
class TzTabs;

class EditPageFrame : public QWidget
{
    Q_OBJECT
public:
    // The width of the form column and of its fields where the window has room.
    // In a narrower window the column narrows (down to kMinFormWidth), and so
    // does every row of the body sized to it: fields, drop-downs, buttons, the
    // screen's own rows.
    static constexpr int kFormWidth = ::kFormWidth;
    static constexpr int kMinFormWidth = ::kMinFormWidth;
    // How many characters of a stored name the heading of an edit screen shows.
    static constexpr int kHeadingNameLength = 15;
    // Room between the app bar and the heading, and between the heading and the body.
    static constexpr int kHeadingTopGap = 24;
    static constexpr int kHeadingBottomGap = 24;

    explicit EditPageFrame(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    void setHeadingIcon(const QString &iconName);
    // A fixed heading (add, permissions and import screens).
    void setHeadingText(const QString &text);
    // The heading of an edit screen: the stored name cut to 15 characters and "…",
    // or the fallback while there is no name.
    void setHeadingName(const QString &storedName, const QString &fallback);
    QString headingText() const;
    static QString headingForName(const QString &storedName, const QString &fallback);

    // The body's column (without tabs); the screen adds its rows to it.
    QVBoxLayout *body() const { return m_body; }
    // The body is kFormWidth wide and centred; a full-width body spans the window
    // (lists).
    void setFullWidthBody(bool fullWidth);
    // Screens without a heading row (lists) hide it.
    void setHeadingVisible(bool visible);
    // The room between the heading and the body (kHeadingBottomGap by default).
    void setHeadingGap(int pixels);
    // Adds a tab and returns the column of its page. The first tab is shown first;
    // the tab bar appears with the first tab.
    QVBoxLayout *addTab(const QString &label);
    TzTabs *tabs() const { return m_tabs; }

    // A text field in the form's look, added to column and to the form.
    TzTextField *addTextField(QVBoxLayout *column, const QString &label, FieldValidator validator = {});
    TzSwitch *addSwitch(QVBoxLayout *column, const QString &caption, bool checked);
    // The look of the form's text fields ("Plus Jakarta Sans", labelMedium for the
    // label, bodyMedium for the text), for fields a screen makes itself.
    static TzTextFieldStyle fieldStyle(const TessaroTheme &theme);
    // The look of the form's drop-downs: searchable, as wide as the text fields,
    // in the fields' font, with the hint shown while nothing is chosen and the
    // hint of its search box.
    static TessaroDropDownOptions dropDownLook(const TessaroTheme &theme, const QString &hint,
                                               const QString &searchHint);
    static TzButtonOptions mainButtonOptions(const TessaroTheme &theme);

    // Where the main button sits: under the scrolling body, whatever the tab
    // (the default), or at the end of the body's column, scrolling with it (set
    // this after the body's rows are added).
    enum class MainButtonPlacement { Bottom, EndOfBody };
    void setMainButtonPlacement(MainButtonPlacement placement);
    // The main button's label and action. A frame without them shows no button.
    void setMainButton(const QString &label, AsyncAction action);
    TzButtonWidget *mainButton() const { return m_mainButton; }
    // The fields that validateForm() checks; addTextField registers its fields.
    TzForm *form() const { return m_form; }
    // Validates every field of the form (the first rejected one takes the focus).
    bool validateForm();
    // The field that takes the keyboard focus when the screen opens (the name
    // field of the add screens); none by default.
    void setInitialFocus(QWidget *field);

    // The column's width now (kFormWidth unless the window is narrower).
    int formWidth() const { return m_formWidth; }
    // The frame fits any window from kMinFormWidth plus its margins: its
    // column narrows with the window instead of widening it.
    QSize minimumSizeHint() const override;

    PageAppBar *appBar() const { return m_appBar; }
    PageHeading *heading() const { return m_heading; }
    QScrollArea *scrollArea() const { return m_scroll; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The theme's colours and styles, again after every theme switch.
    void applyTheme();
    QVBoxLayout *newColumn(QWidget *holder);
    // Narrows (or widens back) the column to the scroll area's width.
    void fitColumn();

    int m_formWidth = kFormWidth;
    bool m_fullWidth = false;
    bool m_fitting = false;

    PageAppBar *m_appBar = nullptr;
    PageHeading *m_heading = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentColumn = nullptr;
    QWidget *m_bodyHolder = nullptr;
    QVBoxLayout *m_body = nullptr;
    TzTabs *m_tabs = nullptr;
    TzButtonWidget *m_mainButton = nullptr;
    QVBoxLayout *m_buttonRow = nullptr;
    MainButtonPlacement m_placement = MainButtonPlacement::Bottom;
    bool m_hasMainButton = false;
    QPointer<QWidget> m_initialFocus;
    bool m_shown = false;
    TzForm *m_form = nullptr;
    QList<TzTextField *> m_fields;
};
