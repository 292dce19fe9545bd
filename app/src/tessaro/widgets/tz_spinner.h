#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

// The circular progress indicator: an arc that turns while the widget is shown.
class TzSpinner : public QWidget
{
    Q_OBJECT
public:
    explicit TzSpinner(QWidget *parent = nullptr);

    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    void setStrokeWidth(qreal width) { m_stroke = width; update(); }

    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    QTimer m_timer;
    int m_angle = 0;
    QColor m_color;
    qreal m_stroke = 3;
};
