/*
 * A search box drawn by hand around a borderless plain-text editor. The widget paints the rounded
 * fill, the search glyph, and a label that sits centred while idle and floats small above the text
 * once the editor has focus or text. The editor wraps at its width with its scroll bars off, so
 * the box grows instead of scrolling. Every text change recomputes the height from the laid-out
 * lines, asks for new geometry and re-places the editor. setText raises a flag around its change
 * so that textEdited reports only typing, and focus and palette changes repaint the label and the
 * colours.
 */
#include "contact_list_page/contact_search_field.h"

#include "tessaro/localization/tz_localizations.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/theme/text_style.h"
#include "tessaro/widgets/tz_icon.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

namespace {
constexpr int kGlyphArea = 40;   // the search glyph before the text
constexpr int kTopFloating = 18;  // room for the floated label
constexpr int kBottom = 8;
// Also the height of the cell the glyph and the idle label are drawn in, so both stay in the top
// 50 px when the box grows taller.
constexpr int kMinHeight = 50;

QFont fieldFont()
{
    return TextStyles::make(QStringLiteral("Plus Jakarta Sans"), 14, 400, std::nullopt).font;
}
}  // namespace

ContactSearchField::ContactSearchField(QWidget *parent) : QWidget(parent), m_edit(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("searchField"));
    m_edit->setObjectName(QStringLiteral("searchFieldEditor"));
    m_edit->setFrameShape(QFrame::NoFrame);
    m_edit->setFont(fieldFont());
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_edit->setTabChangesFocus(true);
    // With no document margin, the text starts exactly where placeEditor puts the editor, under
    // the floated label's strip.
    m_edit->document()->setDocumentMargin(0);
    // Lets the rounded fill painted by this widget show through behind the text.
    m_edit->viewport()->setAutoFillBackground(false);
    m_edit->installEventFilter(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Focusing the search field focuses the editor, so labelFloats and the outline follow it.
    setFocusProxy(m_edit);
    connect(m_edit, &QPlainTextEdit::textChanged, this, [this] {
        // The box follows its text's height.
        updateGeometry();
        placeEditor();
        update();
        // setPlainText emits textChanged while still inside setText, so this flag keeps
        // programmatic text out of textEdited.
        if (!m_programmatic)
            Q_EMIT textEdited(text());
    });
    applyColors();
}

QString ContactSearchField::text() const
{
    return m_edit->toPlainText();
}

void ContactSearchField::setText(const QString &text)
{
    m_programmatic = true;
    m_edit->setPlainText(text);
    m_programmatic = false;
}

void ContactSearchField::setLabel(const QString &label)
{
    m_label = label;
    update();
}

void ContactSearchField::clearAndFocus()
{
    setText(QString());
    m_edit->setFocus(Qt::OtherFocusReason);
    QTextCursor cursor = m_edit->textCursor();
    cursor.movePosition(QTextCursor::End);
    m_edit->setTextCursor(cursor);
}

bool ContactSearchField::labelFloats() const
{
    return m_edit->hasFocus() || !m_edit->toPlainText().isEmpty();
}

// Each block counts its laid-out lines, and at least one if it has no layout yet. With a line
// spacing of 19, a block wrapped to 3 lines plus one more block gives 4 × 19 + 4 = 80.
int ContactSearchField::textHeight() const
{
    const QFontMetrics fm(m_edit->font());
    int lines = 0;
    for (QTextBlock b = m_edit->document()->begin(); b.isValid(); b = b.next())
        lines += qMax(1, b.layout() ? b.layout()->lineCount() : 1);
    return qMax(1, lines) * fm.lineSpacing() + 4;
}

QSize ContactSearchField::sizeHint() const
{
    // One line at spacing 19 gives 18 + 23 + 8 = 49, raised to 50; four lines give 18 + 80 + 8 =
    // 106.
    return {200, qMax(kMinHeight, kTopFloating + textHeight() + kBottom)};
}

QSize ContactSearchField::minimumSizeHint() const
{
    // Room for the glyph and the start of the label (which then ends in "…").
    return {kGlyphArea + 24, sizeHint().height()};
}

void ContactSearchField::placeEditor()
{
    // qMax keeps the editor's size non-negative when the widget is narrower than the glyph area or
    // shorter than its margins.
    m_edit->setGeometry(kGlyphArea, kTopFloating, qMax(0, width() - kGlyphArea - 8),
                        qMax(0, height() - kTopFloating - kBottom + 4));
}

void ContactSearchField::resizeEvent(QResizeEvent *)
{
    placeEditor();
    // Wrapped lines change with the width, and the height with them.
    updateGeometry();
}

void ContactSearchField::applyColors()
{
    const TessaroTheme &t = TessaroTheme::of(this);
    // Only the two roles of its own: the others follow the theme (a style sheet
    // here would cut the editor off from every later palette change).
    QPalette pal;
    // A transparent base keeps the painted fill visible behind the editor.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, t.primaryText());
    m_edit->setPalette(pal);
    update();
}

void ContactSearchField::changeEvent(QEvent *event)
{
    // A theme change arrives as a palette change; the primary-text colour is read again here.
    if (event->type() == QEvent::PaletteChange)
        applyColors();
    QWidget::changeEvent(event);
}

bool ContactSearchField::eventFilter(QObject *watched, QEvent *event)
{
    // The label's position and the outline both depend on the editor's focus, so either change
    // needs a repaint.
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void ContactSearchField::paintEvent(QPaintEvent *)
{
    const TessaroTheme &t = TessaroTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 1 px inset keeps the 2 px outline from being clipped at the widget's edges.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    p.fillPath(path, t.secondaryBackground());
    // The outline melts into the fill while idle and disappears while focused.
    const QColor outline = m_edit->hasFocus() ? QColor(Qt::transparent) : t.secondaryBackground();
    p.setPen(QPen(outline, 2));
    p.drawPath(path);
    TzIcon::named(QStringLiteral("search"), 20, t.secondaryText())
        .paint(p, QRectF(0, 0, kGlyphArea, kMinHeight), t.secondaryText());
    QFont labelFont = fieldFont();
    p.setPen(t.primaryText());
    // A floated label is drawn at 11 px in the strip from y 3 to 18; an idle one uses the full
    // font, centred in the top 50 px. Both are elided to the width left after the glyph.
    if (labelFloats()) {
        labelFont.setPixelSize(11);
        p.setFont(labelFont);
        const QRectF box(kGlyphArea, 3, width() - kGlyphArea - 8, kTopFloating - 3);
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(m_label, Qt::ElideRight, int(box.width())));
    } else {
        p.setFont(labelFont);
        const QRectF box(kGlyphArea, 0, width() - kGlyphArea - 8, kMinHeight);
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(m_label, Qt::ElideRight, int(box.width())));
    }
}
