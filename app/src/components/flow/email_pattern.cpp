#include "components/flow/email_pattern.h"

namespace {
// One line, 478 characters.
constexpr char kEmailPattern[] =
    R"re(^(?:[a-zA-Z0-9!#$%&'*+/=?^_`{|}~-]+(?:\.[a-zA-Z0-9!#$%&'*+/=?^_`{|}~-]+)*|"(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21\x23-\x5b\x5d-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])*")@(?:(?:[a-zA-Z0-9](?:[a-zA-Z0-9-]*[a-zA-Z0-9])?\.)+[a-zA-Z0-9](?:[a-zA-Z0-9-]*[a-zA-Z0-9])?|\[(?:(?:(2(5[0-5]|[0-4][0-9])|1[0-9][0-9]|[1-9]?[0-9]))\.){3}(?:(2(5[0-5]|[0-4][0-9])|1[0-9][0-9]|[1-9]?[0-9])|[a-zA-Z0-9-]*[a-zA-Z0-9]:(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21-\x5a\x53-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])+)\])$)re";
} // namespace

QString emailPatternText() { return QString::fromLatin1(kEmailPattern); }

const QRegularExpression &emailPattern()
{
    // anchoredPattern() wraps the text in \A(?:...)\z: \z refuses a trailing line
    // break that the pattern's own "$" would let through. Case-sensitive, no
    // multi-line, no dot-all, as the expression is meant to be compiled.
    static const QRegularExpression re(QRegularExpression::anchoredPattern(emailPatternText()));
    return re;
}

bool isEmailAddress(const QString &text) { return emailPattern().match(text).hasMatch(); }
