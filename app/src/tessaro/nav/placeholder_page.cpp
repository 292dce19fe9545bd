/*
 * Builds a page of a back arrow and an enlarged title over empty space; the arrow calls safePop,
 * which leaves by the router's stack or falls back to "/".
 */
#include "tessaro/nav/placeholder_page.h"

#include "tessaro/nav/nav.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

TzPlaceholderPage::TzPlaceholderPage(const QString &title, QWidget *parent)
    : QWidget(parent), m_title(new QLabel(title, this))
{
    auto *back = new QToolButton(this);
    back->setObjectName(QStringLiteral("backButton"));
    back->setArrowType(Qt::LeftArrow);
    back->setAutoRaise(true);
    // The lambda drops the clicked flag that safePop would not take.
    connect(back, &QToolButton::clicked, this, [] { safePop(); });

    m_title->setObjectName(QStringLiteral("pageTitle"));
    QFont f = m_title->font();
    // The title gets 1.4 times the default point size, e.g. 10 pt becomes 14 pt.
    f.setPointSizeF(f.pointSizeF() * 1.4);
    m_title->setFont(f);

    auto *bar = new QHBoxLayout();
    bar->addWidget(back);
    bar->addWidget(m_title, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addStretch(1);
}

QString TzPlaceholderPage::title() const { return m_title->text(); }
