/*
 * Parses a logic tree's text into LogicNode values with a recursive-descent Parser that moves one
 * cursor over a borrowed string. Each position in the tree is first tried as a filter. If that
 * fails, the cursor goes back and the text must be an and or an or group, optionally negated,
 * whose children are parsed the same way. Any error throws LogicTreeError at once, with no
 * recovery.
 */
#include "logic_tree.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace lb {
namespace {

// The operators a filter inside a tree may name (those of a plain filter).
bool known_operator(const std::string &op) {
  // Matched exactly and case-sensitively; "in" and "is" are not listed because filter() handles
  // them before it reaches this list.
  static const char *const kOps[] = {"eq", "gte", "gt", "lte", "lt", "neq", "like", "ilike", "cs",
                                     "cd", "ov",  "sl", "sr",  "nxr", "nxl", "adj", "match", "imatch"};
  return std::any_of(std::begin(kOps), std::end(kOps), [&](const char *k) { return op == k; });
}

class Parser {
 public:
  explicit Parser(const std::string &s) : s_(s) {}

  // After the tree only spaces and tabs may remain, so "or(a.eq.1))" fails at the second ")".
  LogicNode whole() {
    LogicNode n = tree();
    skip_ws();
    if (i_ != s_.size()) fail("unexpected \"" + std::string(1, s_[i_]) + "\" expecting \",\" or \")\"");
    return n;
  }

 private:
  const std::string &s_;
  std::size_t i_ = 0;

  [[noreturn]] void fail(const std::string &what) const { throw LogicTreeError(what); }
  bool at_end() const { return i_ >= s_.size(); }
  char peek() const { return at_end() ? '\0' : s_[i_]; }
  void skip_ws() {
    while (!at_end() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
  }
  bool take(const std::string &word) {
    if (s_.compare(i_, word.size(), word) != 0) return false;
    i_ += word.size();
    return true;
  }
  void expect(char c) {
    skip_ws();
    if (peek() != c) {
      fail(at_end() ? "unexpected end of input expecting \"" + std::string(1, c) + "\""
                    : "unexpected \"" + std::string(1, peek()) + "\" expecting \"" + std::string(1, c) + "\"");
    }
    ++i_;
    skip_ws();
  }

  LogicNode tree() {
    skip_ws();
    const std::size_t start = i_;
    if (auto f = filter()) return *f;
    // filter() can give no value after moving the cursor, so the cursor is reset here. "and" also
    // reads as a field name, but "and(" has no dot after it, so it falls through to this branch.
    i_ = start;
    LogicNode n;
    if (take("not.")) n.negate = true;
    if (take("and")) n.kind = LogicNode::Kind::And;
    else if (take("or")) n.kind = LogicNode::Kind::Or;
    else fail("unexpected \"" + s_.substr(i_, 1) + "\" expecting field name (* or [a..z0..9_$]), negation operator (not) or logic operator (and, or)");
    expect('(');
    n.children.push_back(tree());
    for (skip_ws(); peek() == ','; skip_ws()) {
      ++i_;
      n.children.push_back(tree());
    }
    expect(')');
    return n;
  }

  // A quoted text: "…" with backslash escaping the next character.
  std::optional<std::string> quoted() {
    if (peek() != '"') return std::nullopt;
    std::string out;
    std::size_t j = i_ + 1;
    for (; j < s_.size() && s_[j] != '"'; ++j) {
      if (s_[j] == '\\') {
        if (++j == s_.size()) return std::nullopt;
      }
      out += s_[j];
    }
    // An unclosed quote, or a backslash as the last character, gives no value and leaves the
    // cursor where it was.
    if (j >= s_.size()) return std::nullopt;
    i_ = j + 1;
    return out;
  }

  // A quoted value counts only when a separator or the end follows it;
  // otherwise the quote is part of a plain value.
  std::optional<std::string> quoted_item() {
    const std::size_t start = i_;
    auto q = quoted();
    if (q && (at_end() || peek() == ',' || peek() == ')')) return q;
    i_ = start;
    return std::nullopt;
  }

  std::string plain_value() {
    const std::size_t start = i_;
    while (!at_end() && s_[i_] != ',' && s_[i_] != ')') ++i_;
    return s_.substr(start, i_ - start);
  }

  std::optional<std::string> field_name() {
    if (auto q = quoted()) return q;
    const std::size_t start = i_;
    auto ident = [](unsigned char c) { return std::isalnum(c) || c == '_' || c == ' ' || c == '$' || c >= 0x80; };
    while (!at_end()) {
      if (ident(static_cast<unsigned char>(s_[i_]))) {
        ++i_;
      } else if (s_[i_] == '-' && i_ + 1 < s_.size() && s_[i_ + 1] != '>' && i_ > start) {
        ++i_;
      } else {
        break;
      }
    }
    std::string name = s_.substr(start, i_ - start);
    auto b = name.find_first_not_of(' ');
    // Spaces count as name characters but are trimmed, and a name made only of spaces, or empty,
    // is no name.
    if (b == std::string::npos) return std::nullopt;
    return name.substr(b, name.find_last_not_of(' ') - b + 1);
  }

  // "column.[not.]op.value"; no value when the text is not a filter.
  std::optional<LogicNode> filter() {
    auto name = field_name();
    if (!name) return std::nullopt;
    skip_ws();
    if (s_.compare(i_, 2, "->") == 0) fail("JSON paths are not supported in logic trees here");
    if (!take(".")) return std::nullopt;
    LogicNode n;
    n.column = *name;
    const std::size_t op_start = i_;
    if (take("not.")) n.negate = true;
    if (take("in.")) {
      n.op = "in";
      skip_ws();
      if (!take("(")) return std::nullopt;
      skip_ws();
      for (;;) {
        auto q = quoted_item();
        // An empty list "in.()" still gives one empty item, because plain_value returns "" there.
        n.items.push_back(q ? *q : plain_value());
        if (!take(",")) break;
      }
      expect(')');
      return n;
    }
    if (take("is.")) {
      n.op = "is";
      std::string v;
      while (!at_end() && std::isalpha(static_cast<unsigned char>(peek()))) v += static_cast<char>(std::tolower(s_[i_++]));
      if (take("_null") && v == "not") v = "not_null";
      if (v != "null" && v != "not_null" && v != "unknown" && v != "true" && v != "false")
        fail("unexpected \"" + v + "\" expecting null or trilean value (unknown, true, false)");
      n.value = v;
      return n;
    }
    // The operator runs up to the next dot. An unknown operator resets the cursor so that the
    // caller backtracks.
    const auto dot = s_.find('.', i_);
    if (dot == std::string::npos) return std::nullopt;
    n.op = s_.substr(i_, dot - i_);
    if (!known_operator(n.op)) {
      i_ = op_start;
      return std::nullopt;
    }
    i_ = dot + 1;
    if (auto q = quoted_item()) {
      n.value = *q;
    } else if (peek() == '{' && s_.find('}', i_) != std::string::npos &&
               s_.find('{', i_ + 1) > s_.find('}', i_)) {
      const auto close = s_.find('}', i_);
      n.value = s_.substr(i_, close - i_ + 1);
      i_ = close + 1;
    } else {
      n.value = plain_value();
    }
    return n;
  }
};

}  // namespace

LogicNode parse_logic_tree(const std::string &text) { return Parser(text).whole(); }

}  // namespace lb
