#pragma once

#include "components/frame/form_page.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <utility>

// How a form's Save starts while the page's opening reads have not all ended
// well: the screen picks one of these when Save is pressed. Nothing is saved
// from a form the reads have not filled in. The coroutine rules are in
// tessaro/widgets/async_action.h.
namespace formsave {

// An end known at once.
template <typename Result>
QCoro::Task<Result> endNow(Result result)
{
    co_return result;
}

// Waits until the page's opening reads have ended (a read started again after a
// failed opening), then ends as `result`: the user sees what was read before the
// next Save stores it.
template <typename Result>
QCoro::Task<Result> endOnceLoaded(QPointer<FormPage> page, Result result)
{
    auto waiting = FormPage::untilLoaded(page);
    co_await std::move(waiting);
    co_return result;
}

// Waits until the page's opening reads have ended, then starts `save` (which
// gathers the form's values then) while the page exists; `gone` otherwise.
template <typename Result>
QCoro::Task<Result> saveOnceLoaded(QPointer<FormPage> page, std::function<QCoro::Task<Result>()> save, Result gone)
{
    auto waiting = FormPage::untilLoaded(page);
    const bool loaded = co_await std::move(waiting);
    if (!loaded || !page)
        co_return gone;
    auto saving = save();
    co_return co_await std::move(saving);
}

}  // namespace formsave
