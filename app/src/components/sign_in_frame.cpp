/*
 * Provides the shared look of the sign-in screens: Plus Jakarta Sans text styles, field and button
 * options sized to kAuthFormWidth, title helpers and a password eye toggle. AuthPageFrame places a
 * scrolling form part beside a DecorativePhoto; the form part stacks a LogoBand above a
 * fixed-width column that callers fill. The photo is shown only on wide windows and is rechecked
 * on every resize and show. applyTheme paints the frame, the scroll viewport and the form part
 * with the theme's background.
 */
#include "components/sign_in_frame.h"

#include "tessaro/widgets/clear_focus.h"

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
#include <QVBoxLayout>

TextStyle jakarta(int size, int weight, const QColor &color)
{
    return TextStyles::make(QStringLiteral("Plus Jakarta Sans"), size, weight, color);
}

TzTextFieldStyle authFieldStyle(const TessaroTheme &theme)
{
    TzTextFieldStyle s;
    s.textStyle = jakarta(14, 500, theme.primaryText());
    s.labelStyle = jakarta(14, 500, theme.secondaryText());
    s.fillColor = theme.secondaryBackground();
    s.borderColor = theme.secondaryBackground();
    s.focusedBorderColor = theme.secondaryText();
    // Errors are drawn with the theme's primary colour as the border.
    s.errorBorderColor = theme.primary();
    s.borderWidth = 2;
    s.borderRadius = 12;
    s.width = kAuthFormWidth;
    return s;
}

TzButtonOptions authButtonOptions()
{
    TzButtonOptions o;
    o.textStyle = jakarta(16, 500, Qt::white);
    o.elevation = 3;
    o.width = kAuthFormWidth;
    o.height = 44;
    o.color = kBrandRed;
    o.borderRadius = 12;
    o.borderSide = BorderSide{Qt::transparent, 1};
    return o;
}

void styleAuthTitle(QLabel *label, const TessaroTheme &theme)
{
    jakarta(36, 600, theme.primaryText()).applyTo(label);
}

void styleAuthSubtitle(QLabel *label, const TessaroTheme &theme)
{
    jakarta(14, 500, theme.secondaryText()).applyTo(label);
}

// The caller owns visibility, and it must outlive the field because the eye button's handler keeps
// the raw pointer; a false value starts the field obscured.
void bindPasswordVisibility(TzTextField *field, bool *visibility)
{
    field->setPasswordToggle(true);
    field->setObscured(!*visibility);
    QPointer<TzTextField> f(field);
    field->eyeButton()->setOnPressed([f, visibility]() -> QCoro::Task<void> {
        // The guarded pointer makes a press after the field is gone do nothing.
        if (f) {
            *visibility = !*visibility;
            f->setObscured(!*visibility);
            f->update();
        }
        co_return;
    });
}

void setEyeColor(TzTextField *field, const QColor &color)
{
    // A field without an eye button is left unchanged.
    if (TessaroIconButton *eye = field->eyeButton()) {
        TzIcon icon = eye->tzIcon();
        icon.color = color;
        eye->setTzIcon(icon);
    }
}

// ---- LogoBand ------------------------------------------------------------------

LogoBand::LogoBand(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(140);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString LogoBand::logoAsset() const
{
    return TessaroTheme::of(this).isDark() ? QStringLiteral("assets/images/vorlune-logo-dark.png")
                                           : QStringLiteral("assets/images/vorlune-logo-light.png");
}

void LogoBand::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TessaroTheme &theme = TessaroTheme::of(this);
    // Rounded lower corners only: a rounded rectangle pulled up past the top edge.
    const qreal r = 16;
    QPainterPath band;
    band.addRoundedRect(QRectF(0, -r, width(), height() + r), r, r);
    p.fillPath(band, theme.primaryBackground());

    // Read from Qt resources; when the image is missing, only the band is painted.
    const QPixmap logo(QStringLiteral(":/") + logoAsset());
    if (logo.isNull())
        return;
    // Centred at its device-independent size, so a high-density pixmap keeps its logical size,
    // while the source rectangle covers all of its device pixels.
    const QSizeF size = logo.deviceIndependentSize();
    const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    // A positive m_clipRadius gives a rounded clip; otherwise the logo is clipped to the widget's
    // rectangle.
    if (m_clipRadius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(rect(), m_clipRadius, m_clipRadius);
        p.setClipPath(clip);
    } else {
        p.setClipRect(rect());
    }
    p.drawPixmap(target, logo, QRectF(QPointF(0, 0), logo.size()));
}

// ---- DecorativePhoto -------------------------------------------------------------

DecorativePhoto::DecorativePhoto(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    load(BuildSettings::get().photoUrl);
}

void DecorativePhoto::load(const QString &address)
{
    const QUrl url(address);
    // An empty or invalid address leaves the picture null, so only the white box is painted.
    if (address.isEmpty() || !url.isValid())
        return;
    if (url.isLocalFile() || url.scheme() == u"qrc") {
        // Local and qrc pictures load at once; for qrc the URL path goes after a colon, so
        // qrc:/img/a.png becomes :/img/a.png.
        m_picture = QPixmap(url.isLocalFile() ? url.toLocalFile() : QStringLiteral(":") + url.path());
        return;
    }
    // Any other address is fetched over the network; the reply is freed when it finishes, and the
    // picture is replaced only when it arrived without error and decodes.
    m_network = new QNetworkAccessManager(this);
    QNetworkReply *reply = m_network->get(QNetworkRequest(url));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        QPixmap picture;
        if (reply->error() == QNetworkReply::NoError && picture.loadFromData(reply->readAll())) {
            m_picture = picture;
            update();
        }
    });
}

void DecorativePhoto::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = QRectF(rect()).adjusted(16, 16, -16, -16);
    QPainterPath path;
    path.addRoundedRect(box, 16, 16);
    p.fillPath(path, Qt::white);
    if (m_picture.isNull())
        return;
    p.setClipPath(path);
    // Cover: scale to fill the box, cut what sticks out, keep the centre.
    const QSizeF src = m_picture.size();
    // Example: a 400x300 box and an 800x400 picture give scale max(0.5, 0.75) = 0.75, so a part of
    // about 533x400 is shown, cut from about x 133, y 0.
    const qreal scale = qMax(box.width() / src.width(), box.height() / src.height());
    const QSizeF shown(box.width() / scale, box.height() / scale);
    const QRectF source(QPointF((src.width() - shown.width()) / 2, (src.height() - shown.height()) / 2), shown);
    p.drawPixmap(box, m_picture, source);
}

// ---- AuthPageFrame ---------------------------------------------------------------

AuthPageFrame::AuthPageFrame(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *formPart = new QWidget(m_scroll);
    formPart->setObjectName(QStringLiteral("authFormPart"));
    auto *formLayout = new QVBoxLayout(formPart);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(0);
    m_band = new LogoBand(formPart);
    formLayout->addWidget(m_band);

    auto *columnHolder = new QWidget(formPart);
    columnHolder->setObjectName(QStringLiteral("authColumn"));
    // The column is the form width plus its 32-pixel left and right margins.
    columnHolder->setFixedWidth(kAuthFormWidth + 64);
    m_column = new QVBoxLayout(columnHolder);
    m_column->setContentsMargins(32, 32, 32, 32);
    m_column->setSpacing(0);
    m_column->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    formLayout->addWidget(columnHolder, 0, Qt::AlignHCenter | Qt::AlignTop);
    formLayout->addStretch(1);
    m_scroll->setWidget(formPart);
    row->addWidget(m_scroll, 1);

    m_photo = new DecorativePhoto(this);
    m_photo->setObjectName(QStringLiteral("decorativePhoto"));
    row->addWidget(m_photo, 1);
    applyTheme();
    updateResponsive();
}

// isHidden reflects the photo's own flag, so the answer holds even before the frame itself is
// shown.
bool AuthPageFrame::photoShown() const { return !m_photo->isHidden(); }

void AuthPageFrame::applyTheme()
{
    const TessaroTheme &theme = TessaroTheme::of(this);
    // All three layers get the background, so no area in a default colour shows through the scroll
    // area.
    for (QWidget *w : {static_cast<QWidget *>(this), m_scroll->viewport(), m_scroll->widget()}) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, theme.primaryBackground());
        w->setPalette(pal);
        w->setAutoFillBackground(true);
    }
    update();
}

void AuthPageFrame::updateResponsive()
{
    // The photograph only on windows at least 767 wide (not phone, not tablet).
    const int windowWidth = window() == this ? width() : window()->width();
    m_photo->setVisible(responsiveVisibility(windowWidth, false, false));
}

void AuthPageFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateResponsive();
}

void AuthPageFrame::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateResponsive();
}

void AuthPageFrame::mousePressEvent(QMouseEvent *event)
{
    clearFocusOf(this);
    QWidget::mousePressEvent(event);
}

void setAuthHeading(QLabel *title, const QString &titleKey, QLabel *subtitle, const QString &subtitleKey,
                    const TessaroTheme &theme)
{
    // The keys are translated here, while the styles come from the theme passed in.
    title->setText(tzText(titleKey));
    styleAuthTitle(title, theme);
    subtitle->setText(tzText(subtitleKey));
    styleAuthSubtitle(subtitle, theme);
}
