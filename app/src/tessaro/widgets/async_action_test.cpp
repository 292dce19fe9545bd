/*
 * Tests launchFlow and PageGuard. saveFlow suspends until Gate emits opened, sets resumed, and
 * returns Gone if the page was deleted meanwhile. Otherwise it throws when asked to fail and
 * returns Saved when not. flowOutcomes counts what reaches the then callback and the installed
 * error reporter.
 */
#include "tessaro/widgets/async_action.h"

#include <QTest>
#include <QWidget>
#include <qcoro/qcorosignal.h>

#include <stdexcept>

namespace {
class Gate : public QObject
{
    Q_OBJECT
public:
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

enum class Outcome { Saved, Gone };

// The shape of a screen's flow: values in, a named outcome out, the page checked
// after the wait.
QCoro::Task<Outcome> saveFlow(QPointer<QWidget> page, Gate *gate, bool fail, bool *resumed)
{
    co_await qCoro(gate, &Gate::opened);
    *resumed = true;
    if (!page)
        co_return Outcome::Gone;
    if (fail)
        throw std::runtime_error("refused");
    co_return Outcome::Saved;
}
}  // namespace

class AsyncActionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { setActionErrorReporter({}); }

    void flowOutcomes_data()
    {
        QTest::addColumn<bool>("closePage");
        QTest::addColumn<bool>("fail");
        QTest::addColumn<int>("delivered");  // -1: none
        QTest::addColumn<int>("reported");
        QTest::newRow("saved") << false << false << int(Outcome::Saved) << 0;
        QTest::newRow("page closed while waiting") << true << false << -1 << 0;
        QTest::newRow("failure reported") << false << true << -1 << 1;
        // saveFlow returns Gone before it reaches the throw, so a closed page reports no failure
        // and delivers nothing.
        QTest::newRow("failure of a closed page: nothing") << true << true << -1 << 0;
    }

    void flowOutcomes()
    {
        QFETCH(bool, closePage);
        QFETCH(bool, fail);
        QFETCH(int, delivered);
        QFETCH(int, reported);
        int errors = 0;
        setActionErrorReporter([&errors](std::exception_ptr) { ++errors; });
        Gate gate;
        auto *page = new QWidget;
        int got = -1;
        bool resumed = false;
        launchFlow<Outcome>(page, saveFlow(page, &gate, fail, &resumed), [&got](Outcome o) { got = int(o); });
        // got must still be -1 here, because the flow is suspended on the gate.
        QCOMPARE(got, -1);
        if (closePage)
            delete page;
        gate.open();
        QTRY_VERIFY(resumed);
        // The first QTRY waits until the number of deliveries plus reports matches; processEvents
        // then lets anything late arrive before the exact counts are compared.
        QTRY_COMPARE(got + errors, delivered + reported);
        QCoreApplication::processEvents();
        QCOMPARE(got, delivered);
        QCOMPARE(errors, reported);
        if (!closePage)
            delete page;
    }

    void pageGuard()
    {
        auto *page = new QWidget;
        PageGuard guard(page);
        QVERIFY(guard);
        QVERIFY(!guard.gone());
        delete page;
        QVERIFY(guard.gone());
        QVERIFY(!guard.page());
    }
};

QTEST_MAIN(AsyncActionTest)
#include "async_action_test.moc"
