#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class TessaroTheme;

// "Don't have an account? Sign Up here": a plain part and a link part; only the
// link reacts, with the pointing-hand cursor. Tab reaches the link, and Enter or
// Space follows it as a click does. In a column too narrow for both on one line,
// the link goes under the plain part.
class LinkLine : public QWidget
{
    Q_OBJECT
public:
    explicit LinkLine(QWidget *parent = nullptr);
    void setTexts(const QString &plain, const QString &link);
    void setTheme(const TessaroTheme &theme);
    // The width the line has to fit in (0: any).
    void setFitWidth(int width);
    bool isStacked() const;
    QLabel *plainLabel() const { return m_plain; }
    QLabel *linkLabel() const { return m_link; }

Q_SIGNALS:
    void linkActivated();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void arrange();

    QLabel *m_plain;
    QLabel *m_link;
    int m_fitWidth = 0;
};

// A link line named objectName whose link runs onActivated.
LinkLine *makeLinkLine(QWidget *parent, const QString &objectName, std::function<void()> onActivated);

// A text link: underlined, accent1, bodyMedium in "Manrope", pointing hand; emits
// activated on a click, and on Enter or Space once Tab has reached it.
class TextLink : public QWidget
{
    Q_OBJECT
public:
    explicit TextLink(QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const;
    void applyTheme(const TessaroTheme &theme);
    QLabel *label() const { return m_label; }

Q_SIGNALS:
    void activated();

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLabel *m_label = nullptr;
};
