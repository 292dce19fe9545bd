#include "auth/signed_in_prefix.h"

#include "tessaro/localization/tz_localizations.h"

QString signedInPrefixNotReadText()
{
    return tzVariableText(
        QStringLiteral("The connection prefix of your account could not be read. Check it in the settings."),
        QStringLiteral("Nie udało się odczytać prefiksu połączenia Twojego konta. Sprawdź go w ustawieniach."));
}
