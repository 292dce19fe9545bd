/*
 * Builds the one page class used for both adding and editing a tag, choosing its texts and
 * behaviour by the model's kind. The constructor creates the model, names the widget after the
 * screen class and lays out the app bar, heading, name field and Save button. For Edit it
 * schedules the load for the next event-loop turn, while Add counts as loaded at once. The load
 * and the Save button pass a QPointer to the page to the coroutines in tag_page_model.cpp, which
 * write into the model and call showModel. refresh re-applies the theme and the translated texts
 * whenever bindRefresh triggers it.
 */
#include "components/tag_page_widget.h"

#include "account_page/page_app_bar.h"
#include "backend/supabase/supa_tessaro.h"
#include "login_page/auth_widgets.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/widgets/async_action.h"
#include "tessaro/widgets/tz_button.h"

#include <QPainter>
#include <QScrollArea>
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
    // Both tables are function statics, so the reference returned stays valid. Any kind other than
    // Add gets the edit keys.
    static const KindTexts add{u"8gqlof3q", u"v32sj5xe", u"8d3ev6ww"};
    static const KindTexts edit{u"2m1fl6iq", u"bdmie0qh", u"mmo92x9j"};
    return kind == TagScreenKind::Add ? add : edit;
}

QString key(const char16_t *k) { return tzText(QString::fromUtf16(k)); }

}  // namespace

TagPageWidget::TagPageWidget(const ModelFactory &makeModel, QWidget *parent) : QWidget(parent)
{
    m_model = createModel(this, makeModel);
    setObjectName(m_model->kind == TagScreenKind::Add ? QStringLiteral("TagAddPageWidget")
                                                      : QStringLiteral("TagEditPageWidget"));
    // The load is deferred with a zero timer, so it starts only after build() below has created
    // the name field it fills.
    if (kind() == TagScreenKind::Edit)
        QTimer::singleShot(0, this, &TagPageWidget::startLoad);
    else
        m_loaded = true;
    build();
    QTimer::singleShot(0, this, [this] { update(); });
}

// Lets the model drop its reference to the name field while the widget is being destroyed.
TagPageWidget::~TagPageWidget() { m_model->dispose(); }

void TagPageWidget::startLoad()
{
    // Without a backend client (the screenshot tool) there is nothing to read.
    if (!SupaTessaro::isInitialized())
        return;
    QPointer<TagPageWidget> self(this);
    // The finishing callback marks the page loaded and emits loaded, which the tests wait for.
    // When the early return above is taken, an edit page never reports loaded.
    runGuardedAction(this, [self]() -> QCoro::Task<void> { co_await runTagLoad(self); }, [self] {
        self->m_loaded = true;
        Q_EMIT self->loaded();
    });
}

void TagPageWidget::build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_appBar = new PageAppBar(this);
    m_appBar->setObjectName(QStringLiteral("appBar"));
    layout->addWidget(m_appBar);

    auto [scroll, content] = makeTransparentScroll(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 24, 16, 16);
    column->setSpacing(0);
    column->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_heading = new PageHeading(QStringLiteral("tag"), content);
    m_heading->setObjectName(QStringLiteral("heading"));
    column->addWidget(m_heading, 0, Qt::AlignHCenter);
    column->addSpacing(24);

    TagPageModel *model = m_model.get();
    // A field the model already holds is reused. Otherwise a new one is created with the sign-in
    // field style.
    if (!model->tagNameField) {
        model->tagNameField = new TzTextField(QString(), authFieldStyle(TessaroTheme::of(this)), content);
        model->tagNameField->setObjectName(QStringLiteral("nameField"));
    }
    model->tagNameField->setValidator(asValidator(model->tagNameTextControllerValidator, this));
    // Registering the field with formKey is what makes runTagSave's validate() check the name.
    model->formKey->addField(model->tagNameField);
    column->addWidget(model->tagNameField, 0, Qt::AlignHCenter);
    column->addSpacing(24);

    QPointer<TagPageWidget> self(this);
    // Captures a QPointer rather than this, so a save that finishes after the page is gone sees
    // null.
    m_save = new TzButtonWidget(
        QString(), [self]() -> QCoro::Task<void> { co_await runTagSave(self); }, authButtonOptions(), {}, content);
    m_save->setObjectName(QStringLiteral("saveButton"));
    column->addWidget(m_save, 0, Qt::AlignHCenter);
    column->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    if (kind() == TagScreenKind::Add)
        QTimer::singleShot(0, model->tagNameField, [field = model->tagNameField] { field->lineEdit()->setFocus(); });
    bindRefresh(this, [this] { refresh(); });
}

void TagPageWidget::showModel()
{
    // Add shows a fixed translated heading. Edit shows the loaded name, cut by editHeading.
    m_heading->setText(kind() == TagScreenKind::Add ? tzText(QStringLiteral("1egjeckx")) : m_model->editHeading());
}

void TagPageWidget::refresh()
{
    const TessaroTheme &theme = TessaroTheme::of(this);
    const KindTexts &texts = textsOf(kind());
    m_appBar->setTitle(key(texts.title));
    m_heading->applyTheme(theme);
    TzTextField *field = nameField();
    field->setStyle(authFieldStyle(theme));
    field->setLabel(key(texts.name));
    // An error already on display is recomputed so it appears in the new language. Untouched
    // fields are not validated, so no error appears on them.
    if (!field->errorText().isEmpty())
        field->validate();
    m_save->setText(key(texts.save));
    showModel();
    update();
}

void TagPageWidget::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), TessaroTheme::of(this).primaryBackground());
}

void TagPageWidget::mousePressEvent(QMouseEvent *event)
{
    // A press on the page background takes the focus from the field before normal handling.
    clearFocusOf(this);
    QWidget::mousePressEvent(event);
}
