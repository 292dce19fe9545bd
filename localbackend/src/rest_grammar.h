#pragma once
// The REST service's request grammar, read as the hosted REST service reads
// it: select, filters (plain ones and those inside "or=(...)" trees), order,
// limit and offset, on_conflict and Prefer. Plain filters and trees share one
// reader of operators and values, so a filter means the same wherever it is
// written. Only text is read here; the names are checked against the catalog
// and the values bound where the request becomes SQL.

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lb {

// A request the grammar refuses: always a 400, with the hosted service's code
// (PGRST100 for text it cannot read), message and details.
struct GrammarError : std::runtime_error {
  GrammarError(std::string c, const std::string &message, std::string d = {})
      : std::runtime_error(message), code(std::move(c)), details(std::move(d)) {}
  std::string code, details;
};

// "column=[not.]op.value", or the same inside a tree.
struct Filter {
  std::string column;
  bool negate = false;
  std::string op;     // "eq", "in", "is", "cs", ...
  std::string value;  // as written; for "is" one of null, not_null, true, false, unknown
  std::vector<std::string> items;  // "in": the items, quotes and escapes removed
};

// The SQL operator of a filter's operator ("=" for "eq"); nullptr for "in" and
// "is", which have forms of their own, and for any name that is no operator.
const char *operator_sql(std::string_view op);

struct LogicNode {
  enum class Kind { Filter, And, Or };
  Kind kind = Kind::Filter;
  bool negate = false;  // "not.and(...)", "not.or(...)"; a filter's own is in `filter`
  Filter filter;
  std::vector<LogicNode> children;  // and/or
};

struct SelectItem {
  std::string column;  // "*" for every column
  std::string alias;   // empty: the column's own name
  bool embedded = false;  // "other(...)": a relation to embed
};

struct OrderTerm {
  std::string column;
  std::optional<bool> ascending;
  std::optional<bool> nulls_first;
};

struct Prefer {
  bool representation = false;  // return=representation
  bool count = false;           // count=exact|planned|estimated
  std::string resolution;       // "merge-duplicates", "ignore-duplicates" or empty
  bool strict = false;          // handling=strict
  std::optional<long long> max_affected;  // max-affected=N; enforced only when strict
  // Preferences this gateway does not carry out, as written: ignored unless
  // strict, then refused (a client that asked for strict handling must never
  // have a preference dropped without a word).
  std::vector<std::string> unsupported;
};

// Everything a request to /rest/v1/<relation> asks, read once.
struct RestQuery {
  std::vector<SelectItem> select;  // empty: every column
  std::vector<LogicNode> where;    // all must hold
  std::vector<OrderTerm> order;
  std::optional<long long> limit;
  long long offset = 0;
  std::vector<std::string> on_conflict;
  Prefer prefer;
};

// Each throws GrammarError.
Filter parse_filter(const std::string &column, std::string_view text);
// key is "or", "and", "not.or" or "not.and"; value is "(...)".
LogicNode parse_logic_tree(std::string_view key, std::string_view value);
std::vector<SelectItem> parse_select(std::string_view text);
std::vector<OrderTerm> parse_order(std::string_view text);
// Of a preference given more than once, the first counts, as on a hosted project.
Prefer parse_prefer(const std::vector<std::string> &headers);
// PGRST122 when strict handling meets a preference that is not carried out.
void refuse_unsupported(const Prefer &p);

// The whole query string (decoded) and the Prefer headers. A NUL anywhere in
// the query is refused: the database cannot hold one in a text, and cutting
// the value there would answer a question nobody asked.
RestQuery parse_rest_query(const std::multimap<std::string, std::string> &params,
                           const std::vector<std::string> &prefer_headers);
void refuse_nul(const std::multimap<std::string, std::string> &params);
// The refusal of a NUL, as the database words it.
GrammarError nul_error();

}  // namespace lb
