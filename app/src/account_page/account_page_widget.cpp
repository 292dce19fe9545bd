#include "account_page/account_page_widget.h"

#include "auth/supabase_auth/supabase_user.h"
#include "backend/build_settings.h"
#include "components/link_line.h"
#include "components/page_app_bar.h"
#include "components/sign_in_frame.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/utils/utils.h"
#include "tessaro/widgets/clear_focus.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

AccountPageWidget::AccountPageWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AccountPageWidget"));
    m_model = createModel(this, [] { return std::make_unique<AccountPageModel>(); });
    build();
    // The address is read at every redraw; the one after the first frame shows
    // the current user.
    QTimer::singleShot(0, this, [this] { refresh(); });
}

AccountPageWidget::~AccountPageWidget() { m_model->dispose(); }

void AccountPageWidget::build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_appBar = new PageAppBar(this);
    QPointer<AccountPageWidget> self(this);
    m_appBar->setAction(QStringLiteral("logout"), [self]() -> QCoro::Task<void> { co_await runSignOut(self); });
    layout->addWidget(m_appBar);

    auto *body = new QVBoxLayout();
    body->setContentsMargins(16, 24, 16, 16);
    body->setSpacing(0);
    m_heading = new PageHeading(QStringLiteral("account_circle"), this);
    body->addWidget(m_heading, 0, Qt::AlignHCenter);
    body->addSpacing(16);

    auto [scroll, content] = makeTransparentScroll(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_email = new QLabel(content);
    m_email->setObjectName(QStringLiteral("accountEmail"));
    m_email->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_email, 0, Qt::AlignHCenter);
    column->addSpacing(30);

    auto *links = new QWidget(content);
    links->setFixedWidth(kAuthFormWidth);
    auto *linksColumn = new QVBoxLayout(links);
    linksColumn->setContentsMargins(0, 0, 0, 0);
    linksColumn->setSpacing(12);
    m_website = new TextLink(links);
    m_website->setObjectName(QStringLiteral("websiteLink"));
    m_support = new TextLink(links);
    m_support->setObjectName(QStringLiteral("supportLink"));
    linksColumn->addWidget(m_website, 0, Qt::AlignHCenter);
    linksColumn->addWidget(m_support, 0, Qt::AlignHCenter);
    auto *row = new QHBoxLayout();
    m_privacy = new TextLink(links);
    m_privacy->setObjectName(QStringLiteral("privacyLink"));
    m_terms = new TextLink(links);
    m_terms->setObjectName(QStringLiteral("termsLink"));
    // Spaced evenly: equal room before, between and after.
    row->addStretch(1);
    row->addWidget(m_privacy);
    row->addStretch(1);
    row->addWidget(m_terms);
    row->addStretch(1);
    linksColumn->addLayout(row);
    column->addWidget(links, 0, Qt::AlignHCenter);
    column->addStretch(1);
    scroll->setWidget(content);
    body->addWidget(scroll, 1);
    layout->addLayout(body, 1);

    connect(m_website, &TextLink::activated, this, [] { launchURL(websiteAddress()); });
    connect(m_support, &TextLink::activated, this, [] { launchURL(supportMailAddress()); });
    connect(m_privacy, &TextLink::activated, this, [] { launchURL(privacyPolicyAddress()); });
    connect(m_terms, &TextLink::activated, this, [] { launchURL(termsAddress()); });
    bindRefresh(this, [this] { refresh(); });
}

void AccountPageWidget::refresh()
{
    const TessaroTheme &theme = TessaroTheme::of(this);
    m_appBar->setTitle(tzText(QStringLiteral("8953y64b")));
    m_heading->setText(tzText(QStringLiteral("oied70u3")));
    m_heading->applyTheme(theme);
    m_email->setText(currentUserEmail());
    theme.titleLarge().override(QStringLiteral("Outfit")).applyTo(m_email);
    m_website->setText(BuildSettings::get().websiteUrl);
    m_support->setText(BuildSettings::get().supportEmail);
    m_privacy->setText(tzVariableText(QStringLiteral("Privacy policy"), QStringLiteral("Polityka prywatności")));
    m_terms->setText(tzVariableText(QStringLiteral("Terms and conditions"), QStringLiteral("Regulamin")));
    for (TextLink *l : {m_website, m_support, m_privacy, m_terms})
        l->applyTheme(theme);
    update();
}

void AccountPageWidget::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), TessaroTheme::of(this).primaryBackground());
}

void AccountPageWidget::mousePressEvent(QMouseEvent *event)
{
    clearFocusOf(this);
    QWidget::mousePressEvent(event);
}
