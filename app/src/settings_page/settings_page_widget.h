#pragma once

#include "components/frame/form_page.h"
#include "settings_page/settings_page_model.h"
#include "tessaro/widgets/tessaro_drop_down.h"

#include <memory>

class LoadAgainNotice;
class PageAppBar;
class PageHeading;
class TextLink;
class TzButtonWidget;

// The settings screen ("settingsPage", "/settings"): theme, language and the
// connection prefix. When the user's row cannot be read, the form gives way to
// "Load again" (nothing empty is offered as if it were stored); the screen also
// loads again when it is shown again after such a failure.
class SettingsPageWidget : public FormPageOf<SettingsSaveEnd>
{
    Q_OBJECT
public:
    explicit SettingsPageWidget(QWidget *parent = nullptr);
    ~SettingsPageWidget() override;

    SettingsPageModel *model() const { return m_model.get(); }
    PageAppBar *appBar() const;
    PageHeading *heading() const;
    TessaroDropDown<QString> *themeDropDown() const { return m_theme; }
    TessaroDropDown<QString> *languageDropDown() const { return m_language; }
    TzTextField *urlPrefixField() const { return m_model->urlPrefixField; }
    TextLink *helpLink() const { return m_help; }
    LoadAgainNotice *loadAgainNotice() const { return m_notice; }
    // The form (drop-downs, prefix field, link), hidden while a failed load stands.
    QWidget *formBox() const { return m_formBox; }
    // Whether the newest load failed.
    bool hasLoadFailed() const { return m_failed; }
    // Shows how a load ended: the form, or after a failure "Load again" in its place.
    void applyLoadEnd(SettingsLoadEnd end);
    // Validates the form and gathers what Save takes.
    QCoro::Task<SettingsSave> startSave();
    SettingsDraft saveDraft();

private:
    void build();
    void refresh();
    // The opening read, also run again by "Load again" and by a showing again
    // after a failure.
    void startLoad();
    // Fills the form from the row as read (language first, then theme: each
    // controller's handler applies its value), then shows how the load ended.
    void applyLoad(SettingsLoad load);
    SettingsSaveEnd applySave(SettingsSave save);
    TessaroDropDownOptions dropDownLook(const QString &hint, std::optional<int> height) const;

    std::unique_ptr<SettingsPageModel> m_model;
    TessaroDropDown<QString> *m_theme = nullptr;
    TessaroDropDown<QString> *m_language = nullptr;
    TextLink *m_help = nullptr;
    QWidget *m_formBox = nullptr;
    LoadAgainNotice *m_notice = nullptr;
    bool m_failed = false;
};
