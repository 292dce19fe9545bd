#pragma once

#include "backend/api_requests/api_manager.h"

#include <QJsonArray>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The rules of the contact import over plain values: how the endpoint's answer is
// judged, how its items are checked, and the texts the import shows. Free
// functions, so that each rule is checked without a screen or a backend.
namespace contactimport {

// How a file check ended.
enum class CheckVerdict {
    Accepted,  // the endpoint took the file: its name and its contacts
    Rejected,  // the endpoint answered but did not take the file: its message
    Failed,    // no usable answer: no connection, an error status, not our JSON
};

struct CheckAnswer
{
    CheckVerdict verdict = CheckVerdict::Failed;
    QString message;   // Rejected: the endpoint's text (or ours when it sent none)
    QString filename;  // Accepted: the name the endpoint reports (or the one sent)
    QJsonArray items;  // Accepted: the answer's "data" list
};

// Judges an answer of the endpoint to the file sent under sentName. Accepted: a
// status of 200 to 299, a JSON object with "type" "success" and a "data" list (a
// single item counts as a list of one). Rejected: a 2xx JSON object with any other
// "type". Failed: everything else, including a 2xx page that is not a JSON object
// and an accepted answer without "data". Never throws.
CheckAnswer judgeAnswer(const ApiCallResponse &response, const QString &sentName);

// One contact of the file, checked.
struct ImportItem
{
    qint64 cid = 0;
    QString alias;
    QString description;
    friend bool operator==(const ImportItem &, const ImportItem &) = default;
};

// Why an item cannot be imported.
enum class ItemFault {
    NotAnObject,
    NoCid,
    CidNotDigits,
    CidTooLarge,
    NameNotText,
    DescriptionNotText,
    NameTooLong,         // past kTextLimit characters, which the backend refuses
    DescriptionTooLong,
};

struct BadItem
{
    qsizetype index = 0;  // from 0
    ItemFault fault = ItemFault::NotAnObject;
    QString cidText;  // the "cid" as the file gave it, when it is text
};

struct ItemCheck
{
    QList<ImportItem> items;     // every item, in the file's order, when all passed
    std::optional<BadItem> bad;  // the first item that did not pass
};

// Checks every item before anything is stored: an object whose "cid" is a text of
// ASCII digits that fits a signed 64-bit number, and whose "name" and
// "description" are texts (missing or null ones count as empty texts) of at
// most kTextLimit characters.
ItemCheck checkItems(const QJsonArray &items);

// The connection IDs of items, without repeats, as the duplicate query's list.
QJsonArray cidList(const QList<ImportItem> &items);

// The rows the write sends: {"cid": digits as text, "alias", "description"}. The
// ID goes as text: a JSON number would lose digits beyond 2^53 on the way.
QJsonArray writeRows(const QList<ImportItem> &items);

// Texts, in the current language.
QString acceptedInstruction(qsizetype count);
QString startInstruction();
QString duplicateQuestion(qint64 cid);
QString addedCountText(qint64 count);
QString badItemText(const BadItem &bad);
QString noMessageText();
QString dialogTitle();          // "Import contacts" / "Import kontaktów"
QString rejectionTitle();       // "Import kontaktów" in every language
QString checkFailedText();
QString queryFailedText();
QString writeFailedText();
QString emptyFileText();
QString bookGoneText();
QString groupGoneText();

}  // namespace contactimport
