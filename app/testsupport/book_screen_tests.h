#pragma once

// What the tests of the book screens (add, edit with its Sharing tab, share
// permissions) and of their flows share:
//
//   void initTestCase() { startBookTests(); }        // widget tests: cases skip alone
//   void initTestCase() { if (!startBookTests()) QSKIP("..."); }   // flow tests
//   void init() { freshBookCase(m_pushed); m_owner = signUp(uniqueDomain()); }
//   QVERIFY(pressSave(page.get()));
//   QCOMPARE(lastSnackText(), QStringLiteral("Book has been saved"));

#include "app_state.h"
#include "backend/supabase/supa_tessaro.h"
#include "screen_pushes.h"
#include "test_support.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/ui_host/snack_bar_host.h"
#include "tessaro/widgets/tz_button.h"

#include <QJsonObject>

#include <qcoro/qcorotask.h>

namespace testsupport {

// Connects the backend client and shows the screens in English; false when no
// backend is running.
inline bool startBookTests()
{
    const bool up = startBackend();
    TzLanguage::instance().setLanguage(QStringLiteral("en"));
    return up;
}

// Each case starts with no snack bar, no recorded push and the edit screen
// opening on its Details tab.
inline void freshBookCase(ScreenPushes &pushed)
{
    clearSnackBars();
    pushed.clear();
    TzAppState::instance().bookEditOpensOnSharing = false;
}

// The text of the last snack bar shown, "" when none was.
inline QString lastSnackText()
{
    const auto &history = TzSnackBarHost::instance().history();
    return history.isEmpty() ? QString() : history.last().text;
}

// Whether the password opens the book for the signed-in account.
inline bool verifyBookPassword(qint64 bookId, const QString &password)
{
    auto answer = QCoro::waitFor(SupaTessaro::client().rpc(
        QStringLiteral("verify_book_password"),
        QJsonObject{{QStringLiteral("book_id"), bookId}, {QStringLiteral("password"), password}}));
    return answer && answer->toBool(false);
}

// Presses the screen's Save and waits until the Save has ended.
template <typename Page>
bool pressSave(Page *page)
{
    SignalWaiter ended(page, &Page::saveEnded);
    page->frame()->mainButton()->click();
    return ended.wait();
}

}  // namespace testsupport
