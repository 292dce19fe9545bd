/*
 * Builds the shared pieces of the sign-in screens: heading and password-eye helpers, the logo
 * band, the decorative picture and the frame that holds them. AuthPageFrame puts a scroll area on
 * the left, holding the LogoBand and a fixed-width column, and a DecorativePhoto on the right,
 * both with equal stretch. Resizes of the scroll viewport reach fitColumn through the event
 * filter, which narrows the column and passes the width to each widget in it; resizes and shows of
 * the frame decide again whether the photo is visible. DecorativePhoto picks its picture once at
 * construction and otherwise falls back to a vector drawing, whose rendering it caches per asset,
 * size and pixel ratio.
 */
#include "components/frame/sign_in_frame.h"

#include "tessaro/widgets/clear_focus.h"

#include "components/frame/link_line.h"
#include "backend/build_settings.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/utils/utils.h"
#include "tessaro/widgets/tessaro_icon_button.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Used as the column's margin on all four sides and counted twice in the holder's fixed width.
constexpr int kColumnMargin = 32;
// Below this the column stops narrowing (the window is then far below any phone).
constexpr int kMinColumnWidth = 160;
} // namespace

void styleAuthTitle(QLabel *label, const TessaroTheme &theme)
{
    jakarta(36, 600, theme.primaryText()).applyTo(label);
}

void styleAuthSubtitle(QLabel *label, const TessaroTheme &theme)
{
    jakarta(14, 500, theme.secondaryText()).applyTo(label);
}

// The eye's handler guards the field with a QPointer, so a press after the field is deleted does
// nothing, but it writes through the raw visibility pointer, so the flag must stay alive as long
// as the eye can be pressed.
void bindPasswordVisibility(TzTextField *field, bool *visibility)
{
    field->setPasswordToggle(true);
    field->setObscured(!*visibility);
    QPointer<TzTextField> f(field);
    field->eyeButton()->setOnPressed([f, visibility]() -> QCoro::Task<void> {
        if (f) {
            *visibility = !*visibility;
            f->setObscured(!*visibility);
            f->update();
        }
        co_return;
    });
}

// Copies the eye's icon, changes only its colour and sets it back; a field without an eye button
// is left as it is.
void setEyeColor(TzTextField *field, const QColor &color)
{
    if (TessaroIconButton *eye = field->eyeButton()) {
        TzIcon icon = eye->tzIcon();
        icon.color = color;
        eye->setTzIcon(icon);
    }
}

// ---- LogoBand ------------------------------------------------------------------

LogoBand::LogoBand(QWidget *parent) : QWidget(parent)
{
    // Fixed at 140 high but expanding sideways, so the band spans the whole form part.
    setFixedHeight(140);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString LogoBand::logoAsset() const
{
    // The path is relative; logoRect and paintEvent prefix ":/" to read it from the resources.
    return TessaroTheme::of(this).isDark() ? QStringLiteral("assets/images/vorlune-logo-dark.png")
                                           : QStringLiteral("assets/images/vorlune-logo-light.png");
}

QRectF LogoBand::logoRect() const
{
    // The pixmap is loaded on every call; a missing resource gives an empty rect. Only width is
    // limited: a 300x90 logo in a 200-wide band is scaled by 200/300 to 200x60 and centred. A logo
    // taller than 140 is not scaled down, and the clip in paintEvent cuts it.
    const QPixmap logo(QStringLiteral(":/") + logoAsset());
    if (logo.isNull())
        return {};
    QSizeF size = logo.deviceIndependentSize();
    if (size.width() > width())
        size *= width() / size.width();
    return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void LogoBand::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TessaroTheme &theme = TessaroTheme::of(this);
    // Rounded lower corners only: a rounded rectangle pulled up past the top edge.
    const qreal r = 16;
    QPainterPath band;
    // The rectangle starts r above the widget and is r taller, so its rounded top corners lie
    // outside the widget and only the lower corners show as round.
    band.addRoundedRect(QRectF(0, -r, width(), height() + r), r, r);
    p.fillPath(band, theme.primaryBackground());

    const QPixmap logo(QStringLiteral(":/") + logoAsset());
    if (logo.isNull())
        return;
    // The clip is set after the band is filled, so it trims only the logo: to the band's
    // rectangle, rounded by m_clipRadius when that is positive.
    if (m_clipRadius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(rect(), m_clipRadius, m_clipRadius);
        p.setClipPath(clip);
    } else {
        p.setClipRect(rect());
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The source rect is in pixels and the target in device-independent units, so a high-DPI logo
    // is drawn at its logical size.
    p.drawPixmap(logoRect(), logo, QRectF(QPointF(0, 0), logo.size()));
}

// ---- DecorativePhoto -------------------------------------------------------------

namespace {

// Scale to fill the box, cut what sticks out, keep the centre.
QRectF coverRect(const QSizeF &source, const QRectF &box)
{
    // The larger ratio makes the picture cover both sides of the box. Source 400x200 into a
    // 100x100 box: scale = max(0.25, 0.5) = 0.5, shown 200x100, centred so 50 sticks out left and
    // right for the clip to cut.
    const qreal scale = qMax(box.width() / source.width(), box.height() / source.height());
    const QSizeF shown = source * scale;
    return QRectF(box.center() - QPointF(shown.width() / 2, shown.height() / 2), shown);
}

} // namespace

DecorativePhoto::DecorativePhoto(const QString &address, QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Single-shot, so each start during a resize restarts it: it fires only 150 ms after the last
    // stretched paint, and the flag it sets makes the next paint render afresh.
    m_artSettle = new QTimer(this);
    m_artSettle->setSingleShot(true);
    m_artSettle->setInterval(150);
    connect(m_artSettle, &QTimer::timeout, this, [this] {
        m_renderArtNow = true;
        update();
    });
    // m_content stays Art unless load starts a network fetch or shows a picture.
    load(address);
}

QString DecorativePhoto::artAsset() const
{
    return TessaroTheme::of(this).isDark() ? QStringLiteral(":/assets/images/sign-in-art-dark.svg")
                                           : QStringLiteral(":/assets/images/sign-in-art-light.svg");
}

void DecorativePhoto::load(const QString &address)
{
    const QUrl url(address);
    // No address, or one that cannot be read: the drawing.
    if (address.isEmpty() || !url.isValid())
        return;
    // Local files and qrc addresses load synchronously; a qrc path gets ":" prefixed to form the
    // resource path. Both paths end in showPhotograph, which shows the drawing when the pixmap is
    // null.
    if (url.isLocalFile() || url.scheme() == u"qrc") {
        showPhotograph(QPixmap(url.isLocalFile() ? url.toLocalFile() : QStringLiteral(":") + url.path()));
        return;
    }
    m_content = Content::Loading;
    // Any other scheme is fetched, and the content is Loading until the reply ends. The handler is
    // connected with this widget as context, so it does not run after the widget is destroyed.
    m_network = new QNetworkAccessManager(this);
    QNetworkReply *reply = m_network->get(QNetworkRequest(url));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // deleteLater rather than delete, since this runs inside the reply's own signal; reading
        // it afterwards is still valid until control returns to the event loop.
        reply->deleteLater();
        QPixmap picture;
        if (reply->error() == QNetworkReply::NoError)
            picture.loadFromData(reply->readAll());
        // A network error or data that is not an image leaves the pixmap null, which falls back to
        // the drawing.
        showPhotograph(picture);
    });
}

void DecorativePhoto::showPhotograph(const QPixmap &picture)
{
    m_picture = picture;
    m_content = picture.isNull() ? Content::Art : Content::Photograph;
    update();
}

void DecorativePhoto::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The box is inset 16 on each side, so a widget 32 or less in either direction gives an empty
    // box and nothing is drawn.
    const QRectF box = QRectF(rect()).adjusted(16, 16, -16, -16);
    if (box.isEmpty())
        return;
    QPainterPath path;
    path.addRoundedRect(box, 16, 16);
    // The white fill is all that Loading shows, and it is the backdrop for any transparent parts
    // of a photograph.
    p.fillPath(path, Qt::white);
    p.setClipPath(path);
    if (m_content == Content::Photograph)
        p.drawPixmap(coverRect(m_picture.size(), box), m_picture, QRectF(m_picture.rect()));
    else if (m_content == Content::Art)
        paintArt(p, box);
}

// There are three cases. If the cache matches the asset, size and ratio, it is drawn as is. If the
// asset and ratio match but the size differs and no fresh render is due, the old rendering is
// stretched and the settle timer restarts. Otherwise (first paint, theme or ratio change, or the
// timer fired) the drawing is rendered again. For example, during a resize from 400x300 to 420x300
// each paint stretches; 150 ms after the last one, the next paint renders at 420x300.
void DecorativePhoto::paintArt(QPainter &p, const QRectF &box)
{
    const QString asset = artAsset();
    const QSize size = box.size().toSize();
    const qreal ratio = devicePixelRatioF();
    if (asset == m_artAsset && size == m_artSize && ratio == m_artRatio) {
        // Clearing the flag here drops a settle request left over when the size came back to the
        // cached one.
        m_renderArtNow = false;
        p.drawPixmap(box.topLeft(), m_art);
        return;
    }
    // Rendering takes tens of milliseconds on a large box: while a window is being
    // resized, the last rendering of the same drawing is stretched to cover the box,
    // and the drawing is rendered afresh when the size has settled.
    if (!m_renderArtNow && !m_art.isNull() && asset == m_artAsset && ratio == m_artRatio) {
        p.drawPixmap(coverRect(m_art.deviceIndependentSize(), box), m_art, QRectF(m_art.rect()));
        m_artSettle->start();
        return;
    }
    m_renderArtNow = false;
    m_artSettle->stop();
    m_artAsset = asset;
    m_artSize = size;
    m_artRatio = ratio;
    // The pixmap has size*ratio physical pixels with that ratio set, so drawn at the box's corner
    // it covers exactly the box in logical units. The white fill means an invalid SVG leaves a
    // white box.
    QPixmap art(size * ratio);
    art.setDevicePixelRatio(ratio);
    art.fill(Qt::white);
    QSvgRenderer renderer(asset);
    if (renderer.isValid()) {
        QPainter ap(&art);
        ap.setRenderHint(QPainter::Antialiasing);
        // The SVG's view box is cover-fitted into the pixmap, so the drawing keeps its proportions
        // and its edges are cut.
        renderer.render(&ap, coverRect(renderer.viewBoxF().size(), QRectF(QPointF(0, 0), QSizeF(size))));
    }
    m_art = art;
    p.drawPixmap(box.topLeft(), m_art);
}

// ---- AuthPageFrame ---------------------------------------------------------------

AuthPageFrame::AuthPageFrame(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // With no horizontal scrollbar, the column narrows through fitColumn instead of scrolling
    // sideways; only vertical scrolling remains.
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport's width, which excludes a vertical scrollbar, is what fitColumn fits the column
    // to.
    m_scroll->viewport()->installEventFilter(this);
    auto *formPart = new QWidget(m_scroll);
    formPart->setObjectName(QStringLiteral("authFormPart"));
    auto *formLayout = new QVBoxLayout(formPart);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(0);
    m_band = new LogoBand(formPart);
    formLayout->addWidget(m_band);

    m_columnHolder = new QWidget(formPart);
    m_columnHolder->setObjectName(QStringLiteral("authColumn"));
    // The starting width before any resize: the full form width plus both margins.
    m_columnHolder->setFixedWidth(kAuthFormWidth + 2 * kColumnMargin);
    m_column = new QVBoxLayout(m_columnHolder);
    m_column->setContentsMargins(kColumnMargin, kColumnMargin, kColumnMargin, kColumnMargin);
    m_column->setSpacing(0);
    m_column->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    formLayout->addWidget(m_columnHolder, 0, Qt::AlignHCenter | Qt::AlignTop);
    // The stretch keeps the band and the column at the top when the form part is taller than they
    // are.
    formLayout->addStretch(1);
    m_scroll->setWidget(formPart);
    row->addWidget(m_scroll, 1);

    // Both halves have stretch 1, so a shown photo takes half of the row.
    m_photo = new DecorativePhoto(BuildSettings::get().photoUrl, this);
    m_photo->setObjectName(QStringLiteral("decorativePhoto"));
    row->addWidget(m_photo, 1);
    // applyTheme reads m_scroll->widget(), so it must run after setWidget.
    applyTheme();
    updateResponsive();
}

bool AuthPageFrame::photoShown() const { return !m_photo->isHidden(); }

void AuthPageFrame::applyTheme()
{
    const TessaroTheme &theme = TessaroTheme::of(this);
    // The frame, the scroll viewport and the form part all fill with primaryBackground, so no
    // default window colour shows around the column. The photo is only repainted, because it reads
    // the theme at paint time.
    for (QWidget *w : {static_cast<QWidget *>(this), m_scroll->viewport(), m_scroll->widget()}) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, theme.primaryBackground());
        w->setPalette(pal);
        w->setAutoFillBackground(true);
    }
    update();
    m_photo->update();
}

void AuthPageFrame::updateResponsive()
{
    // The photograph only on windows at least 767 wide (not phone, not tablet).
    const int windowWidth = window() == this ? width() : window()->width();
    m_photo->setVisible(responsiveVisibility(windowWidth, false, false));
}

void AuthPageFrame::fitColumn()
{
    // The column keeps its margins and gives up width: fields, button, texts and
    // link lines all take the narrower width.
    const int available = m_scroll->viewport()->width() - 2 * kColumnMargin;
    const int width = qBound(kMinColumnWidth, available, kAuthFormWidth);
    m_columnWidth = width;
    m_columnHolder->setFixedWidth(width + 2 * kColumnMargin);
    // Items without a widget (stretches, spacers) give null and are skipped. Known widget kinds
    // get their own width setting, and any other widget only gets a maximum width.
    for (int i = 0; i < m_column->count(); ++i) {
        QWidget *w = m_column->itemAt(i)->widget();
        if (auto *field = qobject_cast<TzTextField *>(w)) {
            field->setWidthLimit(width);
        } else if (auto *button = qobject_cast<TzButtonWidget *>(w)) {
            button->setWidthLimit(width);
        } else if (auto *line = qobject_cast<LinkLine *>(w)) {
            line->setFitWidth(width);
        } else if (auto *label = qobject_cast<QLabel *>(w)) {
            label->setWordWrap(true);
            label->setMaximumWidth(width);
            // The column is laid out by size hints: a text of several lines asks
            // for their height at the width it gets.
            label->setMinimumHeight(label->heightForWidth(qMin(width, label->maximumWidth())));
        } else if (w) {
            w->setMaximumWidth(width);
        }
    }
}

bool AuthPageFrame::eventFilter(QObject *watched, QEvent *event)
{
    // This runs on every viewport resize, including the one caused by the vertical scrollbar
    // appearing or going.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        fitColumn();
    return QWidget::eventFilter(watched, event);
}

void AuthPageFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateResponsive();
}

void AuthPageFrame::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Layout is redone on every show, because the window may have changed while the frame was
    // hidden. Focus is given only on the first show.
    updateResponsive();
    fitColumn();
    if (m_focusGiven)
        return;
    m_focusGiven = true;
    // The screen opens ready for typing: its first field has the focus, after
    // the first frame, once the window can hold one.
    QPointer<QWidget> first;
    // The first TzTextField in column order; with none, no focus is set. The QPointer skips a
    // field deleted before the timer fires, and the timer's context drops the call if the frame is
    // gone.
    for (int i = 0; i < m_column->count() && !first; ++i)
        first = qobject_cast<TzTextField *>(m_column->itemAt(i)->widget());
    QTimer::singleShot(0, this, [first] {
        if (first)
            first->setFocus(Qt::OtherFocusReason);
    });
}

void AuthPageFrame::mousePressEvent(QMouseEvent *event)
{
    // Only presses that reach the frame itself, outside any child that takes them, clear the
    // focus, and this happens before the default handling.
    clearFocusOf(this);
    QWidget::mousePressEvent(event);
}

void setAuthHeading(QLabel *title, const QString &titleKey, QLabel *subtitle, const QString &subtitleKey,
                    const TessaroTheme &theme)
{
    // Each text is looked up with tzText and then styled.
    title->setText(tzText(titleKey));
    styleAuthTitle(title, theme);
    subtitle->setText(tzText(subtitleKey));
    styleAuthSubtitle(subtitle, theme);
}
