#pragma once

#include "tessaro/model/tessaro_model.h"
#include "tessaro/theme/text_style.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

// One chip: its label is what it shows and the value that stands for it.
struct ChipData
{
    QString label{};
};

struct ChipStyle
{
    QColor backgroundColor{};
    TextStyle textStyle{};
    qreal borderRadius = 8;
};

class ChipButton;

// A group of chips switched on and off independently over a FormFieldController
// holding the selected labels. The selection keeps the order in which chips were
// switched on (after the initial selection); each toggle hands the controller a new
// list and calls onChanged with it. When the group is made with a non-empty
// selection that the screen had not yet put in the controller (initialized false),
// onChanged is called once more after the first frame.
class TessaroChoiceChips : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        ChipStyle selectedChipStyle{};
        ChipStyle unselectedChipStyle{};
        int chipSpacing = 10;
        int rowSpacing = 10;
        bool multiselect = true;
        bool initialized = false;
    };
    using OnChanged = std::function<void(const QStringList &)>;

    TessaroChoiceChips(QList<ChipData> options, OnChanged onChanged, FormFieldController<QStringList> *controller,
                       const Options &look, QWidget *parent = nullptr);

    QStringList selectedValues() const;
    // Toggles the chip at `index` as a click does.
    void toggle(int index, bool on);
    bool isChipOn(int index) const;
    int chipCount() const { return int(m_chips.size()); }
    QWidget *chip(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void relayout(int width, bool apply, int *heightOut) const;
    void restyle();

    QList<ChipData> m_options;
    OnChanged m_onChanged;
    QPointer<FormFieldController<QStringList>> m_controller;
    Options m_look;
    QStringList m_choiceChipValues;
    QList<ChipButton *> m_chips;
};

// A kit page kept alive while its tab is hidden. Qt's tab and stacked widgets never
// destroy hidden pages, so this is only a thin container that builds its content
// once and holds it, keeping the tab pages written the same way on every screen.
class KeepAliveWidgetWrapper : public QWidget
{
    Q_OBJECT
public:
    using Builder = std::function<QWidget *(QWidget *parent)>;
    explicit KeepAliveWidgetWrapper(const Builder &builder, QWidget *parent = nullptr);
    QWidget *content() const { return m_content; }

private:
    QWidget *m_content = nullptr;
};
