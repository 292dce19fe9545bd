/*
 * Builds test rows through the typed tables with insertRow, or with must for tag links and shares,
 * so a refused row stops the run; moveToBigId instead rewrites an id with raw SQL.
 */
#include "backend_rows.h"

#include "test_support.h"

#include <QRandomGenerator>

namespace testsupport {

qint64 addBook(const QString &name, QJsonObject extra)
{
    extra.insert(QStringLiteral("name"), name);
    return insertRow<BookTable>(extra);
}

qint64 addGroup(qint64 bookId, const QString &name)
{
    return insertRow<GroupTable>({{QStringLiteral("book_id"), bookId}, {QStringLiteral("name"), name}});
}

// The fields set here overwrite the same keys in extra, except cid, which a caller may fix;
// otherwise a random one below 100000000 is drawn, so two contacts can still draw the same one.
qint64 addContact(qint64 bookId, std::optional<qint64> groupId, const QString &alias, QJsonObject extra)
{
    extra.insert(QStringLiteral("book_id"), bookId);
    if (!extra.contains(QStringLiteral("cid")))
        extra.insert(QStringLiteral("cid"), qint64(QRandomGenerator::global()->bounded(100000000)));
    extra.insert(QStringLiteral("alias"), alias);
    if (groupId)
        extra.insert(QStringLiteral("group_id"), *groupId);
    return insertRow<ContactTable>(extra);
}

qint64 addTag(const QString &name) { return insertRow<TagTable>({{QStringLiteral("name"), name}}); }

void tagContact(qint64 tagId, qint64 contactId)
{
    must(QCoro::waitFor(TagContactTable().insert(
             QJsonObject{{QStringLiteral("tag_id"), tagId}, {QStringLiteral("contact_id"), contactId}})),
         "tag link");
}

void shareWith(qint64 bookId, const QString &userId, QJsonObject rights)
{
    rights.insert(QStringLiteral("book_id"), bookId);
    rights.insert(QStringLiteral("user_id"), userId);
    must(QCoro::waitFor(BookShareTable().insert(rights)), "book share");
}

qint64 moveToBigId(const QString &table, qint64 id, int bits)
{
    // Past 2^31 the id stays below 2^32, where a 32-bit integer turns negative.
    const int spread = bits < 40 ? bits - 2 : 40;
    const qint64 offset = qint64(QRandomGenerator::global()->bounded(quint64(1) << spread));
    // For bits 31, spread is 29 and offset is below 2^29, so newId runs from 2^31+1 to under
    // 2^31+2^30, always odd; for 53 spread stops at 40.
    const qint64 newId = (qint64(1) << bits) + 2 * offset + 1;
    if (!runSql(QStringLiteral("update public.\"%1\" set id = %2 where id = %3").arg(table).arg(newId).arg(id)))
        qFatal("could not move %s %lld to id %lld", qPrintable(table), id, newId);
    return newId;
}

}  // namespace testsupport
