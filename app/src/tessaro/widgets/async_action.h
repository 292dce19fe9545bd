#pragma once

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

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
