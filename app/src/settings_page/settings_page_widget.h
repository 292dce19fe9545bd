#pragma once

#include "settings_page/settings_page_model.h"
#include "tessaro/widgets/tessaro_drop_down.h"

#include <QWidget>

#include <memory>

class EditPageFrame;
class PageAppBar;
class PageHeading;
class TextLink;
class TzButtonWidget;

// The settings screen ("settingsPage", "/settings"): theme, language and the
// connection prefix.
class SettingsPageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsPageWidget(QWidget *parent = nullptr);
    ~SettingsPageWidget() override;

    SettingsPageModel *model() const { return m_model.get(); }
    EditPageFrame *frame() const { return m_frame; }
    PageAppBar *appBar() const;
    PageHeading *heading() const;
    TessaroDropDown<QString> *themeDropDown() const { return m_theme; }
    TessaroDropDown<QString> *languageDropDown() const { return m_language; }
    TzTextField *urlPrefixField() const { return m_model->urlPrefixField; }
    TextLink *helpLink() const { return m_help; }
    TzButtonWidget *saveButton() const;
    // Whether the load after the first frame has finished.
    bool isLoaded() const { return m_loaded; }

Q_SIGNALS:
    void loaded();

private:
    void build();
    void refresh();
    void startLoad();
    TessaroDropDownOptions dropDownLook(const QString &hint, std::optional<int> height) const;

    std::unique_ptr<SettingsPageModel> m_model;
    EditPageFrame *m_frame = nullptr;
    TessaroDropDown<QString> *m_theme = nullptr;
    TessaroDropDown<QString> *m_language = nullptr;
    TextLink *m_help = nullptr;
    bool m_loaded = false;
};
