#pragma once

#include <QFrame>

class QLabel;
class TzSpinner;

// Draws the snack bar of TzSnackBarHost at the bottom of the widget it is put on.
class TzSnackBarView : public QFrame
{
    Q_OBJECT
public:
    explicit TzSnackBarView(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sync();
    void place();

    QLabel *m_text;
    TzSpinner *m_spinner;
};
