#pragma once

#include <QString>

// Settings of the contact list that live for one run only (never stored or sent).
enum class ViewType { card, grid, list };
enum class SortField { alias, cid };
enum class SortOrder { ASC, DESC };

// Diagnostic text forms: the enumeration's name, a dot and the member's name.
QString toString(ViewType value);
QString toString(SortField value);
QString toString(SortOrder value);
