#include "tessaro/ui_host/dialog_service.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

namespace {
class WidgetDialogService final : public DialogService
{
public:
    QCoro::Task<std::optional<bool>> show(TzDialogRequest request) override;
};

QDialog *buildDialog(const TzDialogRequest &request, std::shared_ptr<std::optional<bool>> result)
{
    auto *dialog = new QDialog(QApplication::activeWindow());
    dialog->setObjectName(QStringLiteral("tzDialog"));
    dialog->setWindowTitle(request.title);
    dialog->setModal(true);
    auto *layout = new QVBoxLayout(dialog);
    auto *title = new QLabel(request.title, dialog);
    title->setObjectName(QStringLiteral("dialogTitle"));
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    auto *message = new QLabel(request.message, dialog);
    message->setObjectName(QStringLiteral("dialogMessage"));
    message->setWordWrap(true);
    layout->addWidget(title);
    layout->addWidget(message);
    auto *box = new QDialogButtonBox(dialog);
    for (int i = 0; i < request.buttons.size(); ++i) {
        const auto b = request.buttons[i];
        auto *button = box->addButton(b.text, QDialogButtonBox::ActionRole);
        button->setObjectName(QStringLiteral("dialogButton%1").arg(i));
        QObject::connect(button, &QPushButton::clicked, dialog, [dialog, result, b] {
            *result = b.value;
            dialog->done(0);
        });
    }
    layout->addWidget(box);
    return dialog;
}

QCoro::Task<std::optional<bool>> WidgetDialogService::show(TzDialogRequest request)
{
    // Shared with the buttons' handlers, which set it before the dialog finishes.
    auto result = std::make_shared<std::optional<bool>>();
    QPointer<QDialog> dialog = buildDialog(request, result);
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog)
        dialog->deleteLater();
    co_return *result;
}

std::unique_ptr<DialogService> &holder()
{
    static std::unique_ptr<DialogService> service;
    return service;
}
} // namespace

DialogService &DialogService::instance()
{
    auto &h = holder();
    if (!h)
        h = std::make_unique<WidgetDialogService>();
    return *h;
}

void DialogService::install(std::unique_ptr<DialogService> service) { holder() = std::move(service); }

QCoro::Task<bool> askQuestion(QString title, QString message, QString cancelText, QString confirmText)
{
    TzDialogRequest request{std::move(title), std::move(message),
                            {{std::move(cancelText), false}, {std::move(confirmText), true}}};
    const auto answer = co_await DialogService::instance().show(std::move(request));
    co_return answer.value_or(false);
}

QCoro::Task<> showNotice(QString title, QString message, QString okText)
{
    TzDialogRequest request{std::move(title), std::move(message), {{std::move(okText), std::nullopt}}};
    co_await DialogService::instance().show(std::move(request));
}

QCoro::Task<std::optional<bool>> ScriptedDialogService::show(TzDialogRequest request)
{
    m_asked.append(std::move(request));
    if (m_script.empty())
        co_return std::nullopt;
    const auto value = m_script.front();
    m_script.pop_front();
    co_return value;
}

ScopedScriptedDialogs::ScopedScriptedDialogs()
{
    auto service = std::make_unique<ScriptedDialogService>();
    m_service = service.get();
    DialogService::install(std::move(service));
}

ScopedScriptedDialogs::~ScopedScriptedDialogs() { DialogService::install(nullptr); }
