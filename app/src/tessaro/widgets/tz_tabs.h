#pragma once

#include <QList>
#include <QWidget>

class QStackedWidget;
class TzTabButton;

// A tab bar over its pages. The chosen tab's label is drawn in primaryText, the
// others in secondaryText, with an indicator line in the primary colour under the
// chosen one. Every page stays alive while another is shown, so its fields keep
// their text, focus-free state and scroll position across switches. No control
// on a hidden page keeps the focus: a switch moves it into the shown page or
// onto the chosen tab.
class TzTabs : public QWidget
{
    Q_OBJECT
public:
    explicit TzTabs(QWidget *parent = nullptr);

    // Adds a page under the label and returns its index; the tabs own the page.
    int addTab(const QString &label, QWidget *page);
    int count() const;
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    QWidget *page(int index) const;
    QWidget *tabButton(int index) const;
    QString tabLabel(int index) const;
    // A new label for a tab (after a change of language).
    void setTabLabel(int index, const QString &label);
    QWidget *tabBar() const { return m_bar; }

Q_SIGNALS:
    void currentChanged(int index);

protected:
    bool focusNextPrevChild(bool next) override;

private:
    void keepFocusShown();
    static QWidget *firstFocusable(QWidget *page);

    QWidget *m_bar = nullptr;
    QStackedWidget *m_stack = nullptr;
    QList<TzTabButton *> m_buttons;
    int m_current = -1;
};
