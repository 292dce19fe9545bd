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
// screen's flows.
//
// A flow is a coroutine that takes values and returns a named outcome:
//
//   enum class SaveOutcome { Saved, Invalid, Refused, Gone };
//   QCoro::Task<SaveOutcome> saveGroup(QPointer<QWidget> page, GroupValues values)
//   {
//       const auto same = co_await queryGroupsNamed(values.bookId, values.name);
//       if (!page)                         // after every wait: is the page still there?
//           co_return SaveOutcome::Gone;
//       if (!readSucceeded(same))          // components/backend_errors.h
//           co_return SaveOutcome::Refused;
//       ...
//   }
//
// A kit button runs its action through runGuardedAction; anything else starts a
// flow with launchFlow, which hands the outcome to `then` only while the page
// exists. Neither ever leaves a task discarded.
//
// The compiler's pitfalls with coroutines (GCC 12 with QCoro), each of which has
// bitten this code base; keep to these rules in every coroutine:
//  1. No co_await inside a switch statement: GCC 12 mis-compiles the suspension
//     there. Branch with if/else, or await into a named local before the switch.
//  2. No co_await inside a condition (`if (co_await x)`, `a && co_await b`): it does
//     not compile. Await into a named local first.
//  3. No temporaries with destructors inside a co_await expression: a lambda with
//     captures built there (a QueryFn) is destroyed twice, and string literals
//     (QStringLiteral, u"...") cannot be taken into the frame's temporaries. Build
//     the filter, the request or the texts in a named local or in a plain
//     (non-coroutine) function that returns the task.
//  4. Parameters by value. A reference or a raw pointer parameter dangles once the
//     caller's object is gone; `this` may be gone after any wait. Take a QPointer
//     to the page and check it after each co_await.
//  5. A coroutine lambda's captures live in the lambda object, not in the frame:
//     such a lambda is safe only while something keeps the lambda alive until the
//     coroutine ends (runGuardedAction keeps its action for the whole run). Prefer
//     a free function that takes the values as parameters.
//  6. An empty answer is never taken "first": check isEmpty() before first().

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
