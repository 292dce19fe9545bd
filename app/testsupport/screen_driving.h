#pragma once

// Driving one screen on its own, without the router: show it in a window of its
// own, wait for the reads it starts when it opens, press its buttons. Header only.
//
//   auto page = showScreen<TagEditPageWidget>();     // waits for page->isLoaded()
//   page->nameField()->setText(QStringLiteral("x"));
//   QVERIFY(pressAndWait(page->saveButton()));       // the action has ended

#include "test_support.h"
#include "tessaro/widgets/tz_button.h"

#include <QTest>

#include <memory>

namespace testsupport {

// The screen, shown at size. With settled, once its isLoaded() holds (null when
// that did not happen in time); without, at once, before any of its reads ran.
template <typename Page>
std::unique_ptr<Page> showScreen(bool settled = true, QSize size = {1000, 800})
{
    auto page = std::make_unique<Page>();
    page->resize(size);
    page->show();
    if (settled && !waitUntil([&page] { return page->isLoaded(); }))
        return nullptr;
    return page;
}

// pressAndWait (test_support.h) clicks a kit button and waits until the action
// it started has ended.

}  // namespace testsupport
