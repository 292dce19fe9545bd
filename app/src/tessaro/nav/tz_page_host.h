#pragma once

#include <QPointer>
#include <QWidget>

// Holds one page of the router's stack: the route's page, or the splash image while
// start-up settles.
class TzPageHost : public QWidget
{
    Q_OBJECT
public:
    explicit TzPageHost(QWidget *parent = nullptr);

    const QString &contentKey() const { return m_key; }
    // Replaces what the host shows; the old content is deleted later, since it may be
    // the widget whose own slot started this navigation.
    void setContent(QWidget *content, const QString &key);
    QWidget *content() const { return m_content; }

private:
    QString m_key;
    QPointer<QWidget> m_content;
};

// The splash image, scaled to cover the whole page.
class TzSplashWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TzSplashWidget(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Registers the application's images (logos, splash) under ":/assets/images/".
void ensureImageResources();
