/*
 * Runs kit actions as detached coroutines and sends their failures to one replaceable reporter.
 * runGuardedAction wraps the owner in a QPointer and starts runDetached, which awaits the action,
 * calls done only while the owner exists, and then reports any caught exception.
 */
#include "tessaro/widgets/async_action.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcActions, "vorlune.actions")

ActionErrorReporter &reporter()
{
    static ActionErrorReporter r;
    return r;
}

QCoro::Task<void> runDetached(QPointer<QObject> owner, AsyncAction action, std::function<void()> done)
{
    // Parameters are copies: they live in this coroutine's frame even when the
    // widget that started the action is destroyed meanwhile.
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    // done is skipped once the owner has been destroyed during the action, yet a failure is still
    // reported.
    if (owner && done)
        done();
    if (failure)
        reportActionError(failure);
}
} // namespace

void setActionErrorReporter(ActionErrorReporter r) { reporter() = std::move(r); }

void reportActionError(std::exception_ptr error)
{
    // When no reporter is installed, the error is logged as critical under vorlune.actions.
    if (reporter()) {
        reporter()(error);
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        qCCritical(lcActions, "unhandled error in an action: %s", e.what());
    } catch (...) {
        qCCritical(lcActions, "unhandled error in an action");
    }
}

void runGuardedAction(QObject *owner, AsyncAction action, std::function<void()> done)
{
    runDetached(QPointer<QObject>(owner), std::move(action), std::move(done));
}
