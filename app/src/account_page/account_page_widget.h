#pragma once

#include "account_page/account_page_model.h"
#include "components/frame/form_page.h"

#include <memory>

class PageAppBar;
class PageHeading;
class QLabel;
class TextLink;

// The account screen ("accountPage", "/account"): the signed-in address, links
// to the product's pages and the support address, and the sign-out action.
class AccountPageWidget : public FormPage
{
    Q_OBJECT
public:
    explicit AccountPageWidget(QWidget *parent = nullptr);
    ~AccountPageWidget() override;

    AccountPageModel *model() const { return m_model.get(); }
    PageAppBar *appBar() const;
    PageHeading *heading() const;
    QLabel *emailLabel() const { return m_email; }
    TextLink *websiteLink() const { return m_website; }
    TextLink *supportLink() const { return m_support; }
    TextLink *privacyLink() const { return m_privacy; }
    TextLink *termsLink() const { return m_terms; }

private:
    void build();
    void refresh();

    std::unique_ptr<AccountPageModel> m_model;
    QLabel *m_email = nullptr;
    TextLink *m_website = nullptr;
    TextLink *m_support = nullptr;
    TextLink *m_privacy = nullptr;
    TextLink *m_terms = nullptr;
};
