#pragma once

#include <QLabel>

// One line of plain text that ends in "…" when its box is narrower than the
// text; text() keeps the whole text. It takes the width its layout gives it and
// asks for none (a title beside a fixed column, a heading in a narrow window).
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    // The text as drawn at the current width.
    QString shownText() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
};
