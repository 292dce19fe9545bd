#pragma once

#include <QObject>
#include <QPointer>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <memory>

#include <exception>
#include <functional>
#include <optional>

// How asynchronous work runs in this application, and the one shape of a
// screen's flows. This is the one place the coroutine rules are written down;
// other files point here.
//
// A flow is a free coroutine that takes a PageGuard and values and returns a
// named end; it knows no widget. The screen gathers the values, starts the flow
// (its main button, an opening read, or launchFlow) and applies the end.
//
// Where the user is told, the one rule for every flow: a flow shows nothing
// (no snack bar, no navigation); its end carries what there is to tell (the
// backend's error included), and the screen's tell function, a free function
// over the end that knows no widget, says it. The tell function of a write runs
// for every end, also when the page has gone by then: the snack bar shows over
// the window, and a push it makes is skipped (the user has gone on). So a flow
// that has sent a write never turns its answer into "gone": after the write it
// returns the write's own end (stored, refused, outcome unknown); "gone" is
// only for a save that stopped before writing anything, and its tell function
// says that nothing was saved. A stored write is noted, so that the lists read
// again (both in components/flow/save_ends.h). A dialog that is part of the
// flow (a question, a notice the user must close) is the one thing a flow shows
// itself, and only while its page exists. What shows during a wait (an upload's
// spinner) is shown and taken away where the wait is, in the flow.
// In the shape of the group screens' save:
//
//   QCoro::Task<GroupSave> saveGroup(PageGuard page, GroupDraft draft)
//   {
//       auto checking = groupsNamed(draft.bookId, draft.name);  // a plain function builds the request
//       const auto same = co_await std::move(checking);
//       if (page.gone())                    // after every wait: is the page still there?
//           co_return GroupSave{GroupSaveEnd::Gone};
//       if (!same)
//           co_return GroupSave{GroupSaveEnd::Failed, same.error()};
//       ...
//   }
//
// A kit button runs its action through runGuardedAction (a form's Save through
// FormPage::setSaveFlow, which calls the tell function for every end; the
// sign-in screens' buttons through flowAction, whose page goes by the flow's
// own success, tell while their page exists); anything
// else starts a flow with launchFlow, which hands the end to `then` only while
// its owner exists, so a write started that way whose end must be told after
// the page has gone is owned by the application (QCoreApplication::instance()).
// Neither ever leaves a task discarded.
//
// The rules every coroutine here keeps (GCC 12 with QCoro 0.8, as Debian 12
// ships them; coroutine_rules_test.cpp checks the compiler's side):
//  1. Nothing with a destructor is built inside a co_await expression: a lambda
//     with captures (a QueryFn) made there is destroyed twice, whether or not the
//     awaited task suspends. Build the request in a plain (non-coroutine)
//     function that returns the task, keep it in a named local and
//     `co_await std::move(task)`.
//  2. Parameters by value. A reference or a raw pointer parameter dangles once
//     the caller's object is gone, and `this` may be gone after any wait: take a
//     PageGuard (or a QPointer) and check it after each co_await.
//  3. A coroutine lambda's captures live in the lambda object, not in the frame:
//     such a lambda is safe only while something keeps the lambda alive until the
//     coroutine ends (runGuardedAction keeps its action for the whole run). Prefer
//     a free function that takes the values as parameters.
//  4. An empty answer is never taken "first": check isEmpty() before first().
// co_await may stand in a condition (`if (co_await x)`, `a && co_await b`) and in
// a switch statement's cases: GCC 12 compiles both correctly (the test checks
// them with tasks that suspend and with tasks that do not).

// What a kit button runs on a press.
using AsyncAction = std::function<QCoro::Task<void>()>;

// Where a failed action's error goes: nothing in the kit handles it, so by default
// it is logged as a critical message, the Qt counterpart of an unhandled error
// reaching the event loop. The application may install its own reporter.
using ActionErrorReporter = std::function<void(std::exception_ptr)>;
void setActionErrorReporter(ActionErrorReporter reporter);
void reportActionError(std::exception_ptr error);

// Runs `action` detached from the caller; `done` runs when it has completed or
// failed, but only while `owner` still exists (an action that closed the page
// leaves the gone widget alone). A failure is reported after `done`.
void runGuardedAction(QObject *owner, AsyncAction action, std::function<void()> done);

// A page-still-exists check for flows: remembers the page and tells after each
// wait whether it is gone.
class PageGuard
{
public:
    explicit PageGuard(QObject *page) : m_page(page) {}
    bool gone() const { return m_page.isNull(); }
    explicit operator bool() const { return !gone(); }
    QObject *page() const { return m_page.data(); }

private:
    QPointer<QObject> m_page;
};

namespace asyncdetail {
// Fires for whichever comes first: the awaited signal or the sender's end. The
// end is passed on from the event loop, once the page is wholly gone: a widget
// announces its destruction while it is half torn down, and the flow resumed
// then would still find it.
class SignalOrGoneRelay : public QObject
{
    Q_OBJECT
public:
    bool pageGone = false;
    void pageDestroyed()
    {
        pageGone = true;
        QMetaObject::invokeMethod(this, &SignalOrGoneRelay::fired, Qt::QueuedConnection);
    }
Q_SIGNALS:
    void fired();
};
}  // namespace asyncdetail

// Waits for a signal of the page; true when it came, false when the page was
// destroyed first. (A plain wait on a signal of a page that goes never ends, and
// its coroutine stays suspended for good.)
template <typename Page, typename Signal>
QCoro::Task<bool> signalOrGone(QPointer<Page> page, Signal signal)
{
    if (!page)
        co_return false;
    const auto relay = std::make_unique<asyncdetail::SignalOrGoneRelay>();
    asyncdetail::SignalOrGoneRelay *r = relay.get();
    QObject::connect(page.data(), signal, r, &asyncdetail::SignalOrGoneRelay::fired);
    QObject::connect(page.data(), &QObject::destroyed, r, &asyncdetail::SignalOrGoneRelay::pageDestroyed);
    auto fired = qCoro(r, &asyncdetail::SignalOrGoneRelay::fired);
    co_await std::move(fired);
    co_return !r->pageGone && !page.isNull();
}

namespace asyncdetail {
template <typename Outcome>
QCoro::Task<void> runFlow(QPointer<QObject> owner, QCoro::Task<Outcome> flow, std::function<void(Outcome)> then)
{
    std::exception_ptr failure;
    std::optional<Outcome> outcome;
    try {
        outcome = co_await std::move(flow);
    } catch (...) {
        failure = std::current_exception();
    }
    if (owner && then && outcome)
        then(std::move(*outcome));
    if (failure)
        reportActionError(failure);
}
}  // namespace asyncdetail

// Runs a started flow detached from the caller; its outcome goes to `then` only
// while owner still exists. A failure is reported as runGuardedAction's are.
template <typename Outcome>
void launchFlow(QObject *owner, QCoro::Task<Outcome> flow, std::function<void(Outcome)> then = {})
{
    asyncdetail::runFlow<Outcome>(QPointer<QObject>(owner), std::move(flow), std::move(then));
}
