#include "book_add_page/book_add_page_widget.h"

#include "auth/supabase_auth/supabase_user.h"
#include "components/frame/edit_page_frame.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/utils/utils.h"
#include "tessaro/widgets/tz_button.h"
#include "tessaro/widgets/tz_switch.h"
#include "tessaro/widgets/tz_tabs.h"

#include <QTimer>
#include <QVBoxLayout>

BookAddPageWidget::BookAddPageWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BookAddPageWidget"));
    m_model = createModel(this, [] { return std::make_unique<BookAddPageModel>(); });
    build();
    // The name field takes the keyboard focus when the screen opens.
    QPointer<TzTextField> name = m_model->bookNameField;
    QTimer::singleShot(0, this, [name] {
        if (name)
            name->lineEdit()->setFocus(Qt::OtherFocusReason);
    });
}

BookAddPageWidget::~BookAddPageWidget() { m_model->dispose(); }

void BookAddPageWidget::build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new EditPageFrame(this);
    layout->addWidget(m_frame);
    m_frame->setHeadingIcon(QStringLiteral("bookmark_border"));

    QVBoxLayout *details = m_frame->addTab(tzText(QStringLiteral("vd26b1ne")));
    m_switches = addBookDetails(m_frame, details, m_model.get(), [this] { showPasswordField(); });
    showPasswordField();

    QPointer<BookAddPageWidget> self(this);
    m_frame->setMainButton(QString(), [self]() -> QCoro::Task<void> { co_await save(self); });
    bindRefresh(this, [this] { refresh(); });
}

void BookAddPageWidget::refresh()
{
    m_frame->setTitle(tzText(QStringLiteral("x2zaconk")));
    m_frame->setHeadingText(tzText(QStringLiteral("is1os39l")));
    m_frame->tabs()->setTabLabel(0, tzText(QStringLiteral("vd26b1ne")));
    static const BookDetailsKeys keys{QStringLiteral("0a17bx4s"), QStringLiteral("dvars909"),
                                      QStringLiteral("034ya5px"), QStringLiteral("c9fkqs74"),
                                      QStringLiteral("avvd6lb6"), QStringLiteral("qaiht0dn")};
    retranslateBookDetails(keys, *m_model, m_switches);
    m_frame->mainButton()->setText(tzText(QStringLiteral("qwjy8sec")));
}

// Hidden, the field keeps its text: it is still saved.
void BookAddPageWidget::showPasswordField() { m_model->passwordField->setVisible(m_model->sharedSwitchValue); }

BookAddValues BookAddPageWidget::values() const
{
    BookAddValues v;
    v.name = m_model->nameText();
    v.description = m_model->descriptionText();
    v.password = m_model->passwordText();
    v.shared = m_model->sharedSwitchValue;
    v.isDefault = m_model->defaultSwitchValue;
    v.active = m_model->activeSwitchValue;
    return v;
}

QCoro::Task<void> BookAddPageWidget::save(QPointer<BookAddPageWidget> page)
{
    if (!page)
        co_return;
    if (!page->m_frame->validateForm()) {
        page->m_lastSaveEnd.reset();
        Q_EMIT page->saveEnded();
        co_return;
    }
    auto flow = runBookAdd(PageGuard(page.data()), page->values(), currentUserUid());
    const BookAddResult result = co_await std::move(flow);
    if (!page)
        co_return;
    page->m_model->duplicateNameRows = result.duplicateNameRows;
    page->m_lastSaveEnd = result.end;
    safeSetState(page, [] {});
    Q_EMIT page->saveEnded();
}
