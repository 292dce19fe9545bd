#pragma once

#include "tessaro/theme/text_style.h"

#include <QWidget>

// One line of plain text that shrinks its font in whole pixel steps, down to a
// minimum size, until it fits its width; what still does not fit ends in "…".
// The text is never interpreted as rich text.
class AutoSizeText : public QWidget
{
    Q_OBJECT
public:
    explicit AutoSizeText(const QString &text = {}, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    void setTextStyle(const TextStyle &style);
    void setMinFontSize(int px) { m_minSize = px; update(); }
    void setAlignment(Qt::Alignment a) { m_align = a; update(); }

    // The pixel size and (possibly elided) text drawn at the current width.
    int fittedFontSize() const;
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
    QFont m_font;
    std::optional<QColor> m_color;
    int m_minSize = 12;
    Qt::Alignment m_align = Qt::AlignCenter;
};
