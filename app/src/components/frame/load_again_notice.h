#pragma once

#include "tessaro/widgets/async_action.h"

#include <QWidget>

#include <functional>

class QLabel;
class TzButtonWidget;

// What stands in a list's or a screen's place after its load failed: a line that
// says what could not be loaded and a "Load again" button. The failed load has
// already said why in an error snack bar; this keeps the way back in view, so the
// user is never left with a spinner that does not end or with empty values that
// look stored. The button runs the owner's reload and shows its spinner while
// that runs; the owner hides the notice once a load has succeeded.
class LoadAgainNotice : public QWidget
{
    Q_OBJECT
public:
    // messageKey: the translation key of the line ("The history could not be
    // loaded."); reload: what the button runs.
    LoadAgainNotice(QString messageKey, AsyncAction reload, QWidget *parent = nullptr);

    QString message() const;
    TzButtonWidget *button() const { return m_button; }

private:
    void refresh();

    QString m_messageKey;
    QWidget *m_icon = nullptr;
    QLabel *m_message = nullptr;
    TzButtonWidget *m_button = nullptr;
};

// Runs `shown` each time `widget` is shown again after it was hidden: when the
// page above it in the router's stack goes, when the drawer that holds it opens
// again. Not at its first showing, and not when the window itself comes back
// from being minimised (a spontaneous show). Lives as long as `widget`.
void whenShownAgain(QWidget *widget, std::function<void()> shown);
