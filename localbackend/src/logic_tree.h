#pragma once
// The REST service's logic trees: "or=(a.eq.1,and(b.gt.2,c.is.null))", read as
// the hosted REST service reads them. Only the text is parsed here; the names
// are checked and the values bound where the tree becomes SQL.

#include <stdexcept>
#include <string>
#include <vector>

namespace lb {

struct LogicNode {
  enum class Kind { Filter, And, Or };
  Kind kind = Kind::Filter;
  bool negate = false;  // "not." before a filter's operator or before and/or
  // A filter: column, operator ("eq", "in", "is", ...) and its value; an "in"
  // filter has its items instead (quotes and escapes already removed).
  std::string column;
  std::string op;
  std::string value;
  std::vector<std::string> items;
  std::vector<LogicNode> children;  // and/or
};

// What is wrong with a logic tree, in the words of the hosted service's parser.
struct LogicTreeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Parses "or(...)", "and(...)", "not.or(...)" or "not.and(...)": the parameter's
// name followed by its value. Throws LogicTreeError.
LogicNode parse_logic_tree(const std::string &text);

}  // namespace lb
