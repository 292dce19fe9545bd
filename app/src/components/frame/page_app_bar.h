#pragma once

#include "tessaro/widgets/async_action.h"

#include <QWidget>

class QLabel;
class QScrollArea;
class TessaroIconButton;
class TessaroTheme;

// A frameless scroll area that lets the page's background show through, and
// the transparent content widget to fill and hand to it with setWidget().
struct TransparentScroll
{
    QScrollArea *area;
    QWidget *content;
};
TransparentScroll makeTransparentScroll(QWidget *parent);

// The title bar of the titled screens (account, settings, history and the editing
// screens): the primary colour, a white back arrow on the left that goes back a
// page (popScreen: or to "/"), the title centred in white "Outfit" 24/500 as plain
// text, and optionally one white action icon on the right.
class PageAppBar : public QWidget
{
    Q_OBJECT
public:
    explicit PageAppBar(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    // The action on the right: a 40 square icon button with a 24 glyph.
    TessaroIconButton *setAction(const QString &iconName, AsyncAction action);
    TessaroIconButton *backButton() const { return m_back; }
    TessaroIconButton *actionButton() const { return m_action; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    TessaroIconButton *m_back = nullptr;
    TessaroIconButton *m_action = nullptr;
    QWidget *m_actionSlot = nullptr;
    QLabel *m_title = nullptr;
};

// The heading row under the title bar, at least 370 wide: a 39 icon in
// primaryText and the heading in "Plus Jakarta Sans" 36/600, as plain text (it
// may be a name another account wrote).
class PageHeading : public QWidget
{
    Q_OBJECT
public:
    PageHeading(const QString &iconName, QWidget *parent = nullptr);
    void setIconName(const QString &iconName);
    QString iconName() const { return m_iconName; }
    void setText(const QString &text);
    QString text() const;
    void applyTheme(const TessaroTheme &theme);

private:
    QString m_iconName;
    QLabel *m_icon = nullptr;
    QLabel *m_text = nullptr;
};
