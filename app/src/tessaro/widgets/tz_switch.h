#pragma once

#include "tessaro/theme/text_style.h"

#include <QAbstractButton>

// A switch with its caption: the caption on the start side, the switch at the end
// (a track in the primary colour when on, secondaryText when off, a white thumb).
// Disabled, it is drawn faded and ignores clicks and keys; its value stays as set.
// toggled(bool) follows every change, by the user or by setChecked.
class TzSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit TzSwitch(const QString &caption, bool checked = false, QWidget *parent = nullptr);

    void setCaption(const QString &caption);
    QString caption() const { return text(); }
    // The caption's style; without one, bodyMedium of the theme.
    void setCaptionStyle(const TextStyle &style);

    QSize sizeHint() const override;
    // Where the switch itself is drawn (tests click it).
    QRect switchRect() const;

protected:
    void paintEvent(QPaintEvent *) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    TextStyle captionStyle() const;
    std::optional<TextStyle> m_captionStyle;
};
