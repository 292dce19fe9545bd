#pragma once

#include <QRegularExpression>
#include <QString>

// The general e-mail expression (RFC 5322 address syntax) that the sign-in,
// create-account and reset screens check addresses with, exactly as published.
QString emailPatternText();

// The expression compiled to match the whole text only. The published text ends
// in "$", which also matches before a final line break; the compiled form is
// anchored at the very end, so "a@b.pl\n" is no address.
const QRegularExpression &emailPattern();

bool isEmailAddress(const QString &text);
