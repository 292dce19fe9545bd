#pragma once

#include "tessaro/model/tessaro_model.h"
#include "tessaro/theme/text_style.h"
#include "tessaro/widgets/tz_icon.h"

#include <QFrame>
#include <QMargins>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class QLineEdit;
class QListWidget;

// The look and behaviour options of a TessaroDropDown.
struct TessaroDropDownOptions
{
    QString hintText{};
    QString searchHintText{};
    TzIcon icon{};                  // the arrow at the end of the box
    int width = 370;
    std::optional<int> height{};    // none: the box's own height
    std::optional<QColor> fillColor{};
    TextStyle searchHintTextStyle{};
    TextStyle searchTextStyle{};
    TextStyle textStyle{};          // menu labels, the chosen label and the hint
    qreal elevation = 2;
    qreal borderWidth = 0;
    qreal borderRadius = 12;
    QColor borderColor = Qt::transparent;
    QMargins margin{12, 0, 12, 0};
    bool hidesUnderline = true;
    bool isSearchable = false;
    bool isMultiSelect = false;   // one value at a time; kept for the screens' option lists
};

// The value-type independent part of TessaroDropDown: the box, the menu with its
// search box and the filtering. Labels are always plain text.
class TessaroDropDownBase : public QWidget
{
    Q_OBJECT
public:
    explicit TessaroDropDownBase(const TessaroDropDownOptions &options, QWidget *parent = nullptr);
    ~TessaroDropDownBase() override;

    void setOptions(const TessaroDropDownOptions &options);
    const TessaroDropDownOptions &options() const { return m_options; }

    // The label shown in the box: the chosen option's, or the hint.
    QString shownText() const;
    bool showsHint() const { return currentIndex() < 0; }

    void openMenu();
    void closeMenu();
    bool isMenuOpen() const;
    void setSearchText(const QString &text);
    QString searchText() const;
    // Labels of the menu items the search lets through, in menu order.
    QStringList visibleLabels() const;
    // Chooses the n-th visible item, as a click on it does.
    void chooseVisible(int row);
    // The visible item drawn highlighted (-1: none); Enter chooses it. A menu
    // opens with the chosen option highlighted; the arrows and the pointer move
    // the highlight; a change of the search text keeps it while its option is
    // shown, else it goes to the first option shown.
    int highlightedRow() const;
    // The open menu's panel (null before the first opening).
    QFrame *menuWidget() const { return m_menu; }

    QSize sizeHint() const override;

protected:
    // Labels by option position and the position of the controller's value (-1: none).
    virtual QStringList labels() const = 0;
    virtual int currentIndex() const = 0;
    virtual void choose(int optionIndex) = 0;

    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenu();
    void refilter();
    void searchChanged();
    void highlight(int row);
    int rowOfOption(int optionIndex) const;
    void moveHighlight(int step);
    void chooseHighlighted();

    TessaroDropDownOptions m_options;
    QPointer<QFrame> m_menu;
    QLineEdit *m_search = nullptr;
    QListWidget *m_list = nullptr;
};

// Chooses one value of T (a row id or a text) shown by its label. The value lives in
// a FormFieldController that the page model keeps; onChanged hears the controller's
// value after every change of the controller, also when code sets it, for as long
// as the drop-down exists.
template <typename T>
class TessaroDropDown : public TessaroDropDownBase
{
public:
    using OnChanged = std::function<void(const std::optional<T> &)>;

    TessaroDropDown(FormFieldController<T> *controller, QList<T> options, QStringList optionLabels,
                    OnChanged onChanged, const TessaroDropDownOptions &look, QWidget *parent = nullptr)
        : TessaroDropDownBase(look, parent), m_controller(controller), m_values(std::move(options)),
          m_labels(std::move(optionLabels)), m_onChanged(std::move(onChanged))
    {
        QObject::connect(m_controller, &FormFieldControllerBase::changed, this, [this] {
            update();
            if (m_onChanged)
                m_onChanged(m_controller->value());
        });
    }

    void setItems(QList<T> options, QStringList optionLabels)
    {
        m_values = std::move(options);
        m_labels = std::move(optionLabels);
        update();
    }
    void setOnChanged(OnChanged onChanged) { m_onChanged = std::move(onChanged); }
    FormFieldController<T> *controller() const { return m_controller; }

protected:
    QStringList labels() const override
    {
        QStringList out;
        for (int i = 0; i < m_values.size(); ++i)
            out << (i < m_labels.size() ? m_labels[i] : valueText(m_values[i]));
        return out;
    }
    int currentIndex() const override
    {
        if (!m_controller || !m_controller->value())
            return -1;
        return int(m_values.indexOf(*m_controller->value()));
    }
    void choose(int optionIndex) override
    {
        if (m_controller && optionIndex >= 0 && optionIndex < m_values.size())
            m_controller->setByUser(m_values[optionIndex]);
    }

private:
    static QString valueText(const T &v)
    {
        if constexpr (std::is_arithmetic_v<T>)
            return QString::number(v);
        else
            return QString(v);
    }

    QPointer<FormFieldController<T>> m_controller;
    QList<T> m_values;
    QStringList m_labels;
    OnChanged m_onChanged;
};
