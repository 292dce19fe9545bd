/*
 * Builds the account screen on a FormPage frame: a selectable label with the signed-in e-mail
 * address, a fixed-width block of four links (website, support, privacy policy, terms) and a
 * sign-out action in the app bar. build lays out and connects the widgets once; refresh fills
 * every text and applies the theme, first on a zero-delay timer after construction, then whenever
 * bindRefresh triggers it. The sign-out action starts runSignOut with the page's guard and hands
 * its result to tellSignOutEnd.
 */
#include "account_page/account_page_widget.h"

#include "auth/supabase_auth/supabase_user.h"
#include "backend/build_settings.h"
#include "components/flow/flow_action.h"
#include "components/frame/edit_page_frame.h"
#include "components/frame/link_line.h"
#include "components/frame/page_app_bar.h"
#include "components/frame/sign_in_frame.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/utils/utils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

AccountPageWidget::AccountPageWidget(QWidget *parent) : FormPage(QStringLiteral("account_circle"), parent)
{
    setObjectName(QStringLiteral("AccountPageWidget"));
    // The destructor calls dispose on this model before the unique_ptr frees it.
    m_model = createModel(this, [] { return std::make_unique<AccountPageModel>(); });
    build();
    // The screen reads nothing when it opens.
    markLoaded();
    // The address is read at every redraw; the one after the first frame shows
    // the current user.
    QTimer::singleShot(0, this, [this] { refresh(); });
}

AccountPageWidget::~AccountPageWidget() { m_model->dispose(); }

void AccountPageWidget::build()
{
    // flowAction runs the coroutine and passes its result to the second lambda; guard() lets
    // runSignOut tell whether the page was closed meanwhile.
    frame()->appBar()->setAction(QStringLiteral("logout"),
                                 flowAction<SignOutResult>(
                                     this, [this] { return runSignOut(guard()); },
                                     [](SignOutResult result) { tellSignOutEnd(result); }));
    frame()->setHeadingGap(16);
    frame()->setFullWidthBody(true);
    QVBoxLayout *column = frame()->body();
    column->setSpacing(0);
    column->setContentsMargins(16, 0, 16, 16);
    // Widgets are parented to the body layout's own widget, so the layout and the Qt object tree
    // agree on where they live.
    QWidget *content = column->parentWidget();
    m_email = new QLabel(content);
    m_email->setObjectName(QStringLiteral("accountEmail"));
    // Plain text, so an address is never interpreted as rich text.
    m_email->setTextFormat(Qt::PlainText);
    m_email->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_email, 0, Qt::AlignHCenter);
    column->addSpacing(30);

    auto *links = new QWidget(content);
    // Shares kAuthFormWidth with the sign-in frame, so this block has the width of the sign-in
    // forms.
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
    // The two legal links share one row below the website and support lines.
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

    // The lambdas capture nothing; each click rebuilds its address from the build settings.
    connect(m_website, &TextLink::activated, this, [] { launchURL(websiteAddress()); });
    connect(m_support, &TextLink::activated, this, [] { launchURL(supportMailAddress()); });
    connect(m_privacy, &TextLink::activated, this, [] { launchURL(privacyPolicyAddress()); });
    connect(m_terms, &TextLink::activated, this, [] { launchURL(termsAddress()); });
    // refresh only rewrites the same widgets, so running it again on each trigger adds nothing.
    bindRefresh(this, [this] { refresh(); });
}

void AccountPageWidget::refresh()
{
    const TessaroTheme &theme = TessaroTheme::of(this);
    frame()->setTitle(tzText(QStringLiteral("8953y64b")));
    frame()->setHeadingText(tzText(QStringLiteral("oied70u3")));
    // Empty when nobody is signed in, as the signed-out test expects.
    m_email->setText(currentUserEmail());
    // The font is applied on every refresh, so a theme change also reaches the label.
    theme.titleLarge().override(QStringLiteral("Outfit")).applyTo(m_email);
    m_website->setText(BuildSettings::get().websiteUrl);
    m_support->setText(BuildSettings::get().supportEmail);
    m_privacy->setText(tzVariableText(QStringLiteral("Privacy policy"), QStringLiteral("Polityka prywatności")));
    m_terms->setText(tzVariableText(QStringLiteral("Terms and conditions"), QStringLiteral("Regulamin")));
    for (TextLink *l : {m_website, m_support, m_privacy, m_terms})
        l->applyTheme(theme);
    update();
}

PageAppBar *AccountPageWidget::appBar() const { return frame()->appBar(); }
PageHeading *AccountPageWidget::heading() const { return frame()->heading(); }
