#pragma once

#include "components/frame/form_tokens.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QLabel;
class QNetworkAccessManager;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class TessaroTheme;

// The look shared by the four sign-in screens (sign in, create account, reset
// request, new password): their fields, their full-width button, the title and
// the subtitle, and the frame with the logo band and the photograph. Their link
// lines are in link_line.h, the address check in email_pattern.h, the fields'
// and the button's looks in form_tokens.h.

// Title (Jakarta 36/600, primaryText) and subtitle (Jakarta 14/500, secondaryText).
void styleAuthTitle(QLabel *label, const TessaroTheme &theme);
void styleAuthSubtitle(QLabel *label, const TessaroTheme &theme);
// Both texts from the translation table, each in its style.
void setAuthHeading(QLabel *title, const QString &titleKey, QLabel *subtitle, const QString &subtitleKey,
                    const TessaroTheme &theme);

// 140 high across the form part, primaryBackground with rounded lower corners
// (16), the logo of the theme's brightness centred and unscaled (clipped to a
// radius of 8 where asked). A band narrower than the logo shows it scaled down to
// the band's width, keeping its proportions.
class LogoBand : public QWidget
{
    Q_OBJECT
public:
    explicit LogoBand(QWidget *parent = nullptr);
    void setClipRadius(qreal radius) { m_clipRadius = radius; update(); }
    // The asset the band shows for the current theme.
    QString logoAsset() const;
    // Where the logo is drawn, in the band's coordinates.
    QRectF logoRect() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    qreal m_clipRadius = 0;
};

// The decorative picture beside the form on wide windows: cover-fitted on a white
// box with rounded corners (16), 16 in from the edges. It shows the photograph at
// the build's address; without an address, or when the photograph cannot be
// loaded, the picture drawn for these screens (a light and a dark version, vector
// drawings rendered at the box's size). While a photograph loads, the box is white.
class DecorativePhoto : public QWidget
{
    Q_OBJECT
public:
    enum class Content { Loading, Art, Photograph };

    explicit DecorativePhoto(const QString &address, QWidget *parent = nullptr);
    Content content() const { return m_content; }
    // The photograph as loaded (null unless content() is Photograph).
    QPixmap photograph() const { return m_picture; }
    // The drawing shown for the current theme, and the size of the box it was last
    // rendered for.
    QString artAsset() const;
    QSize artSize() const { return m_artSize; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void load(const QString &address);
    void showPhotograph(const QPixmap &picture);
    void paintArt(QPainter &p, const QRectF &box);

    Content m_content = Content::Art;
    QPixmap m_picture;
    // The drawing as last rendered, and for which asset, size and pixel ratio.
    QPixmap m_art;
    QString m_artAsset;
    QSize m_artSize;
    qreal m_artRatio = 0;
    // While the size changes, the last rendering is stretched; this renders the
    // drawing at the new size once the size has stayed put for a moment.
    QTimer *m_artSettle = nullptr;
    bool m_renderArtNow = false;
    QPointer<QNetworkAccessManager> m_network;
};

// The page frame of the sign-in screens: the form part (logo band, then the
// screen's column centred with a margin of 32) and, on windows at least 767 wide,
// the photograph in the other half. A form part narrower than the column with its
// margins narrows the column and everything in it to fit. The first field of the
// column has the focus when the screen opens; a click on the background drops
// the focus.
class AuthPageFrame : public QWidget
{
    Q_OBJECT
public:
    explicit AuthPageFrame(QWidget *parent = nullptr);

    // The column the screen fills, 370 wide (less in a narrow form part), aligned
    // to its start edge.
    QVBoxLayout *column() const { return m_column; }
    // The width of the column's content: 370, or what a narrow form part leaves.
    int columnWidth() const { return m_columnWidth; }
    LogoBand *logoBand() const { return m_band; }
    DecorativePhoto *photo() const { return m_photo; }
    bool photoShown() const;
    void applyTheme();

protected:
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateResponsive();
    void fitColumn();

    QScrollArea *m_scroll = nullptr;
    LogoBand *m_band = nullptr;
    QWidget *m_columnHolder = nullptr;
    QVBoxLayout *m_column = nullptr;
    int m_columnWidth = kAuthFormWidth;
    DecorativePhoto *m_photo = nullptr;
    bool m_focusGiven = false;
};

// Makes field a password field whose eye flips *visibility (a flag of the page
// model, which outlives the field) and shows or hides the text accordingly.
void bindPasswordVisibility(TzTextField *field, bool *visibility);

// Draws the field's eye in colour.
void setEyeColor(TzTextField *field, const QColor &color);
