#pragma once

#include <QString>

// What the user is told when the "user" row of the account just signed in could
// not be read: the connection prefix then stays the one set before, perhaps by
// another account on this computer, until it is checked in the settings.
QString signedInPrefixNotReadText();
