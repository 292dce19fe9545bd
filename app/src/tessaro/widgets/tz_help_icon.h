#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class TzTimer;

// A "?" icon that explains the control beside it: a tap (or Space or Enter while
// it has the focus) shows its text in a bubble under the icon, plain text in the theme's
// colours; the bubble goes on the next tap anywhere, or after a few seconds.
class TzHelpIcon : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kShownMs = 5000;

    explicit TzHelpIcon(const QString &text, QWidget *parent = nullptr);
    ~TzHelpIcon() override;

    void setText(const QString &text);
    QString text() const { return m_text; }
    bool isTextShown() const;
    // The bubble's text as shown; empty while hidden.
    QString shownText() const;
    void showText();
    void hideText();

    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_text;
    QPointer<QLabel> m_bubble;
    std::unique_ptr<TzTimer> m_timer;
};
