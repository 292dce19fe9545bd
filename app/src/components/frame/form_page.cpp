/*
 * Implements FormPage's members that are not templates: it lays out an EditPageFrame that fills
 * the page, forwards title, heading, button and validation calls to that frame, and counts the
 * opening reads that decide when loaded() fires.
 */
#include "components/frame/form_page.h"

#include "components/flow/screen_navigation.h"
#include "components/frame/edit_page_frame.h"

#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

FormPage::FormPage(const QString &headingIcon, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new EditPageFrame(this);
    layout->addWidget(m_frame);
    if (!headingIcon.isEmpty())
        m_frame->setHeadingIcon(headingIcon);
}

QString FormPage::title() const { return m_frame->title(); }
QString FormPage::headingText() const { return m_frame->headingText(); }
TzButtonWidget *FormPage::saveButton() const { return m_frame->mainButton(); }
bool FormPage::validateForm() { return m_frame->validateForm(); }

QCoro::Task<bool> FormPage::untilLoaded(QPointer<FormPage> page)
{
    if (!page)
        co_return false;
    if (page->isLoaded())
        co_return true;
    // The wait ends on loaded() or when the page is gone; its bool is returned as is, false when
    // the page went first.
    auto waiting = signalOrGone(page, &FormPage::loaded);
    co_return co_await std::move(waiting);
}

void FormPage::markLoaded()
{
    // Only a page with no read running that is not yet loaded emits, so a repeat call, or one
    // during a read, fires nothing.
    if (m_openingReads > 0 || m_loaded)
        return;
    m_loaded = true;
    Q_EMIT loaded();
}

void FormPage::setMainButtonAction(const QString &label, AsyncAction action)
{
    m_frame->setMainButton(label, std::move(action));
}

void FormPage::openingReadStarted()
{
    ++m_openingReads;
    // Starting a new round makes the page unloaded again.
    m_loaded = false;
}

void FormPage::openingReadEnded()
{
    // The count never drops below zero, even if a read ends more often than it started.
    if (m_openingReads > 0)
        --m_openingReads;
    if (m_openingReads > 0)
        return;
    m_loaded = true;
    Q_EMIT loaded();
}

void formpagedetail::tellWithoutPage(const std::function<void()> &tell) { withoutNavigation(tell); }
