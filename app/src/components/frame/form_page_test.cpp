#include "components/frame/form_page.h"
#include "components/frame/save_once_loaded.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/widgets/tz_button.h"
#include "test_support.h"

#include <QTest>

#include <qcoro/qcorosignal.h>

#include <memory>
#include <stdexcept>

using namespace testsupport;

namespace {

// Holds a flow until the test opens it.
class Gate : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

enum class Failure { None, Flow, Apply };

// What the screen's apply functions saw; outlives the page.
struct Seen
{
    QList<int> applied;
    QList<int> saved;
    QList<int> told;
};

// A flow that ends with `value` once its gate opens (its gate gone: at once), or
// throws then.
QCoro::Task<int> gatedFlow(QPointer<Gate> gate, int value, bool throws)
{
    if (gate) {
        auto waiting = qCoro(gate.data(), &Gate::opened);
        co_await std::move(waiting);
    }
    if (throws)
        throw std::runtime_error("the flow failed");
    co_return value;
}

class TestPage : public FormPageOf<int>
{
public:
    explicit TestPage(std::shared_ptr<Seen> seen) : FormPageOf<int>(), m_seen(std::move(seen)) {}

    using FormPage::markLoaded;

    // An opening read of `value`; with Failure::Apply the screen's apply throws
    // after it has taken the value.
    void read(Gate *gate, int value, Failure failure = Failure::None)
    {
        std::shared_ptr<Seen> seen = m_seen;
        startOpeningRead<int>(gatedFlow(gate, value, failure == Failure::Flow), [seen, failure](int end) {
            seen->applied << end;
            if (failure == Failure::Apply)
                throw std::runtime_error("the apply failed");
        });
    }

    // The main button: `start` is what a press runs; the screen keeps its end.
    void setSave(std::function<QCoro::Task<int>()> start)
    {
        std::shared_ptr<Seen> seen = m_seen;
        setSaveFlow<int>(
            QStringLiteral("Save"), std::move(start), [seen](const int &end) { seen->told << end; },
            [seen](int end) -> std::optional<int> {
                seen->saved << end;
                return end;
            });
    }

    // A Save that waits for the opening reads, then ends with `value`.
    void setSaveOnceLoaded(int value)
    {
        QPointer<FormPage> self(this);
        setSave([self, value] {
            return formsave::saveOnceLoaded<int>(self, [value] { return formsave::endNow(value); }, -1);
        });
    }

private:
    std::shared_ptr<Seen> m_seen;
};

}  // namespace

Q_DECLARE_METATYPE(Failure)

class FormPageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { applyTheme(ThemeMode::Light); }

    void init()
    {
        m_errors = 0;
        setActionErrorReporter([this](std::exception_ptr) { ++m_errors; });
    }
    void cleanup() { setActionErrorReporter({}); }

    // loaded() fires once, when the last of the running reads has ended, each
    // read's end applied before; a round started later is waited for again.
    void loadedOnceTheLastReadHasEnded()
    {
        auto seen = std::make_shared<Seen>();
        TestPage page(seen);
        SignalWaiter loaded(&page, &FormPage::loaded);
        Gate first;
        Gate second;
        page.read(&first, 1);
        page.read(&second, 2);
        QVERIFY(!page.isLoaded());
        second.open();
        QVERIFY(waitUntil([&] { return seen->applied.size() == 1; }));
        QCOMPARE(seen->applied, QList<int>{2});
        QVERIFY(!page.isLoaded());
        QCOMPARE(loaded.count(), 0);
        first.open();
        QVERIFY(waitUntil([&] { return page.isLoaded(); }));
        QCOMPARE(seen->applied, (QList<int>{2, 1}));
        QVERIFY(page.isLoaded());
        QCOMPARE(loaded.count(), 1);

        Gate again;
        page.read(&again, 3);
        QVERIFY(!page.isLoaded());
        again.open();
        QVERIFY(waitUntil([&] { return page.isLoaded(); }));
        QCOMPARE(loaded.count(), 2);
        QCOMPARE(m_errors, 0);
    }

    // A screen that reads nothing is loaded at once; markLoaded does not end a
    // read that runs.
    void markLoaded()
    {
        auto seen = std::make_shared<Seen>();
        TestPage page(seen);
        SignalWaiter loaded(&page, &FormPage::loaded);
        Gate gate;
        page.read(&gate, 1);
        page.markLoaded();
        QVERIFY(!page.isLoaded());
        gate.open();
        QVERIFY(waitUntil([&] { return page.isLoaded(); }));
        QCOMPARE(loaded.count(), 1);

        TestPage plain(seen);
        SignalWaiter plainLoaded(&plain, &FormPage::loaded);
        plain.markLoaded();
        QVERIFY(plain.isLoaded());
        plain.markLoaded();
        QCOMPARE(plainLoaded.count(), 1);
    }

    // A read whose flow or apply throws still ends: the page is loaded, the Save
    // that waited for it runs, and the failure is reported once.
    void readThatThrowsStillEnds_data()
    {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QList<int>>("applied");
        QTest::newRow("the flow throws") << Failure::Flow << QList<int>{};
        QTest::newRow("the apply throws") << Failure::Apply << QList<int>{1};
    }
    void readThatThrowsStillEnds()
    {
        QFETCH(Failure, failure);
        QFETCH(QList<int>, applied);
        auto seen = std::make_shared<Seen>();
        TestPage page(seen);
        page.setSaveOnceLoaded(7);
        page.show();
        Gate gate;
        page.read(&gate, 1, failure);
        SignalWaiter saveEnded(&page, &FormPage::saveEnded);
        QTest::mouseClick(page.saveButton(), Qt::LeftButton);
        QVERIFY(page.saveButton()->isLoading());
        QCOMPARE(saveEnded.count(), 0);

        gate.open();
        QVERIFY(waitUntil([&] { return page.isLoaded(); }));
        QCOMPARE(seen->applied, applied);
        QVERIFY(saveEnded.wait());
        QCOMPARE(seen->saved, QList<int>{7});
        QCOMPARE(page.lastSaveEnd(), std::optional<int>(7));
        QVERIFY(waitUntil([&] { return !page.saveButton()->isLoading(); }));
        QCOMPARE(m_errors, 1);
    }

    // Save: the button is busy while the flow runs, a second press starts nothing,
    // and the screen's apply gets the end before saveEnded().
    void saveRunsOnceAndEndsAfterItsApply()
    {
        auto seen = std::make_shared<Seen>();
        TestPage page(seen);
        page.markLoaded();
        QPointer<Gate> gate = new Gate(&page);
        int starts = 0;
        page.setSave([gate, &starts] {
            ++starts;
            return gatedFlow(gate, 5, false);
        });
        page.show();
        std::optional<int> endAtSignal;
        connect(&page, &FormPage::saveEnded, this, [&] { endAtSignal = page.lastSaveEnd(); });
        QTest::mouseClick(page.saveButton(), Qt::LeftButton);
        QTest::mouseClick(page.saveButton(), Qt::LeftButton);
        QCOMPARE(starts, 1);
        QVERIFY(page.saveButton()->isLoading());
        QVERIFY(!page.lastSaveEnd());
        gate->open();
        QVERIFY(waitUntil([&] { return !page.saveButton()->isLoading(); }));
        QCOMPARE(seen->saved, QList<int>{5});
        QCOMPARE(seen->told, QList<int>{5});
        QCOMPARE(endAtSignal, std::optional<int>(5));
    }

    // A page gone while its read or its Save waits: nothing is applied and
    // nothing fails; a Save that was pressed still has its end told.
    void pageGoneDuringAWait_data()
    {
        QTest::addColumn<bool>("duringSave");
        QTest::newRow("during the read") << false;
        QTest::newRow("during a Save waiting for the read") << true;
    }
    void pageGoneDuringAWait()
    {
        QFETCH(bool, duringSave);
        auto seen = std::make_shared<Seen>();
        auto page = std::make_unique<TestPage>(seen);
        page->setSaveOnceLoaded(7);
        page->show();
        Gate gate;
        page->read(&gate, 1);
        if (duringSave)
            QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        page.reset();
        gate.open();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(seen->applied, QList<int>{});
        QCOMPARE(seen->saved, QList<int>{});
        if (duringSave)
            QVERIFY(waitUntil([&] { return seen->told == QList<int>{-1}; }));
        else
            QCOMPARE(seen->told, QList<int>{});
        QCOMPARE(m_errors, 0);
    }

private:
    int m_errors = 0;
};

QTEST_MAIN(FormPageTest)
#include "form_page_test.moc"
