/*
 * Implements the page host, which swaps one content widget in a zero-margin layout, and the splash
 * widget, which paints an image scaled to cover it and centred.
 */
#include "tessaro/nav/tz_page_host.h"

#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

TzPageHost::TzPageHost(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void TzPageHost::setContent(QWidget *content, const QString &key)
{
    if (m_content) {
        m_content->hide();
        // Hidden and taken out of the layout at once, so it no longer shows or takes space before
        // its deferred deletion.
        layout()->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_key = key;
    m_content = content;
    // A null content is accepted: the host then shows nothing and content() returns nullptr.
    if (content) {
        content->setParent(this);
        layout()->addWidget(content);
        content->show();
    }
}

// The images live in a static library: their resource must be registered by hand.
static void initImageResources() { Q_INIT_RESOURCE(images); }

void ensureImageResources()
{
    // The static initializer runs the registration once, however many splash widgets are built.
    static const bool done = (initImageResources(), true);
    Q_UNUSED(done);
}

TzSplashWidget::TzSplashWidget(QWidget *parent) : QWidget(parent)
{
    ensureImageResources();
    setObjectName(QStringLiteral("splash"));
    setAttribute(Qt::WA_TranslucentBackground);
}

void TzSplashWidget::paintEvent(QPaintEvent *)
{
    // Loaded on the first paint; if the resource is absent the pixmap is null and nothing is
    // drawn.
    static const QPixmap image(QStringLiteral(":/assets/images/splash.png"));
    if (image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize scaled = image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
    // Centring a cover-scaled image crops it evenly, e.g. 800×600 in a 400×400 widget scales to
    // 533×400 at x = -66.
    const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
    p.drawPixmap(target, image);
}
