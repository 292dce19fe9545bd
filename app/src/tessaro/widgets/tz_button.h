#pragma once

#include "tessaro/theme/text_style.h"
#include "tessaro/widgets/async_action.h"
#include "tessaro/widgets/tz_icon.h"

#include <QAbstractButton>
#include <QMargins>

#include <optional>

class AutoSizeText;
class QLabel;
class TzSpinner;

struct BorderSide
{
    QColor color = Qt::transparent;
    qreal width = 1;
};

// The look of a TzButtonWidget. A text style without colour draws the label (and
// the spinner) in white; a font size of 0 hides the label.
struct TzButtonOptions
{
    TextStyle textStyle{};
    qreal elevation = 0;
    std::optional<int> height{};
    std::optional<int> width{};
    QMargins padding{};
    QColor color{};
    QMargins iconPadding{};
    qreal borderRadius = 0;
    std::optional<BorderSide> borderSide{};
};

// The push button of the forms and side panels. A press runs the asynchronous
// action; while it runs the button shows a 23x23 spinner instead of its label and
// ignores further presses. The spinner goes when the action completes or fails
// (the failure is then reported, see async_action.h). The button is never disabled.
// While it has the focus, Space and Enter press it.
class TzButtonWidget : public QAbstractButton
{
    Q_OBJECT
public:
    TzButtonWidget(const QString &text, AsyncAction onPressed, const TzButtonOptions &options,
                   const TzIcon &icon = {}, QWidget *parent = nullptr);

    void setText(const QString &text);
    void setOptions(const TzButtonOptions &options);
    // A width a fixed-width button never exceeds (0: none); it holds across
    // option changes, so a column narrower than the options still fits.
    void setWidthLimit(int limit);
    void setIcon(const TzIcon &icon);
    void setOnPressed(AsyncAction action) { m_onPressed = std::move(action); }

    bool isLoading() const { return m_loading; }
    const TzButtonOptions &options() const { return m_options; }
    // The label as shown (empty when the style's font size is 0).
    QString shownText() const;
    AutoSizeText *labelWidget() const { return m_label; }
    TzSpinner *spinner() const { return m_spinner; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void loadingChanged(bool loading);

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    void onClicked();
    void setLoading(bool loading);
    void relayout();
    QColor foreground() const;

    AsyncAction m_onPressed;
    std::optional<int> fixedWidth() const;

    TzButtonOptions m_options;
    int m_widthLimit = 0;
    TzIcon m_icon;
    bool m_loading = false;
    QLabel *m_iconLabel = nullptr;
    AutoSizeText *m_label = nullptr;
    TzSpinner *m_spinner = nullptr;
    QWidget *m_spinnerBox = nullptr;
};

// Paints the rounded fill, outline and hover/press overlay shared by the kit's
// buttons, and the focus ring when focused (see keyboard_focus.h).
void paintButtonSurface(QPainter &p, const QRectF &box, qreal radius, const QColor &fill,
                        const std::optional<BorderSide> &border, const QColor &overlayColor, bool hovered,
                        bool pressed, bool focused);
