#include "components/forms/tag/tag_page_widget.h"

#include "app_state.h"
#include "auth/supabase_auth/supabase_user.h"
#include "backend/supabase/supa_tessaro.h"
#include "components/frame/edit_page_frame.h"
#include "components/frame/read_text.h"
#include "components/frame/save_once_loaded.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/widgets/tz_button.h"

#include <QTimer>
#include <QVBoxLayout>

namespace {

// The keys in which the two kinds differ.
struct KindTexts
{
    const char16_t *title;
    const char16_t *name;
    const char16_t *save;
};

const KindTexts &textsOf(TagScreenKind kind)
{
    static const KindTexts add{u"8gqlof3q", u"v32sj5xe", u"8d3ev6ww"};
    static const KindTexts edit{u"2m1fl6iq", u"bdmie0qh", u"mmo92x9j"};
    return kind == TagScreenKind::Add ? add : edit;
}

QString key(const char16_t *k) { return tzText(QString::fromUtf16(k)); }

}  // namespace

TagPageWidget::TagPageWidget(const ModelFactory &makeModel, QWidget *parent) : FormPageOf(QStringLiteral("tag"), parent)
{
    m_model = createModel(this, makeModel);
    setObjectName(m_model->kind == TagScreenKind::Add ? QStringLiteral("TagAddPageWidget")
                                                      : QStringLiteral("TagEditPageWidget"));
    if (kind() == TagScreenKind::Edit)
        QTimer::singleShot(0, this, &TagPageWidget::startLoad);
    else
        markLoaded();  // the add screen reads nothing
    build();
    QTimer::singleShot(0, this, [this] { update(); });
}

TagPageWidget::~TagPageWidget() { m_model->dispose(); }

void TagPageWidget::startLoad()
{
    // Without a backend client (the screenshot tool) there is nothing to read.
    if (!SupaTessaro::isInitialized())
        return;
    startOpeningRead<TagPageLoad>(runTagLoad(guard(), TzAppState::instance().tagID),
                                  [this](TagPageLoad load) { applyLoad(load); });
}

void TagPageWidget::applyLoad(const TagPageLoad &load)
{
    tellTagLoad(load);
    if (load.end != TagPageLoadEnd::Loaded && load.end != TagPageLoadEnd::Missing)
        return;
    m_model->tagRows = load.rows;
    QPointer<TzTextField> field = m_model->tagNameField;
    if (field && load.end == TagPageLoadEnd::Loaded) {
        fillReadText(field, load.rows.first().name());
        QTimer::singleShot(0, field, [field] { field->lineEdit()->setCursorPosition(int(field->text().size())); });
    }
    showModel();
    update();
}

// The edit screen renames the tag it read, so a Save pressed while the tag is
// being read waits for the read and takes the name then: before it the field is
// empty and would only fail its check. Not a coroutine: the add screen's
// request is taken at the press.
QCoro::Task<TagPageSave> TagPageWidget::startSave()
{
    if (kind() == TagScreenKind::Edit && !isLoaded())
        return formsave::saveOnceLoaded<TagPageSave>(
            this, [this] { return runTagSave(guard(), saveRequest()); }, TagPageSave{TagPageSaveEnd::Gone, {}});
    return runTagSave(guard(), saveRequest());
}

TagSaveRequest TagPageWidget::saveRequest()
{
    TagSaveRequest request;
    request.formValid = validateForm();
    request.draft = m_model->draft(TzAppState::instance().tagID, currentUserUid());
    return request;
}

TagPageSaveEnd TagPageWidget::applySave(const TagPageSave &save)
{
    update();
    return save.end;
}

void TagPageWidget::build()
{
    TagPageModel *model = m_model.get();
    if (!model->tagNameField) {
        model->tagNameField = frame()->addTextField(frame()->body(), QString(),
                                                    asValidator(model->tagNameTextControllerValidator, this));
        model->tagNameField->setObjectName(QStringLiteral("nameField"));
    }
    // The label follows the language (refresh).
    setSaveFlow<TagPageSave>(
        QString(), [this] { return startSave(); },
        [kind = kind()](const TagPageSave &save) { tellTagSave(kind, save); },
        [this](TagPageSave save) { return applySave(save); });
    // Save closes the form's column, under its last row.
    frame()->setMainButtonPlacement(EditPageFrame::MainButtonPlacement::EndOfBody);
    saveButton()->setObjectName(QStringLiteral("saveButton"));
    // Enter in the name is Save (the button's guard against a second run holds).
    connect(model->tagNameField, &TzTextField::submitted, saveButton(), &QAbstractButton::click);

    if (kind() == TagScreenKind::Add)
        QTimer::singleShot(0, model->tagNameField, [field = model->tagNameField] { field->lineEdit()->setFocus(); });
    bindRefresh(this, [this] { refresh(); });
}

void TagPageWidget::showModel()
{
    if (kind() == TagScreenKind::Add)
        frame()->setHeadingText(tzText(QStringLiteral("1egjeckx")));
    else
        frame()->setHeadingName(m_model->storedName(), QStringLiteral("tag"));
}

void TagPageWidget::refresh()
{
    const KindTexts &texts = textsOf(kind());
    frame()->setTitle(key(texts.title));
    TzTextField *field = nameField();
    field->setLabel(key(texts.name));
    if (!field->errorText().isEmpty())
        field->validate();
    saveButton()->setText(key(texts.save));
    showModel();
    update();
}
