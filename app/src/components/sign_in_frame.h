#pragma once

#include "tessaro/theme/text_style.h"
#include "tessaro/widgets/tz_button.h"
#include "tessaro/widgets/tz_text_field.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QLabel;
class QNetworkAccessManager;
class QScrollArea;
class QVBoxLayout;
class TessaroTheme;

// The look shared by the four sign-in screens (sign in, create account, reset
// request, new password): their fields, their full-width button, the title and
// the subtitle, and the frame with the logo band and the photograph. Their link
// lines are in link_line.h, the address check in email_pattern.h.

inline constexpr int kAuthFormWidth = 370;
inline const QColor kBrandRed = QColor::fromRgba(0xFFFB4137);

// "Plus Jakarta Sans" at a size and weight in a colour.
TextStyle jakarta(int size, int weight, const QColor &color);

// Filled with secondaryBackground, 2 px outline (secondaryBackground idle,
// secondaryText focused, primary in error), text and label Jakarta 14/500.
TzTextFieldStyle authFieldStyle(const TessaroTheme &theme);
// 370 x 44, brand red, elevation 3, radius 12, transparent 1 px outline, white
// Jakarta 16/500 label.
TzButtonOptions authButtonOptions();

// Title (Jakarta 36/600, primaryText) and subtitle (Jakarta 14/500, secondaryText).
void styleAuthTitle(QLabel *label, const TessaroTheme &theme);
void styleAuthSubtitle(QLabel *label, const TessaroTheme &theme);
// Both texts from the translation table, each in its style.
void setAuthHeading(QLabel *title, const QString &titleKey, QLabel *subtitle, const QString &subtitleKey,
                    const TessaroTheme &theme);

// 140 high across the form part, primaryBackground with rounded lower corners
// (16), the logo of the theme's brightness centred and unscaled (clipped to a
// radius of 8 where asked).
class LogoBand : public QWidget
{
    Q_OBJECT
public:
    explicit LogoBand(QWidget *parent = nullptr);
    void setClipRadius(qreal radius) { m_clipRadius = radius; update(); }
    // The asset the band shows for the current theme.
    QString logoAsset() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    qreal m_clipRadius = 0;
};

// The decorative photograph beside the form on wide windows: cover-fitted on a
// white box with rounded corners (16), 16 in from the edges. Loaded from the
// build's photograph address; without one (or while it loads) the box stays white.
class DecorativePhoto : public QWidget
{
    Q_OBJECT
public:
    explicit DecorativePhoto(QWidget *parent = nullptr);
    bool hasPicture() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void load(const QString &address);
    QPixmap m_picture;
    QPointer<QNetworkAccessManager> m_network;
};

// The page frame of the sign-in screens: the form part (logo band, then the
// screen's column centred with a margin of 32) and, on windows at least 767 wide,
// the photograph in the other half. A click on the background drops the focus.
class AuthPageFrame : public QWidget
{
    Q_OBJECT
public:
    explicit AuthPageFrame(QWidget *parent = nullptr);

    // The column the screen fills, 370 wide, aligned to its start edge.
    QVBoxLayout *column() const { return m_column; }
    LogoBand *logoBand() const { return m_band; }
    bool photoShown() const;
    void applyTheme();

protected:
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;
    void mousePressEvent(QMouseEvent *) override;

private:
    void updateResponsive();

    QScrollArea *m_scroll = nullptr;
    LogoBand *m_band = nullptr;
    QVBoxLayout *m_column = nullptr;
    DecorativePhoto *m_photo = nullptr;
};

// Makes field a password field whose eye flips *visibility (a flag of the page
// model, which outlives the field) and shows or hides the text accordingly.
void bindPasswordVisibility(TzTextField *field, bool *visibility);

// Draws the field's eye in colour.
void setEyeColor(TzTextField *field, const QColor &color);
