/*
 * Turns the import service's answer to an uploaded file into a verdict, then checks every item it
 * returned and builds the JSON lists sent on to the backend. judgeAnswer decides between accepted
 * and rejected and keeps the raw items. checkItems turns those items into ImportItems, stopping at
 * the first bad one. cidList and writeRows build the query and write payloads from the checked
 * items. badItemText and the other text functions give the English or Polish notices shown for
 * each outcome.
 */
#include "contact_import_page/contact_import_logic.h"

#include "backend/api_requests/api_calls.h"
#include "components/flow/text_limits.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/utils/utils.h"

#include <supabase/query.h>

#include <QJsonObject>

namespace contactimport {
namespace {

// Picks between the English and Polish text through tzVariableText; both arguments are UTF-8
// literals.
QString tr2(const char *en, const char *pl) { return tzVariableText(QString::fromUtf8(en), QString::fromUtf8(pl)); }

// A file's text shown in a notice: never longer than a line.
constexpr int kShownCidLength = 30;

// Missing and null count as the empty text; any other non-text is a fault.
std::optional<QString> textField(const QJsonObject &item, const QString &name)
{
    // A key that is absent reads as undefined and a JSON null as null; both give the empty text,
    // so a missing name or description is allowed.
    const QJsonValue v = item.value(name);
    if (v.isUndefined() || v.isNull())
        return QString();
    // A number, boolean, array or object here gives nullopt, which checkItems reports as
    // NameNotText or DescriptionNotText.
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

// Compares UTF-16 code units against '0'..'9', so signs, spaces and digits from other scripts all
// fail; the empty text fails too. For example, "-5" fails on '-'.
bool onlyAsciiDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

}  // namespace

// The verdict starts at CheckAnswer's default and is left there for a failed request, a body that
// is not JSON, or a non-object body; the endpoint tests expect FileCheckEnd::Failed in those
// cases.
CheckAnswer judgeAnswer(const ApiCallResponse &response, const QString &sentName)
{
    CheckAnswer answer;
    if (!response.succeeded() || !response.jsonBody || !response.jsonBody->isObject())
        return answer;
    const QJsonObject body = response.jsonBody->toObject();
    const QJsonValue type = body.value(QStringLiteral("type"));
    // Only the exact text "success" counts. Any other type, or a missing one, falls through to the
    // rejection branch below.
    if (type.isString() && type.toString() == u"success") {
        const QJsonValue data = body.value(QStringLiteral("data"));
        // A success with no data, or with null data, keeps the default verdict, so it is treated
        // like a failed check rather than an accepted file.
        if (data.isUndefined() || data.isNull())
            return answer;
        // A single non-array value is wrapped as a one-item array, so checkItems always receives
        // an array.
        answer.items = data.isArray() ? data.toArray() : QJsonArray{data};
        const QJsonValue name = body.value(QStringLiteral("filename"));
        // A missing or empty filename falls back to the name the upload was sent under.
        answer.filename = name.isString() && !name.toString().isEmpty() ? name.toString() : sentName;
        answer.verdict = CheckVerdict::Accepted;
        return answer;
    }
    const QJsonValue message = body.value(QStringLiteral("message"));
    // A message of only whitespace counts as absent and is replaced by noMessageText.
    answer.message = message.isString() && !message.toString().trimmed().isEmpty() ? message.toString()
                                                                                   : noMessageText();
    answer.verdict = CheckVerdict::Rejected;
    return answer;
}

ItemCheck checkItems(const QJsonArray &items)
{
    ItemCheck check;
    check.items.reserve(items.size());
    // Each failure empties the items gathered so far. The caller then gets either every item or
    // none, together with the first fault found.
    auto fail = [&](qsizetype index, ItemFault fault, QString cidText = {}) {
        check.items.clear();
        check.bad = BadItem{index, fault, std::move(cidText)};
        return check;
    };
    // Checks run in a fixed order (shape, cid, name and description type, then lengths), and only
    // the first failing check is reported. Items [{cid:"1"},{cid:"-5"}] stop at index 1 with
    // CidNotDigits.
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!items[i].isObject())
            return fail(i, ItemFault::NotAnObject);
        const QJsonObject item = items[i].toObject();
        const QJsonValue cidValue = item.value(QStringLiteral("cid"));
        if (cidValue.isUndefined() || cidValue.isNull())
            return fail(i, ItemFault::NoCid);
        // A cid that is a number rather than text is refused, and supabase::filterValueText turns
        // it into text so the notice can quote it.
        if (!cidValue.isString())
            return fail(i, ItemFault::CidNotDigits, supabase::filterValueText(cidValue));
        const QString cidText = cidValue.toString();
        if (!onlyAsciiDigits(cidText))
            return fail(i, ItemFault::CidNotDigits, cidText);
        const auto cid = parseConnectionId(cidText);
        // A text made only of digits that parseConnectionId cannot turn into an ID is reported as
        // too large.
        if (!cid)
            return fail(i, ItemFault::CidTooLarge, cidText);
        const auto alias = textField(item, QStringLiteral("name"));
        if (!alias)
            return fail(i, ItemFault::NameNotText, cidText);
        const auto description = textField(item, QStringLiteral("description"));
        if (!description)
            return fail(i, ItemFault::DescriptionNotText, cidText);
        // Both type checks run before either length check, so a name that is not text is reported
        // ahead of a description that is too long.
        if (!withinTextLimit(*alias))
            return fail(i, ItemFault::NameTooLong, cidText);
        if (!withinTextLimit(*description))
            return fail(i, ItemFault::DescriptionTooLong, cidText);
        check.items.append(ImportItem{*cid, *alias, *description});
    }
    return check;
}

// Removes repeated cids and keeps the first-seen order, sending each as decimal text. Cids 7, 7, 9
// give ["7","9"].
QJsonArray cidList(const QList<ImportItem> &items)
{
    QJsonArray out;
    QSet<qint64> seen;
    for (const ImportItem &item : items)
        if (!seen.contains(item.cid)) {
            seen.insert(item.cid);
            out.append(QString::number(item.cid));
        }
    return out;
}

// Writes one object per item, duplicates included, with the cid as decimal text and the name under
// the key "alias".
QJsonArray writeRows(const QList<ImportItem> &items)
{
    QJsonArray rows;
    for (const ImportItem &item : items)
        rows.append(QJsonObject{{QStringLiteral("cid"), QString::number(item.cid)},
                                {QStringLiteral("alias"), item.alias},
                                {QStringLiteral("description"), item.description}});
    return rows;
}

QString startInstruction()
{
    return tr2("Select a file with contacts in CSV format", "Wybierz plik z kontaktami w formacie CSV");
}

QString acceptedInstruction(qsizetype count)
{
    return tr2("Import file is correct. Number of contacts: ", "Plik importu jest poprawny. Liczba kontaktów: ") +
           QString::number(count);
}

QString duplicateQuestion(qint64 cid)
{
    return tr2("Contact with ID already exists: ", "Istnieje już kontakt z ID: ") + QString::number(cid) +
           tr2(". Add it anyway?", ". Czy mimo to go dodać?");
}

QString addedCountText(qint64 count)
{
    return tr2("Number of contacts added:", "Liczba dodanych kontaktów: ") + QString::number(count);
}

QString badItemText(const BadItem &bad)
{
    // The cid text is prepared once and quoted by every fault except NotAnObject and NoCid, which
    // have no cid to show.
    const QString shownCid = maybeHandleOverflow(bad.cidText, kShownCidLength);
    QString reason;
    switch (bad.fault) {
    case ItemFault::NotAnObject: reason = tr2("it is not a contact", "to nie jest kontakt"); break;
    case ItemFault::NoCid: reason = tr2("it has no connection ID", "nie ma ID połączenia"); break;
    case ItemFault::CidNotDigits:
        reason = tr2("the connection ID \"%1\" is not made of the digits 0-9 alone",
                     "ID połączenia \"%1\" nie składa się z samych cyfr 0-9")
                     .arg(shownCid);
        break;
    case ItemFault::CidTooLarge:
        reason = tr2("the connection ID \"%1\" is too large", "ID połączenia \"%1\" jest za duże").arg(shownCid);
        break;
    case ItemFault::NameNotText:
        reason = tr2("the name of ID \"%1\" is not text", "nazwa przy ID \"%1\" nie jest tekstem").arg(shownCid);
        break;
    case ItemFault::DescriptionNotText:
        reason = tr2("the description of ID \"%1\" is not text", "opis przy ID \"%1\" nie jest tekstem").arg(shownCid);
        break;
    case ItemFault::NameTooLong:
        reason = tr2("the name of ID \"%1\" is longer than 20,000 characters",
                     "nazwa przy ID \"%1\" ma więcej niż 20 000 znaków")
                     .arg(shownCid);
        break;
    case ItemFault::DescriptionTooLong:
        reason = tr2("the description of ID \"%1\" is longer than 20,000 characters",
                     "opis przy ID \"%1\" ma więcej niż 20 000 znaków")
                     .arg(shownCid);
        break;
    }
    // The index is zero-based inside the code and shown one-based. The item at index 1 with cid
    // "-5" gives "Contact 2 of the file: the connection ID "-5" is not made of the digits 0-9
    // alone."
    return tr2("Nothing was imported. Contact %1 of the file: %2.", "Nic nie zaimportowano. Kontakt %1 z pliku: %2.")
        .arg(QString::number(bad.index + 1), reason);
}

QString noMessageText()
{
    return tr2("The import service did not accept the file.", "Usługa importu nie przyjęła pliku.");
}

// Localized title used for failed checks and for import notices.
QString dialogTitle() { return tr2("Import contacts", "Import kontaktów"); }

// The title for a rejected file is this same text in every language; the endpoint tests expect it
// even with English set.
QString rejectionTitle() { return QStringLiteral("Import kontaktów"); }

QString checkFailedText()
{
    return tr2("An error occurred while uploading the contacts file.",
               "Wystąpił błąd podczas przesyłania pliku z kontaktami.");
}

QString queryFailedText()
{
    return tr2("Could not check which contacts you already have. Nothing was imported.",
               "Nie udało się sprawdzić, które kontakty już masz. Nic nie zaimportowano.");
}

QString writeFailedText()
{
    return tr2("The contacts could not be stored. Nothing was imported.",
               "Nie udało się zapisać kontaktów. Nic nie zaimportowano.");
}

QString emptyFileText()
{
    return tr2("The chosen file is empty: it holds no contacts to import.",
               "Wybrany plik jest pusty: nie zawiera kontaktów do zaimportowania.");
}

QString bookGoneText()
{
    return tr2("The chosen book no longer exists. Nothing was imported.",
               "Wybrana książka już nie istnieje. Nic nie zaimportowano.");
}

QString groupGoneText()
{
    return tr2("The chosen group no longer exists. Nothing was imported.",
               "Wybrana grupa już nie istnieje. Nic nie zaimportowano.");
}

}  // namespace contactimport
