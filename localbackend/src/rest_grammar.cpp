/*
 * Reads a request's query parameters and Prefer headers into a RestQuery of filters, logic trees,
 * select items, order terms, limit, offset, on_conflict columns and preferences. parse_rest_query
 * drives the whole read: it refuses NUL bytes, keeps only the first of each reserved key, and
 * sends every other key to the matching parser. Reader is a cursor over one text that reads
 * operators, values and lists. TreeReader uses a Reader to read nested and/or trees by recursive
 * descent. Failures inside the readers are thrown as Unreadable, and each public entry point turns
 * them into a GrammarError with code PGRST100 and the reader's text as detail.
 */
#include "rest_grammar.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>
#include <utility>

namespace lb {
namespace {

struct OperatorSql {
  const char *name, *sql;
};

// operator_sql searches this table linearly. "in" and "is" are not in it because op_and_value
// reads their values in its own way.
constexpr OperatorSql kOperators[] = {
    {"eq", "="},      {"neq", "<>"},     {"lt", "<"},   {"lte", "<="}, {"gt", ">"},   {"gte", ">="},
    {"like", "LIKE"}, {"ilike", "ILIKE"}, {"match", "~"}, {"imatch", "~*"}, {"cs", "@>"}, {"cd", "<@"},
    {"ov", "&&"},     {"sl", "<<"},      {"sr", ">>"},  {"nxr", "&<"}, {"nxl", "&>"}, {"adj", "-|-"}};

// What is wrong at a place in the text; the caller names the parameter.
struct Unreadable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Each reader failure goes through here, so a public entry point's catch can add the parameter's
// text.
[[noreturn]] void unreadable(const std::string &what) { throw Unreadable(what); }

bool has_nul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

// Only spaces and tabs are trimmed; an all-blank text gives "".
std::string trim(std::string_view s) {
  auto b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(" \t");
  return std::string(s.substr(b, e - b + 1));
}

// Splits at `sep` outside parentheses and double quotes (a backslash inside
// quotes keeps the next character).
std::vector<std::string> split_top_level(std::string_view s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  int depth = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (quoted) {
      // The backslash is kept along with the escaped character, so a later reader of the piece
      // still sees the escape.
      if (c == '\\' && i + 1 < s.size()) {
        cur += c;
        cur += s[++i];
        continue;
      }
      if (c == '"') quoted = false;
      cur += c;
      continue;
    }
    if (c == '"') quoted = true;
    else if (c == '(') ++depth;
    else if (c == ')') --depth;
    if (c == sep && depth == 0) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  // The last piece is always pushed, so "" gives one empty piece and "a," gives "a" and "".
  out.push_back(cur);
  return out;
}

// The reader of operators and values, over one filter's or one tree's text.
class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  bool at_end() const { return i_ >= s_.size(); }
  char peek() const { return at_end() ? '\0' : s_[i_]; }
  std::size_t pos() const { return i_; }
  void seek(std::size_t i) { i_ = i; }
  // The min keeps a position past the end from going out of range; rest() is then empty.
  std::string_view rest() const { return s_.substr(std::min(i_, s_.size())); }
  bool starts(std::string_view word) const { return rest().substr(0, word.size()) == word; }
  bool take(std::string_view word) {
    if (!starts(word)) return false;
    i_ += word.size();
    return true;
  }
  void skip_ws() {
    while (!at_end() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
  }
  // Whitespace is skipped on both sides, so "( x )" lines up the same as "(x)".
  void expect(char c) {
    skip_ws();
    if (peek() != c) {
      unreadable(at_end() ? "unexpected end of input expecting \"" + std::string(1, c) + "\""
                          : "unexpected \"" + std::string(1, peek()) + "\" expecting \"" + std::string(1, c) + "\"");
    }
    ++i_;
    skip_ws();
  }

  // "…" where a backslash keeps the next character; nothing (and the place
  // unchanged) when the quote is not closed.
  std::optional<std::string> quoted() {
    if (peek() != '"') return std::nullopt;
    std::string out;
    std::size_t j = i_ + 1;
    for (; j < s_.size() && s_[j] != '"'; ++j) {
      // A backslash as the last character leaves the quote unclosed; for "a\"b" in quotes the
      // result is a"b.
      if (s_[j] == '\\' && ++j == s_.size()) return std::nullopt;
      out += s_[j];
    }
    if (j >= s_.size()) return std::nullopt;
    // The cursor moves only on success, so a failed read leaves the position where it was.
    i_ = j + 1;
    return out;
  }

  // An item of a list or a value in a tree: quoted only when a separator or
  // the end follows the closing quote; otherwise the quotes are part of it.
  std::string item() {
    const std::size_t start = i_;
    // For "x"y the closing quote is followed by y, so the cursor rewinds and "x"y is taken raw,
    // quotes included, up to the next ',' or ')'.
    if (auto q = quoted(); q && (at_end() || peek() == ',' || peek() == ')')) return *q;
    i_ = start;
    while (!at_end() && s_[i_] != ',' && s_[i_] != ')') ++i_;
    return std::string(s_.substr(start, i_ - start));
  }

  // "(item,item,...)"; "()" is the empty list.
  std::vector<std::string> list() {
    std::vector<std::string> items;
    if (!take("(")) unreadable(at_end() ? "unexpected end of input expecting \"(\"" : "unexpected \"" + std::string(1, peek()) + "\" expecting \"(\"");
    skip_ws();
    if (take(")")) return items;
    for (;;) {
      items.push_back(item());
      // No whitespace is skipped before the comma; expect skips it before the closing parenthesis.
      if (!take(",")) break;
    }
    expect(')');
    return items;
  }

  // A value inside a tree: an item, or an array literal "{…}" whole.
  std::string tree_value() {
    if (peek() == '{') {
      const auto close = s_.find('}', i_);
      const auto open = s_.find('{', i_ + 1);
      // The whole literal is taken only when no '{' opens before the first '}': "{1,2}" is kept
      // whole, but "{{1},{2}}" falls to item and stops at its first comma.
      if (close != std::string_view::npos && (open == std::string_view::npos || open > close)) {
        std::string v(s_.substr(i_, close - i_ + 1));
        i_ = close + 1;
        return v;
      }
    }
    return item();
  }

  // "[not.]op.value" after a filter's column. A plain filter's value is the
  // rest of its text; inside a tree it ends at a separator.
  Filter op_and_value(std::string column, bool in_tree) {
    Filter f;
    f.column = std::move(column);
    if (take("not.")) f.negate = true;
    const auto dot = s_.find('.', i_);
    if (dot == std::string_view::npos) unreadable("unexpected end of input expecting an operator");
    // The operator is everything up to the next dot: "gt.5" gives op "gt" and value "5", and
    // "not.eq.x" sets negate with op "eq".
    f.op = std::string(s_.substr(i_, dot - i_));
    i_ = dot + 1;
    if (f.op == "in") {
      skip_ws();
      f.items = list();
    } else if (f.op == "is") {
      std::string v;
      // Letters and underscores are lowercased, so "is.NULL" reads as "null"; anything after them
      // stays unread, and parse_filter reports it as trailing input.
      while (!at_end() && (std::isalpha(static_cast<unsigned char>(peek())) || peek() == '_'))
        v += static_cast<char>(std::tolower(static_cast<unsigned char>(s_[i_++])));
      if (v != "null" && v != "not_null" && v != "unknown" && v != "true" && v != "false")
        unreadable("unexpected \"" + v + "\" expecting null or trilean value (unknown, true, false)");
      f.value = v;
    } else if (operator_sql(f.op)) {
      if (in_tree) {
        f.value = tree_value();
      } else {
        // A plain filter's value keeps commas, dots and parentheses: "eq.a.b" gives the value
        // "a.b".
        f.value = std::string(rest());
        i_ = s_.size();
      }
    } else {
      unreadable("unexpected \"" + f.op + "\" expecting an operator");
    }
    return f;
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

// The trees: "or(a.eq.1,and(b.gt.2,c.is.null))" and the like.
class TreeReader {
 public:
  explicit TreeReader(std::string_view s) : r_(s) {}

  // A tree must use up the whole text; anything after its closing parenthesis is an error.
  LogicNode whole() {
    LogicNode n = tree();
    r_.skip_ws();
    if (!r_.at_end()) unreadable("unexpected \"" + std::string(1, r_.peek()) + "\" expecting \",\" or \")\"");
    return n;
  }

 private:
  Reader r_;

  LogicNode tree() {
    r_.skip_ws();
    // A logic node is recognized only when "(" follows the word directly, so "and.eq.1" is read as
    // a filter on a column named "and".
    for (const char *logic : {"not.and(", "not.or(", "and(", "or("}) {
      if (r_.starts(logic)) return logic_node();
    }
    LogicNode n;
    n.filter = filter();
    return n;
  }

  LogicNode logic_node() {
    LogicNode n;
    if (r_.take("not.")) n.negate = true;
    if (r_.take("and")) {
      n.kind = LogicNode::Kind::And;
    } else {
      // tree() calls this only after one of the four prefixes matched, so when "and" fails to
      // match, the text holds "or".
      r_.take("or");
      n.kind = LogicNode::Kind::Or;
    }
    r_.expect('(');
    n.children.push_back(tree());
    // Whitespace is allowed around each comma between children.
    for (r_.skip_ws(); r_.peek() == ','; r_.skip_ws()) {
      r_.take(",");
      n.children.push_back(tree());
    }
    r_.expect(')');
    return n;
  }

  Filter filter() {
    auto name = field_name();
    if (!name) {
      unreadable("unexpected \"" + std::string(r_.rest().substr(0, 1)) +
                 "\" expecting field name (* or [a..z0..9_$]), negation operator (not) or logic operator (and, or)");
    }
    r_.skip_ws();
    // A JSON arrow after the name is refused here, though field_name has already stopped in front
    // of it.
    if (r_.starts("->")) unreadable("JSON paths are not supported in logic trees here");
    if (!r_.take(".")) {
      unreadable(r_.at_end() ? "unexpected end of input expecting \".\""
                             : "unexpected \"" + std::string(1, r_.peek()) + "\" expecting \".\"");
    }
    return r_.op_and_value(*name, true);
  }

  std::optional<std::string> field_name() {
    if (auto q = r_.quoted()) return q;
    const std::size_t start = r_.pos();
    // Spaces and bytes of 0x80 and above count as name characters; trim afterwards removes the
    // spaces around the name.
    auto ident = [](unsigned char c) { return std::isalnum(c) || c == '_' || c == ' ' || c == '$' || c >= 0x80; };
    std::size_t i = start;
    std::string_view s = r_.rest();
    for (std::size_t k = 0; k < s.size(); ++k, ++i) {
      const auto c = static_cast<unsigned char>(s[k]);
      if (ident(c)) continue;
      // A '-' is part of the name only when it is not the first character, is not the last, and is
      // not followed by '>': "a-b" is one name, while "a->b" stops at the '-'.
      if (c == '-' && k + 1 < s.size() && s[k + 1] != '>' && k > 0) continue;
      break;
    }
    // i - start equals the count of characters scanned, so for "a.eq.1" the name is "a" and the
    // cursor stops on the dot.
    std::string name = trim(s.substr(0, i - start));
    r_.seek(i);
    if (name.empty()) return std::nullopt;
    return name;
  }
};

std::optional<long long> parse_count(const std::string &s) {
  long long v = 0;
  // from_chars accepts no '+', so "+5", "" and trailing text are refused, as is a value that
  // overflows; "-1" parses and is then refused by the v < 0 check.
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || v < 0) return std::nullopt;
  return v;
}

bool logic_key(const std::string &k) { return k == "or" || k == "and" || k == "not.or" || k == "not.and"; }

bool reserved_key(const std::string &k) {
  return k == "select" || k == "order" || k == "limit" || k == "offset" || k == "columns" || k == "on_conflict" ||
         k == "apikey";
}

}  // namespace

const char *operator_sql(std::string_view op) {
  for (const auto &o : kOperators)
    if (op == o.name) return o.sql;
  return nullptr;
}

// The column comes from the parameter's key, and text holds only the part after it, such as
// "eq.5".
Filter parse_filter(const std::string &column, std::string_view text) {
  const std::string raw(text);
  try {
    Reader r(text);
    Filter f = r.op_and_value(column, false);
    if (!r.at_end()) unreadable("unexpected \"" + std::string(1, r.peek()) + "\" expecting end of input");
    return f;
  } catch (const Unreadable &e) {
    // A text without any "op." is no filter at all; the others say what is wrong.
    if (text.find('.') == std::string_view::npos) throw GrammarError("PGRST100", "failed to parse filter (" + raw + ")");
    throw GrammarError("PGRST100", "failed to parse filter (" + raw + ")", e.what());
  }
}

LogicNode parse_logic_tree(std::string_view key, std::string_view value) {
  try {
    // The key is put in front of the value so that "or" and "(a.eq.1,b.eq.2)" read as the single
    // tree "or(a.eq.1,b.eq.2)".
    return TreeReader(std::string(key) + std::string(value)).whole();
  } catch (const Unreadable &e) {
    throw GrammarError("PGRST100", "failed to parse logic tree (" + std::string(value) + ")", e.what());
  }
}

std::vector<SelectItem> parse_select(std::string_view text) {
  const std::string raw(text);
  auto refuse = [&] { throw GrammarError("PGRST100", "failed to parse select parameter (" + raw + ")"); };
  std::string s = trim(text);
  std::vector<SelectItem> out;
  // An empty select or "*" gives no items.
  if (s.empty() || s == "*") return out;
  for (auto part : split_top_level(s, ',')) {
    std::string item = trim(part);
    SelectItem sel;
    // Any item with a parenthesis is embedded, and only its name is kept: "author:users(name)"
    // gives the column "users"; the text inside the parentheses is not read.
    if (auto paren = item.find('('); paren != std::string::npos) {
      std::string name = trim(item.substr(0, paren));
      if (auto colon = name.find(':'); colon != std::string::npos) name = name.substr(colon + 1);
      sel.column = name;
      sel.embedded = true;
      out.push_back(std::move(sel));
      continue;
    }
    // Casts with "::" and JSON arrows are refused in plain items.
    if (item.empty() || item.find("::") != std::string::npos || item.find("->") != std::string::npos) refuse();
    sel.column = item;
    // "n:name" gives alias "n" and column "name"; an empty alias or the alias "*" column is
    // refused.
    if (auto colon = item.find(':'); colon != std::string::npos) {
      sel.alias = trim(item.substr(0, colon));
      sel.column = trim(item.substr(colon + 1));
      if (sel.alias.empty() || sel.column == "*") refuse();
    }
    if (sel.column.empty()) refuse();
    out.push_back(std::move(sel));
  }
  return out;
}

std::vector<OrderTerm> parse_order(std::string_view text) {
  const std::string raw(text);
  auto refuse = [&] { throw GrammarError("PGRST100", "failed to parse order (" + raw + ")"); };
  std::vector<OrderTerm> out;
  for (auto part : split_top_level(text, ',')) {
    std::string item = trim(part);
    std::vector<std::string> parts;
    std::size_t start = 0, dot;
    while ((dot = item.find('.', start)) != std::string::npos) {
      parts.push_back(item.substr(start, dot - start));
      start = dot + 1;
    }
    parts.push_back(item.substr(start));
    // Only "column[.mod[.mod]]" is read, so "a.b.c.d" and an empty order text, which splits into
    // one empty piece, are both refused.
    if (parts.size() > 3 || parts[0].empty()) refuse();
    OrderTerm t;
    t.column = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i) {
      // Each kind of modifier may appear once: "name.desc.nullslast" gives descending with nulls
      // last, while "a.asc.desc" is refused.
      if ((parts[i] == "asc" || parts[i] == "desc") && !t.ascending) t.ascending = parts[i] == "asc";
      else if ((parts[i] == "nullsfirst" || parts[i] == "nullslast") && !t.nulls_first)
        t.nulls_first = parts[i] == "nullsfirst";
      else refuse();
    }
    out.push_back(std::move(t));
  }
  return out;
}

Prefer parse_prefer(const std::vector<std::string> &headers) {
  Prefer p;
  bool has_return = false, has_count = false, has_resolution = false, has_handling = false;
  // exchange returns the old flag, so only the first token of each kind takes effect, and later
  // ones are dropped even when they differ.
  auto first = [](bool &seen) { return !std::exchange(seen, true); };
  for (const auto &h : headers) {
    for (auto part : split_top_level(h, ',')) {
      std::string tok = trim(part);
      if (tok.empty()) continue;
      if (tok == "return=representation" || tok == "return=minimal") {
        if (first(has_return)) p.representation = tok == "return=representation";
      } else if (tok == "count=exact" || tok == "count=planned" || tok == "count=estimated") {
        // Counted exactly in every case: an estimate may always be the exact figure.
        if (first(has_count)) p.count = true;
      } else if (tok == "resolution=merge-duplicates" || tok == "resolution=ignore-duplicates") {
        // substr(11) removes "resolution=" and leaves "merge-duplicates" or "ignore-duplicates".
        if (first(has_resolution)) p.resolution = tok.substr(11);
      } else if (tok == "handling=strict" || tok == "handling=lenient") {
        if (first(has_handling)) p.strict = tok == "handling=strict";
      } else if (tok == "missing=null" || tok == "tx=commit") {
        // What every request does anyway: an item of an array body that
        // leaves out a key of the others stores null there, and the
        // transaction is committed.
      } else if (tok.rfind("max-affected=", 0) == 0) {
        // substr(13) removes "max-affected="; a value that is not a number counts as unsupported,
        // and only the first valid one is kept.
        auto n = parse_count(tok.substr(13));
        if (!n) p.unsupported.push_back(tok);
        else if (!p.max_affected) p.max_affected = *n;
      } else {
        // return=headers-only, missing=default, tx=rollback, timezone=…,
        // params=single-object and anything unknown.
        p.unsupported.push_back(tok);
      }
    }
  }
  return p;
}

void refuse_unsupported(const Prefer &p) {
  // Unsupported tokens are refused only under handling=strict; otherwise they are ignored.
  if (!p.strict || p.unsupported.empty()) return;
  std::string list;
  // Two tokens give the detail "Invalid preferences: tx=rollback, timezone=UTC".
  for (const auto &u : p.unsupported) list += (list.empty() ? "" : ", ") + u;
  throw GrammarError("PGRST122", "Invalid preferences given with handling=strict", "Invalid preferences: " + list);
}

GrammarError nul_error() { return GrammarError("22021", "invalid byte sequence for encoding \"UTF8\": 0x00"); }

// Keys and values are checked before anything is parsed, so a NUL byte is reported ahead of any
// grammar error.
void refuse_nul(const std::multimap<std::string, std::string> &params) {
  for (const auto &[k, v] : params)
    if (has_nul(k) || has_nul(v)) throw nul_error();
}

RestQuery parse_rest_query(const std::multimap<std::string, std::string> &params,
                           const std::vector<std::string> &prefer_headers) {
  refuse_nul(params);
  RestQuery q;
  // Of a parameter given twice, the first counts (the way it was read before
  // there was a grammar); filters given twice all count.
  std::set<std::string> seen;
  for (const auto &[k, v] : params) {
    if (reserved_key(k) && !seen.insert(k).second) continue;
    if (k == "select") {
      q.select = parse_select(v);
    } else if (k == "order") {
      q.order = parse_order(v);
    } else if (k == "limit" || k == "offset") {
      auto n = parse_count(v);
      if (!n) throw GrammarError("PGRST100", "failed to parse " + k + " parameter (" + v + ")");
      if (k == "limit") q.limit = *n;
      else q.offset = *n;
    } else if (k == "on_conflict") {
      for (auto c : split_top_level(v, ',')) q.on_conflict.push_back(trim(c));
    } else if (reserved_key(k)) {
      continue;
    } else if (logic_key(k)) {
      q.where.push_back(parse_logic_tree(k, v));
    } else if (k.find('.') != std::string::npos) {
      throw GrammarError("PGRST100", "failed to parse logic tree (" + v + ")");
    } else {
      LogicNode n;
      n.filter = parse_filter(k, v);
      q.where.push_back(std::move(n));
    }
  }
  // Preferences are read after all parameters, so a query grammar error is reported before a
  // strict preference failure.
  q.prefer = parse_prefer(prefer_headers);
  refuse_unsupported(q.prefer);
  return q;
}

}  // namespace lb
