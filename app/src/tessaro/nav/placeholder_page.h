#pragma once

#include <QWidget>

class QLabel;

// A titled page with a back arrow, shown on a route whose screen is not built yet.
class TzPlaceholderPage : public QWidget
{
    Q_OBJECT
public:
    TzPlaceholderPage(const QString &title, QWidget *parent = nullptr);

    QString title() const;

private:
    QLabel *m_title;
};
