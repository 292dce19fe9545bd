#pragma once

#include "tessaro/widgets/async_action.h"
#include "tessaro/widgets/tz_icon.h"

#include <QColor>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class TessaroIconButton;
class TzButtonWidget;

// A glyph of the icon font at a fixed size, in its own colour or the theme's
// primary text colour.
class IconGlyph : public QWidget
{
    Q_OBJECT
public:
    explicit IconGlyph(const TzIcon &icon, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {m_icon.size, m_icon.size}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    TzIcon m_icon;
};

// A tappable row of the panel: an optional rounded box in the secondary background
// colour, a leading widget, the content and trailing buttons. A tap anywhere on it
// that no button takes emits tapped(); there is no hover or press highlight.
class PanelRow : public QWidget
{
    Q_OBJECT
public:
    struct Look
    {
        bool boxed = true;
        int indent = 0;  // space before the content (group and tag lines)
        int minHeight = 44;
    };
    PanelRow(const Look &look, QWidget *parent = nullptr);

    void addWidget(QWidget *widget, int stretch = 0);
    void addSpacing(int pixels);
    void setTappable(bool tappable) { m_tappable = tappable; }

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Look m_look;
    QHBoxLayout *m_layout = nullptr;
    bool m_tappable = true;
    bool m_pressed = false;
};

namespace side_panel_items {

// The rounded forward arrow at the end of a list entry (20 px, secondary text
// colour, in a 36 px icon button with radius 10).
TessaroIconButton *arrowButton(AsyncAction action, QWidget *parent);
// Edit and remove icons of own books, their groups and tags.
TessaroIconButton *editButton(AsyncAction action, QWidget *parent);
TessaroIconButton *removeButton(AsyncAction action, QWidget *parent);
// The push buttons under the lists, at the right end of their own row: "Add group"
// (secondary background fill, primary text) and "Add book"/"Add tag" (accent fill,
// white text).
QWidget *addGroupButton(const QString &label, AsyncAction action, QWidget *parent);
QWidget *accentAddButton(const QString &label, AsyncAction action, QWidget *parent);
// The 50 x 50 spinner that holds a list's place while it loads.
QWidget *listSpinner(QWidget *parent);

// A synchronous step as a kit action.
AsyncAction now(std::function<void()> step);

}  // namespace side_panel_items
