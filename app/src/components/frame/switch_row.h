#pragma once

#include <QList>
#include <QWidget>

class QBoxLayout;
class TzSwitch;

// Switches side by side where their captions fit, one under another in a column
// too narrow for them (a 360 px window in Polish), so that no caption is cut.
class SwitchRow : public QWidget
{
public:
    explicit SwitchRow(QWidget *parent);

    // Puts the switch after the ones added before it.
    void add(TzSwitch *s);

protected:
    void resizeEvent(QResizeEvent *event) override;
    // A caption changed (the language): its width may no longer fit.
    bool event(QEvent *event) override;

private:
    void arrange();

    QBoxLayout *m_layout;
    QList<TzSwitch *> m_switches;
};
