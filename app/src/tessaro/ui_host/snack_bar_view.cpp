#include "tessaro/ui_host/snack_bar_view.h"

#include "tessaro/ui_host/snack_bar_host.h"
#include "tessaro/widgets/tz_spinner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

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
    // Snack bars carry texts of the backend and of other accounts: never markup.
    m_text->setTextFormat(Qt::PlainText);
    m_spinner->setObjectName(QStringLiteral("snackBarSpinner"));
    m_spinner->setFixedSize(20, 20);
    m_spinner->setStrokeWidth(2.5);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(10);
    row->addWidget(m_spinner);
    row->addWidget(m_text, 1);
    setAutoFillBackground(true);
    // A snack bar only tells: it has nothing to press, and a click on it is
    // meant for what lies under it (the Save button it covers, say).
    setAttribute(Qt::WA_TransparentForMouseEvents);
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
