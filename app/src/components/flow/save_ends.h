#pragma once

#include <QObject>
#include <QString>

// Saves that changed (or may have changed) what the lists show. A list that is
// on screen when one is noted reads again at once; a list below another page
// reads again when it is shown again. A save's tell function notes its stored
// end here, also when the save's screen has gone by then
// (tessaro/widgets/async_action.h says where a save's end is told); a write
// whose outcome is unknown is noted by showBackendFailure.
class StoredWrites : public QObject
{
    Q_OBJECT
public:
    static StoredWrites &instance();

    // Grows by one with every noted write: a list remembers the value its read
    // started at and reads again when it has grown since.
    quint64 generation() const { return m_generation; }
    void note();

Q_SIGNALS:
    void noted();

private:
    StoredWrites() = default;
    quint64 m_generation = 0;
};

// Notes a stored (or possibly stored) write.
void noteStoredWrite();

// A save that stopped before writing anything because its screen was closed
// (during a check or a question): the user, gone on, is told that nothing was
// saved. Tell functions show it for their "gone" end.
QString saveStoppedText();
void showSaveStopped();

// A save whose screen changed nothing writes nothing, so that it cannot undo
// what another computer saved meanwhile. The screen is left as after a save, and
// this tells the user that nothing was written.
QString nothingToSaveText();
void showNothingToSave();
