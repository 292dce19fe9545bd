/*
 * Lays out a wrapping group of toggle chips whose selection is a list of labels held in a
 * FormFieldController. A click on a ChipButton calls toggle, which rebuilds the list from the
 * controller, writes it back with setByUser, restyles the chips and reports to onChanged. A
 * controller change only restyles. restyle picks each chip's style, which changes its sizeHint,
 * and relayout places the chips in centred rows; heightForWidth runs the same pass without moving
 * anything.
 */
#include "tessaro/widgets/tessaro_choice_chips.h"

#include "tessaro/widgets/keyboard_focus.h"
#include "tessaro/widgets/tz_button.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

// One chip: Tab reaches it and Space switches it, as a check box.
class ChipButton : public QAbstractButton
{
public:
    explicit ChipButton(const QString &label, QWidget *parent) : QAbstractButton(parent)
    {
        setText(label);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
    void setChipStyle(const ChipStyle &style)
    {
        m_style = style;
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(m_style.textStyle.font);
        // The width is the text plus 12 px of padding on each side; the height is the font height
        // plus 12, but at least 32.
        return QSize(qCeil(fm.horizontalAdvance(text())) + 2 * 12, qMax(32, qCeil(fm.height()) + 12));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QColor fg = m_style.textStyle.colorOr(palette().color(QPalette::WindowText));
        paintButtonSurface(p, rect(), m_style.borderRadius, m_style.backgroundColor, std::nullopt, fg, underMouse(),
                           isDown(), showsFocusRing(this));
        p.setFont(m_style.textStyle.font);
        p.setPen(fg);
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }

private:
    ChipStyle m_style;
};

TessaroChoiceChips::TessaroChoiceChips(QList<ChipData> options, OnChanged onChanged,
                                       FormFieldController<QStringList> *controller, const Options &look,
                                       QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_onChanged(std::move(onChanged)), m_controller(controller),
      m_look(look)
{
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    for (int i = 0; i < m_options.size(); ++i) {
        auto *chip = new ChipButton(m_options[i].label, this);
        // Each chip keeps its index, and a click flips the state read from the controller at that
        // moment.
        connect(chip, &QAbstractButton::clicked, this, [this, i] { toggle(i, !isChipOn(i)); });
        m_chips << chip;
    }
    // Only the look follows the controller; the selection itself is changed by toggles.
    if (m_controller)
        connect(m_controller, &FormFieldControllerBase::changed, this, &TessaroChoiceChips::restyle);
    restyle();

    m_choiceChipValues = selectedValues();
    // With initialized false and a non-empty starting selection, onChanged gets a copy of that
    // list once the event loop runs, after the constructor has returned.
    if (!m_look.initialized && !m_choiceChipValues.isEmpty()) {
        const QStringList initial = m_choiceChipValues;
        QTimer::singleShot(0, this, [this, initial] {
            if (m_onChanged)
                m_onChanged(initial);
        });
    }
}

QStringList TessaroChoiceChips::selectedValues() const
{
    // A missing controller, a deleted one (the QPointer reads null) or an empty value all count as
    // no selection.
    return m_controller && m_controller->value() ? *m_controller->value() : QStringList();
}

// The match is by label, so options that share a label are on or off together.
bool TessaroChoiceChips::isChipOn(int index) const { return selectedValues().contains(m_options.value(index).label); }

QWidget *TessaroChoiceChips::chip(int index) const { return m_chips.value(index); }

void TessaroChoiceChips::toggle(int index, bool on)
{
    if (index < 0 || index >= m_options.size())
        return;
    const QString label = m_options[index].label;
    m_choiceChipValues = selectedValues();
    if (on) {
        // In single-select mode, switching a chip on drops every other label first; switching it
        // off can leave nothing selected.
        if (!m_look.multiselect)
            m_choiceChipValues.clear();
        m_choiceChipValues.append(label);
    } else {
        m_choiceChipValues.removeOne(label);
    }
    if (m_controller)
        m_controller->setByUser(QStringList(m_choiceChipValues));
    // restyle is called here directly, so the chips update even when there is no controller.
    restyle();
    if (m_onChanged)
        m_onChanged(m_choiceChipValues);
}

void TessaroChoiceChips::restyle()
{
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setChipStyle(isChipOn(i) ? m_look.selectedChipStyle : m_look.unselectedChipStyle);
    updateGeometry();
    relayout(width(), true, nullptr);
}

// Wraps the chips into runs; free space of each run is shared out around its chips
// (half a share before the first and after the last), chips centred across the run.
void TessaroChoiceChips::relayout(int width, bool apply, int *heightOut) const
{
    int y = 0;
    int i = 0;
    const int n = int(m_chips.size());
    while (i < n) {
        int runWidth = 0, runHeight = 0, j = i;
        while (j < n) {
            const QSize s = m_chips[j]->sizeHint();
            const int add = (j == i ? 0 : m_look.chipSpacing) + s.width();
            // The first chip of a run is always placed, even when it is wider than width, so each
            // run holds at least one chip and i always advances.
            if (j > i && runWidth + add > width)
                break;
            runWidth += add;
            runHeight = qMax(runHeight, s.height());
            ++j;
        }
        if (apply) {
            const int count = j - i;
            // For example, width 300 with chips of 100 and 80 and spacing 10 gives runWidth 190
            // and share 55. The chips land at x 28 and 193 (from 27.5 and 192.5), leaving 27.5
            // after the last.
            const qreal share = qMax(0, width - runWidth) / qreal(count);
            qreal x = share / 2;
            for (int k = i; k < j; ++k) {
                const QSize s = m_chips[k]->sizeHint();
                m_chips[k]->setGeometry(qRound(x), y + (runHeight - s.height()) / 2, s.width(), s.height());
                x += s.width() + m_look.chipSpacing + share;
            }
        }
        // rowSpacing is added only between runs, so with no chips the height is 0.
        y += runHeight + (j < n ? m_look.rowSpacing : 0);
        i = j;
    }
    if (heightOut)
        *heightOut = y;
}

int TessaroChoiceChips::heightForWidth(int width) const
{
    int h = 0;
    relayout(width, false, &h);
    return h;
}

QSize TessaroChoiceChips::sizeHint() const
{
    int w = 0;
    for (auto *c : m_chips)
        w += c->sizeHint().width() + m_look.chipSpacing;
    // The preferred width is the single-row width (each chip plus spacing, trailing spacing
    // included), capped at 600; the height is then computed for that width.
    w = qMin(w, 600);
    return QSize(w, heightForWidth(w));
}

void TessaroChoiceChips::resizeEvent(QResizeEvent *) { relayout(width(), true, nullptr); }

KeepAliveWidgetWrapper::KeepAliveWidgetWrapper(const Builder &builder, QWidget *parent) : QWidget(parent)
{
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    // A null builder, or one that returns null, leaves the wrapper empty, with content() returning
    // null.
    m_content = builder ? builder(this) : nullptr;
    if (m_content)
        l->addWidget(m_content);
}
