#pragma once

// What the add-contact and edit-contact screens' tests share. Header only;
// included by *_test.cpp files alone.

#include "components/forms/contact/contact_form_model.h"
#include "components/forms/contact/contact_form_view.h"
#include "components/frame/edit_page_frame.h"
#include "tessaro/widgets/tessaro_choice_chips.h"
#include "tessaro/widgets/tz_button.h"
#include "tessaro/widgets/tz_tabs.h"
#include "test_support.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

namespace contact_form_test {

// A small real PNG picture.
inline QByteArray pngBytes(Qt::GlobalColor colour = Qt::blue)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Presses the screen's Save button and waits until Save has ended; how it ended.
template <typename Page>
auto pressSave(Page *page)
{
    testsupport::SignalWaiter ended(page, &Page::saveEnded);
    QTest::mouseClick(page->frame()->mainButton(), Qt::LeftButton);
    if (!ended.wait())
        qFatal("Save did not end");
    return *page->lastSaveEnd();
}

// Shows the Tags tab and clicks the chips of these names, in this order; false
// when a name has no chip.
template <typename Page>
bool clickChips(Page *page, const QStringList &names)
{
    page->frame()->tabs()->setCurrentIndex(2);
    QCoreApplication::processEvents();
    TessaroChoiceChips *chips = page->form()->chips();
    if (!chips)
        return false;
    for (const QString &name : names) {
        const int i = int(page->model()->tagNames.indexOf(name));
        if (i < 0)
            return false;
        QTest::mouseClick(chips->chip(i), Qt::LeftButton);
    }
    return true;
}

}  // namespace contact_form_test
