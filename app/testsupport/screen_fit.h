#pragma once

// Whether a screen fits its window: nothing a user sees sticks out of what
// holds it, and every label's and switch's text fits it.

#include "tessaro/widgets/tz_switch.h"

#include <QLabel>
#include <QStringBuilder>
#include <QStringList>
#include <QWidget>

namespace testsupport {

// Everything that clips w: the rectangles of its ancestors up to the window, in
// window coordinates.
inline QRect visibleArea(const QWidget *w)
{
    const QWidget *window = w->window();
    QRect area = window->rect();
    for (const QWidget *a = w->parentWidget(); a && a != window; a = a->parentWidget())
        area &= QRect(a->mapTo(window, QPoint(0, 0)), a->size());
    return area;
}

inline QRect inWindow(const QWidget *w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

// The widgets of the page a user sees that stick out of what holds them, and the
// labels and switches whose text does not fit them (but labels that end it in
// "…"); empty when nothing is cut off. With acrossOnly, only what sticks out to
// a side counts (screens whose body scrolls up and down).
inline QStringList cutOff(QWidget *page, bool acrossOnly = false)
{
    QStringList out;
    const QWidget *window = page->window();
    for (QWidget *w : page->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window) || w->size().isEmpty())
            continue;
        const QString name = QString::fromLatin1(w->metaObject()->className()) % u' ' % w->objectName();
        const QRect area = visibleArea(w);
        const QRect box = inWindow(w);
        if (acrossOnly ? box.left() < area.left() || box.right() > area.right() : !area.contains(box))
            out << name;
        // A label that ends its text in "…" fits by design.
        if (auto *label = qobject_cast<QLabel *>(w); label && !w->inherits("ElidedLabel")) {
            const bool fits = label->wordWrap() ? label->heightForWidth(label->width()) <= label->height()
                                                : label->sizeHint().width() <= label->width();
            if (!fits)
                out << name % u" text: " % label->text();
        }
        // A switch draws its caption in what its track leaves of its width.
        if (auto *s = qobject_cast<TzSwitch *>(w); s && s->sizeHint().width() > s->width())
            out << name % u" caption: " % s->caption();
    }
    return out;
}

}  // namespace testsupport
