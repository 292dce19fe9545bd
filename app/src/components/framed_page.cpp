/*
 * Wraps an EditPageFrame that fills the widget with no margins and forwards the title, heading
 * text, save button and validation to it; the heading icon is set once, at construction.
 */
#include "components/framed_page.h"

#include "components/edit_page_frame.h"

#include <QVBoxLayout>

FramedPage::FramedPage(const QString &headingIcon, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new EditPageFrame(this);
    layout->addWidget(m_frame);
    m_frame->setHeadingIcon(headingIcon);
}

QString FramedPage::title() const { return m_frame->title(); }
QString FramedPage::headingText() const { return m_frame->headingText(); }
TzButtonWidget *FramedPage::saveButton() const { return m_frame->mainButton(); }
bool FramedPage::validateForm() { return m_frame->validateForm(); }
