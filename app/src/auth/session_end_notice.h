#pragma once

#include <supabase/auth_client.h>

#include <QObject>
#include <QString>

// Whether the sign-in screen tells the user that their session has ended: the
// backend refused to renew it (a sign-out everywhere or a new password on
// another computer, or a stored session it no longer knows at start-up), so the
// user lands there without having asked to. The next session clears it, and so
// does a sign-out asked for here.
class SessionEndNotice : public QObject
{
    Q_OBJECT
public:
    static SessionEndNotice &instance();

    bool shown() const { return m_shown; }
    // Takes one authentication event; emits changed() when shown() changes.
    void take(const supabase::AuthEvent &event);

Q_SIGNALS:
    void changed();

private:
    SessionEndNotice() = default;
    bool m_shown = false;
};

// The notice's text in the current language.
QString sessionEndedText();
