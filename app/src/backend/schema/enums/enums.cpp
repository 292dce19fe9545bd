/*
 * Turns each contact-list setting into its diagnostic text with one switch over all of its
 * members. A value outside the listed members falls past the switch and yields an empty string.
 */
#include "backend/schema/enums/enums.h"

QString toString(ViewType value)
{
    switch (value) {
    case ViewType::card: return QStringLiteral("ViewType.card");
    case ViewType::grid: return QStringLiteral("ViewType.grid");
    case ViewType::list: return QStringLiteral("ViewType.list");
    }
    return {};
}

QString toString(SortField value)
{
    switch (value) {
    case SortField::alias: return QStringLiteral("SortField.alias");
    case SortField::cid: return QStringLiteral("SortField.cid");
    }
    return {};
}

QString toString(SortOrder value)
{
    switch (value) {
    case SortOrder::ASC: return QStringLiteral("SortOrder.ASC");
    case SortOrder::DESC: return QStringLiteral("SortOrder.DESC");
    }
    return {};
}
