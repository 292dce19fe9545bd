#pragma once

#include "tessaro/widgets/async_action.h"
#include "tessaro/widgets/tz_icon.h"

#include <QAbstractButton>

#include <optional>

// The square icon button of app bars, list rows and side panels. A press runs the
// asynchronous action and further presses are ignored until it ends; unlike
// TzButtonWidget it shows no spinner. An icon without colour takes the theme's
// primary text colour. Tab reaches it (a click leaves the focus where it was);
// Space and Enter press it.
class TessaroIconButton : public QAbstractButton
{
    Q_OBJECT
public:
    struct Options
    {
        qreal borderRadius = 0;
        int buttonSize = 40;
        std::optional<QColor> fillColor{};
        std::optional<QColor> borderColor{};
        std::optional<qreal> borderWidth{};
    };

    TessaroIconButton(const TzIcon &icon, AsyncAction onPressed, const Options &options, QWidget *parent = nullptr);

    void setTzIcon(const TzIcon &icon);
    void setOptions(const Options &options);
    void setOnPressed(AsyncAction action) { m_onPressed = std::move(action); }
    const TzIcon &tzIcon() const { return m_icon; }
    bool isLoading() const { return m_loading; }
    QColor iconColor() const;

    QSize sizeHint() const override { return {m_options.buttonSize, m_options.buttonSize}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    void onClicked();

    TzIcon m_icon;
    AsyncAction m_onPressed;
    Options m_options;
    bool m_loading = false;
};
