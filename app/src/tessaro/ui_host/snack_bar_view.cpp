#include "tessaro/ui_host/snack_bar_view.h"

#include "tessaro/ui_host/snack_bar_host.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimerEvent>

namespace {
// The toolkit's default look: a dark bar with light text.
const QColor kDefaultBackground(0xFF323232);
const QColor kDefaultText(0xFFF5F5F5);
constexpr int kMargin = 12;
} // namespace

TzSnackBarView::TzSnackBarView(QWidget *window)
    : QFrame(window), m_text(new QLabel(this)), m_spinner(new TzSpinner(this))
{
    setObjectName(QStringLiteral("snackBar"));
    m_text->setObjectName(QStringLiteral("snackBarText"));
    m_text->setWordWrap(true);
    m_spinner->setObjectName(QStringLiteral("snackBarSpinner"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(10);
    row->addWidget(m_spinner);
    row->addWidget(m_text, 1);
    setAutoFillBackground(true);
    window->installEventFilter(this);
    connect(&TzSnackBarHost::instance(), &TzSnackBarHost::currentChanged, this, &TzSnackBarView::sync);
    sync();
}

void TzSnackBarView::sync()
{
    const auto &bar = TzSnackBarHost::instance().current();
    if (!bar) {
        hide();
        return;
    }
    const QColor bg = bar->backgroundColor.isValid() ? bar->backgroundColor : kDefaultBackground;
    const QColor fg = bar->textColor.isValid() ? bar->textColor : kDefaultText;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, bg);
    pal.setColor(QPalette::WindowText, fg);
    setPalette(pal);
    m_text->setText(bar->text);
    m_spinner->setColor(fg);
    m_spinner->setVisible(bar->showSpinner);
    place();
    show();
    raise();
}

void TzSnackBarView::place()
{
    auto *w = parentWidget();
    if (!w)
        return;
    const int width = qMax(100, w->width() - 2 * kMargin);
    setFixedWidth(width);
    adjustSize();
    move(kMargin, w->height() - height() - kMargin);
}

bool TzSnackBarView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QFrame::eventFilter(watched, event);
}

TzSpinner::TzSpinner(QWidget *parent) : QWidget(parent) { setFixedSize(20, 20); }

void TzSpinner::setColor(const QColor &c)
{
    m_color = c;
    update();
}

void TzSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color.isValid() ? m_color : palette().color(QPalette::Highlight), 2.5);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawArc(rect().adjusted(3, 3, -3, -3), -m_angle * 16, 270 * 16);
}

void TzSpinner::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timerId)
        return;
    m_angle = (m_angle + 30) % 360;
    update();
}

void TzSpinner::showEvent(QShowEvent *)
{
    if (!m_timerId)
        m_timerId = startTimer(80);
}

void TzSpinner::hideEvent(QHideEvent *)
{
    if (m_timerId)
        killTimer(m_timerId);
    m_timerId = 0;
}
