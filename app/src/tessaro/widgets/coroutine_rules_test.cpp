#include "tessaro/widgets/async_action.h"

#include <QTest>
#include <QTimer>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <functional>

// The compiler's side of the coroutine rules in async_action.h: what may stand
// where in a co_await expression with this compiler and QCoro, each checked with
// tasks that suspend and with tasks that end at once.
namespace {

using namespace std::chrono_literals;

int g_live = 0;

// Counts its living copies, so that a copy destroyed twice (or never) shows.
struct Counted
{
    int value = 7;
    Counted() { ++g_live; }
    Counted(const Counted &other) : value(other.value) { ++g_live; }
    ~Counted() { --g_live; }
};

QCoro::Task<void> pause(bool suspend)
{
    if (suspend) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(1ms);
        co_await timer;
    }
}

QCoro::Task<bool> answer(bool suspend, bool value)
{
    auto waiting = pause(suspend);
    co_await std::move(waiting);
    co_return value;
}

QCoro::Task<int> call(bool suspend, std::function<int()> fn)
{
    auto waiting = pause(suspend);
    co_await std::move(waiting);
    co_return fn();
}

// Runs a coroutine to its end on the event loop.
template <typename Fn>
bool runToEnd(Fn fn)
{
    QObject owner;
    bool done = false;
    launchFlow<bool>(&owner, fn(), [&done](bool) { done = true; });
    return QTest::qWaitFor([&done] { return done; }, 5000);
}

}  // namespace

class CoroutineRulesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void awaitInConditionsAndSwitches_data()
    {
        QTest::addColumn<bool>("suspend");
        QTest::newRow("tasks that suspend") << true;
        QTest::newRow("tasks that end at once") << false;
    }

    void awaitInConditionsAndSwitches()
    {
        QFETCH(bool, suspend);
        int seen = 0;
        const bool ended = runToEnd([suspend, &seen]() -> QCoro::Task<bool> {
            if (co_await answer(suspend, true))
                seen |= 1;
            const bool both = co_await answer(suspend, true) && co_await answer(suspend, true);
            if (both)
                seen |= 2;
            const bool skipped = co_await answer(suspend, false) && co_await answer(suspend, true);
            if (!skipped)
                seen |= 4;
            const int kind = 2;
            switch (kind) {
            case 1: seen = -1; break;
            case 2: {
                const bool inCase = co_await answer(suspend, true);
                if (inCase)
                    seen |= 8;
                break;
            }
            default: seen = -1; break;
            }
            co_return true;
        });
        QVERIFY(ended);
        QCOMPARE(seen, 15);
    }

    void aRequestBuiltInANamedLocalIsDestroyedOnce_data() { awaitInConditionsAndSwitches_data(); }

    // Built inside the co_await expression instead, the lambda's copy is
    // destroyed twice and the count ends below zero (rule 1).
    void aRequestBuiltInANamedLocalIsDestroyedOnce()
    {
        QFETCH(bool, suspend);
        g_live = 0;
        int result = 0;
        int liveWhileHeld = -1;
        const bool ended = runToEnd([suspend, &result, &liveWhileHeld]() -> QCoro::Task<bool> {
            {
                const Counted held;
                auto task = call(suspend, [held] { return held.value; });
                result = co_await std::move(task);
                liveWhileHeld = g_live;  // `held` and the lambda's copy inside the finished task
            }
            co_return true;
        });
        QVERIFY(ended);
        QCOMPARE(result, 7);
        QVERIFY(liveWhileHeld >= 1);
        QCOMPARE(g_live, 0);
    }
};

QTEST_GUILESS_MAIN(CoroutineRulesTest)
#include "coroutine_rules_test.moc"
