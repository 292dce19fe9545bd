#pragma once

// The backend's length limit on free texts (a contact's name, description and
// other texts), in characters as the database counts them (code points): a
// longer text is refused with nothing saved, so the forms and the import say
// so before they send it.

#include <QString>
#include <QStringView>

inline constexpr qsizetype kTextLimit = 20000;

inline qsizetype characterCount(QStringView text)
{
    qsizetype surrogatePairs = 0;
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate())
            ++surrogatePairs;
    return text.size() - surrogatePairs;
}

inline bool withinTextLimit(QStringView text) { return characterCount(text) <= kTextLimit; }
