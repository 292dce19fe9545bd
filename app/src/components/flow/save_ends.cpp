/*
 * Holds the process-wide counter of stored writes and the snack-bar texts for saves that end
 * without writing anything.
 */
#include "components/flow/save_ends.h"

#include "tessaro/localization/tz_localizations.h"
#include "tessaro/ui_host/snack_bar_host.h"

StoredWrites &StoredWrites::instance()
{
    static StoredWrites writes;
    return writes;
}

void StoredWrites::note()
{
    // The counter grows before the signal, so a slot that compares generations already sees the
    // new value.
    ++m_generation;
    Q_EMIT noted();
}

void noteStoredWrite() { StoredWrites::instance().note(); }

QString saveStoppedText()
{
    return tzVariableText(QStringLiteral("The screen was closed before saving: nothing was saved."),
                          QString::fromUtf8("Ekran zamknięto przed zapisem: nic nie zostało zapisane."));
}

void showSaveStopped() { showErrorSnackBar(saveStoppedText()); }

QString nothingToSaveText()
{
    return tzVariableText(QStringLiteral("Nothing to save: no field was changed."),
                          QString::fromUtf8("Nie ma nic do zapisania: żadne pole nie zostało zmienione."));
}

void showNothingToSave() { showSuccessSnackBar(nothingToSaveText()); }
