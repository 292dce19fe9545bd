/*
 * Tracks, from the stream of authentication events, whether the session-ended notice is shown, and
 * signals each change.
 */
#include "auth/session_end_notice.h"

#include "tessaro/localization/tz_localizations.h"

SessionEndNotice &SessionEndNotice::instance()
{
    static SessionEndNotice notice;
    return notice;
}

void SessionEndNotice::take(const supabase::AuthEvent &event)
{
    // A sign-out sets it from sessionRefused, any other event with a session clears it, and the
    // rest keep it; changed() fires only when it flips.
    bool shown = m_shown;
    if (event.kind == supabase::AuthEventKind::SignedOut)
        shown = event.sessionRefused;
    else if (event.session)
        shown = false;
    if (shown == m_shown)
        return;
    m_shown = shown;
    Q_EMIT changed();
}

QString sessionEndedText()
{
    return tzVariableText(QStringLiteral("Your session has ended. Please sign in again."),
                          QStringLiteral("Twoja sesja została zakończona. Zaloguj się ponownie."));
}
