/*
 * Builds the failure notice as a column: a painted icon, a wrapping message label and a reload
 * button. The label's font and colour and the translated texts are set only in refresh, which is
 * hooked up through bindRefresh. whenShownAgain attaches a filter object parented to the widget,
 * so the filter is deleted with the widget. It calls back on a non-spontaneous show that follows a
 * non-spontaneous hide of a widget it has already seen shown.
 */
#include "components/frame/load_again_notice.h"

#include "components/frame/form_tokens.h"

#include "tessaro/localization/tz_localizations.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/widgets/tz_button.h"
#include "tessaro/widgets/tz_icon.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int kIconSize = 32;

// The "no answer" glyph above the line, in the theme's secondary text colour.
class NoticeIcon : public QWidget
{
public:
    explicit NoticeIcon(QWidget *parent) : QWidget(parent) { setFixedSize(kIconSize, kIconSize); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        const TessaroTheme &theme = TessaroTheme::of(this);
        // The theme is read at paint time, so the update call in refresh is enough to recolour the
        // glyph.
        TzIcon::named(QStringLiteral("cloud_off"), kIconSize).paint(p, QRectF(rect()), theme.secondaryText());
    }
};

TzButtonOptions buttonLook()
{
    TzButtonOptions o;
    // The label style comes from the light theme whatever theme is current, and its colour is
    // forced to white to sit on the fixed brand red fill.
    o.textStyle = TessaroTheme::light().titleSmall();
    o.textStyle.color = QColor(Qt::white);
    o.height = 36;
    o.padding = QMargins(12, 0, 14, 0);
    o.iconPadding = QMargins(0, 0, 4, 0);
    o.color = kBrandRed;
    o.borderRadius = 8;
    return o;
}

class ShownAgainFilter : public QObject
{
public:
    // m_seen starts from the widget's visibility when the filter is made. A widget that is already
    // visible counts as seen; a hidden one does not, so its first show calls nothing.
    ShownAgainFilter(QWidget *widget, std::function<void()> shown)
        : QObject(widget), m_shown(std::move(shown)), m_seen(widget->isVisible())
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != parent())
            return false;
        if (event->type() == QEvent::Hide && !event->spontaneous()) {
            // A hide only counts when the widget was seen before. For a widget hidden at install,
            // the first show finds m_hidden false, sets m_seen, and calls nothing.
            m_hidden = m_seen;
        } else if (event->type() == QEvent::Show && !event->spontaneous()) {
            const bool again = m_hidden;
            m_seen = true;
            m_hidden = false;
            if (again)
                m_shown();
        }
        // Always returns false, so the widget still receives every show and hide event.
        return false;
    }

private:
    std::function<void()> m_shown;
    bool m_seen = false;    // shown at least once
    bool m_hidden = false;  // hidden since it was last shown
};
}  // namespace

LoadAgainNotice::LoadAgainNotice(QString messageKey, AsyncAction reload, QWidget *parent)
    : QWidget(parent), m_messageKey(std::move(messageKey))
{
    setObjectName(QStringLiteral("loadAgainNotice"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 12, 8, 12);
    column->setSpacing(8);
    m_icon = new NoticeIcon(this);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("loadAgainMessage"));
    // Plain text keeps a translated line from being read as rich text.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    column->addWidget(m_message);
    m_button = new TzButtonWidget(QString(), std::move(reload), buttonLook(),
                                  TzIcon::named(QStringLiteral("refresh"), 18, QColor(Qt::white)), this);
    m_button->setObjectName(QStringLiteral("loadAgainButton"));
    column->addWidget(m_button, 0, Qt::AlignHCenter);
    bindRefresh(this, [this] { refresh(); });
}

QString LoadAgainNotice::message() const { return m_message->text(); }

void LoadAgainNotice::refresh()
{
    const TessaroTheme &theme = TessaroTheme::of(this);
    TextStyle style = theme.bodyMedium().override(QStringLiteral("Manrope"));
    style.color = theme.secondaryText();
    style.applyTo(m_message);
    // The text is looked up from the stored key on each refresh, so a language switch that runs
    // refresh changes the line.
    m_message->setText(tzText(m_messageKey));
    m_button->setText(tzText(QStringLiteral("lg9a2kqe")));
    m_icon->update();
}

void whenShownAgain(QWidget *widget, std::function<void()> shown)
{
    widget->installEventFilter(new ShownAgainFilter(widget, std::move(shown)));
}
