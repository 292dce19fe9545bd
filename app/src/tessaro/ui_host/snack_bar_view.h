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

// A small rotating progress indicator.
class TzSpinner : public QWidget
{
    Q_OBJECT
public:
    explicit TzSpinner(QWidget *parent = nullptr);
    void setColor(const QColor &c);
    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_color;
    int m_angle = 0;
    int m_timerId = 0;
};
