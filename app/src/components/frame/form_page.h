#pragma once

#include "tessaro/widgets/async_action.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

class EditPageFrame;
class FormPage;
class TzButtonWidget;

namespace formpagedetail {
template <typename End>
QCoro::Task<void> runOpeningRead(QPointer<FormPage> page, QCoro::Task<End> flow, std::function<void(End)> apply);
}  // namespace formpagedetail

// The base of every editing and titled screen. It owns what each of them has:
//  - the frame the screen is drawn in (an EditPageFrame filling the page);
//  - the opening reads: each is a flow (a PageGuard and values in, a named end
//    out) handed to startOpeningRead, whose end the screen applies; loaded()
//    fires once the last of them has ended, also when a flow or an apply threw;
//  - the main button: setSaveFlow gives it its label, the flow a press starts,
//    the screen's tell function (run for every end, also after the page has
//    gone) and the screen's function that applies the end to the page;
//    saveEnded() fires after that. The kit button is busy while its action
//    runs, so a second press starts no second save.
// Flows never see the page: they get a PageGuard and values. Where the user is
// told, and the rules every coroutine keeps, are in tessaro/widgets/async_action.h.
class FormPage : public QWidget
{
    Q_OBJECT
public:
    explicit FormPage(const QString &headingIcon = QString(), QWidget *parent = nullptr);

    EditPageFrame *frame() const { return m_frame; }
    QString title() const;
    QString headingText() const;
    TzButtonWidget *saveButton() const;
    // Validates the form's fields, as Save does first.
    bool validateForm();

    // Whether the opening reads have all ended (false again while a new round of
    // them runs).
    bool isLoaded() const { return m_loaded; }
    // The guard the page's flows take.
    PageGuard guard() { return PageGuard(this); }

    // Waits until the page's opening reads have ended; false when the page went
    // first.
    static QCoro::Task<bool> untilLoaded(QPointer<FormPage> page);

Q_SIGNALS:
    // The last running opening read has ended, however it ended.
    void loaded();
    // The main button's flow has ended and its end was applied.
    void saveEnded();

protected:
    // Runs an opening read; `apply` gets its end while the page exists, then
    // loaded() fires when no other opening read is running. A read counts as
    // ended however it ended, a thrown failure included.
    template <typename End>
    void startOpeningRead(QCoro::Task<End> flow, std::function<void(End)> apply);
    // For a screen whose opening has nothing to read.
    void markLoaded();

    // The main button: its label, the flow a press starts, the screen's tell
    // function and what the page does with the flow's end. `tell` runs for
    // every end: while the page exists before `apply`, and over the window,
    // leading nowhere, once the page has gone.
    template <typename End>
    void setSaveFlow(const QString &label, std::function<QCoro::Task<End>()> start,
                     std::function<void(const End &)> tell, std::function<void(End)> apply);

private:
    template <typename End>
    friend QCoro::Task<void> formpagedetail::runOpeningRead(QPointer<FormPage> page, QCoro::Task<End> flow,
                                                            std::function<void(End)> apply);

    void setMainButtonAction(const QString &label, AsyncAction action);
    void openingReadStarted();
    void openingReadEnded();

    EditPageFrame *m_frame = nullptr;
    int m_openingReads = 0;
    bool m_loaded = false;
};

// A screen whose saves end in SaveEnd: it remembers how the last one ended.
template <typename SaveEnd>
class FormPageOf : public FormPage
{
public:
    using FormPage::FormPage;

    std::optional<SaveEnd> lastSaveEnd() const { return m_lastSaveEnd; }

protected:
    // As FormPage's, with `apply` turning the flow's result into the save's end
    // (none for a press that stopped before any save, such as an invalid form).
    template <typename Result>
    void setSaveFlow(const QString &label, std::function<QCoro::Task<Result>()> start,
                     std::function<void(const Result &)> tell, std::function<std::optional<SaveEnd>(Result)> apply)
    {
        FormPage::setSaveFlow<Result>(label, std::move(start), std::move(tell),
                                      [this, apply = std::move(apply)](Result result) {
                                          m_lastSaveEnd = apply(std::move(result));
                                      });
    }

private:
    std::optional<SaveEnd> m_lastSaveEnd;
};

// ---- Templates -------------------------------------------------------------------

namespace formpagedetail {
// One opening read: the flow, the screen's apply while the page exists, then the
// read is counted as ended however the two went. A flow or an apply that throws
// still ends the read (its failure is reported afterwards, as launchFlow's are):
// otherwise the page would stay "not loaded" and a Save waiting for it never run.
template <typename End>
QCoro::Task<void> runOpeningRead(QPointer<FormPage> page, QCoro::Task<End> flow, std::function<void(End)> apply)
{
    std::exception_ptr failure;
    std::optional<End> end;
    try {
        end = co_await std::move(flow);
    } catch (...) {
        failure = std::current_exception();
    }
    if (page && apply && end) {
        try {
            apply(std::move(*end));
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (page)
        page->openingReadEnded();
    if (failure)
        reportActionError(failure);
}
}  // namespace formpagedetail

template <typename End>
void FormPage::startOpeningRead(QCoro::Task<End> flow, std::function<void(End)> apply)
{
    openingReadStarted();
    formpagedetail::runOpeningRead<End>(QPointer<FormPage>(this), std::move(flow), std::move(apply));
}

namespace formpagedetail {
// Tells a save's end after its page has gone: over the window, leading nowhere.
void tellWithoutPage(const std::function<void()> &tell);

// The main button's run: the flow, then its end told (whether or not the page
// still exists), then the screen's apply while the page exists. A free
// coroutine over values; runGuardedAction keeps the functions alive.
template <typename End>
QCoro::Task<void> runSave(QPointer<FormPage> page, std::function<QCoro::Task<End>()> start,
                          std::function<void(const End &)> tell, std::function<void(End)> apply,
                          std::function<void()> ended)
{
    auto flow = start();
    End end = co_await std::move(flow);
    if (!page) {
        if (tell)
            tellWithoutPage([&tell, &end] { tell(end); });
        co_return;
    }
    if (tell)
        tell(end);
    if (page && apply)
        apply(std::move(end));
    if (page)
        ended();
}
}  // namespace formpagedetail

template <typename End>
void FormPage::setSaveFlow(const QString &label, std::function<QCoro::Task<End>()> start,
                           std::function<void(const End &)> tell, std::function<void(End)> apply)
{
    QPointer<FormPage> self(this);
    setMainButtonAction(label, [self, start = std::move(start), tell = std::move(tell), apply = std::move(apply)]() {
        return formpagedetail::runSave<End>(self, start, tell, apply, [self] {
            if (self)
                Q_EMIT self->saveEnded();
        });
    });
}
