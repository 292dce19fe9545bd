#pragma once

#include "tessaro/widgets/async_action.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <utility>

namespace flowactiondetail {
template <typename End>
QCoro::Task<void> runThenApply(QPointer<QObject> page, std::function<QCoro::Task<End>()> start,
                               std::function<void(End)> apply)
{
    auto flow = start();
    End end = co_await std::move(flow);
    if (page && apply)
        apply(std::move(end));
}
}  // namespace flowactiondetail

// The action of a kit button that runs a screen's flow outside the editing
// frame's main button (the sign-in screens' buttons, an app bar's action):
// `start` gathers the screen's values and starts the flow, `apply` gets the
// flow's end while the page exists. The button shows its spinner until the end
// has been applied.
template <typename End>
AsyncAction flowAction(QObject *page, std::function<QCoro::Task<End>()> start, std::function<void(End)> apply)
{
    QPointer<QObject> self(page);
    return [self, start = std::move(start), apply = std::move(apply)]() {
        return flowactiondetail::runThenApply<End>(self, start, apply);
    };
}
