#pragma once

#include "settings_page/settings_page_model.h"
#include "tessaro/widgets/tessaro_drop_down.h"

#include <QWidget>

#include <memory>

class EditPageFrame;
class LoadAgainNotice;
class PageAppBar;
class PageHeading;
class TextLink;
class TzButtonWidget;

// The settings screen ("settingsPage", "/settings"): theme, language and the
// connection prefix. When the user's row cannot be read, the form gives way to
// "Load again" (nothing empty is offered as if it were stored); the screen also
// loads again when it is shown again after such a failure.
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
    LoadAgainNotice *loadAgainNotice() const { return m_notice; }
    // The form (drop-downs, prefix field, link), hidden while a failed load stands.
    QWidget *formBox() const { return m_formBox; }
    // Whether the load after the first frame has finished (or failed).
    bool isLoaded() const { return m_loaded; }
    // Whether the newest load failed.
    bool hasLoadFailed() const { return m_failed; }
    // Shows how a load ended: the form, or after a failure "Load again" in its place.
    void applyLoadEnd(SettingsLoadEnd end);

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
    QWidget *m_formBox = nullptr;
    LoadAgainNotice *m_notice = nullptr;
    bool m_loaded = false;
    bool m_failed = false;
};
