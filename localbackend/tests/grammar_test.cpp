// The REST request grammar and the multipart reader, without a backend: tables
// of texts and what each reads as (or how it is refused).
#include "harness.h"

#include "http_server.h"
#include "rest_grammar.h"

#include <map>

namespace {

using Items = std::vector<std::string>;

// Joins the items inside brackets with "|" between them, so {"a","b"} shows as [a|b] in failure
// messages.
std::string show_items(const Items &items) {
  std::string s = "[";
  for (const auto &i : items) s += (s.size() > 1 ? "|" : "") + i;
  return s + "]";
}

// The error code a parse throws, or "" when it reads.
template <typename F>
std::string refusal(F f) {
  // Only GrammarError is caught, so a Failure or any other exception escapes to the harness. A
  // parse that returns gives "", which matches the expected code of cases that should read.
  try {
    f();
    return "";
  } catch (const lb::GrammarError &e) {
    return e.code;
  }
}

lb::Filter only_filter_of_tree(const std::string &filter_text) {
  // Wraps the filter as the sole child of an or-tree and takes it back out, so the tree reader can
  // be compared with parse_filter. A result that is not exactly one plain filter throws Failure,
  // not GrammarError.
  lb::LogicNode n = lb::parse_logic_tree("or", "(" + filter_text + ")");
  if (n.children.size() != 1 || n.children[0].kind != lb::LogicNode::Kind::Filter)
    throw gwtest::Failure("not one filter: " + filter_text);
  return n.children[0].filter;
}

}  // namespace

// A plain filter's value is everything after "op."; an "in" list is read by
// the same reader as inside a tree, so both give the same items.
TEST(plain_filters_read_as_hosted) {
  // For plain operators, value holds the text after the operator and items stays empty. For "in",
  // value stays empty and items holds the list members.
  struct Case {
    std::string text;
    bool negate;
    std::string op, value;
    Items items;
  };
  // Operator words are matched exactly, while the is-value is folded to lower case ("is.NULL"
  // reads as null). Everything after the operator belongs to the value, including dots, commas,
  // brackets and quotes. Inside an in-list, a quoted item loses its quotes and its escapes, while
  // a quote that is never closed or has text after it leaves the item verbatim.
  const std::vector<Case> cases = {
      {"eq.1", false, "eq", "1", {}},
      {"eq.a.b@c.d", false, "eq", "a.b@c.d", {}},
      {"eq.", false, "eq", "", {}},
      {"eq.\"quoted\"", false, "eq", "\"quoted\"", {}},  // quotes are part of a plain value
      {"eq.a,b)(", false, "eq", "a,b)(", {}},
      {"not.eq.x", true, "eq", "x", {}},
      {"neq.x", false, "neq", "x", {}},
      {"like.*a*", false, "like", "*a*", {}},
      {"cs.{a,b}", false, "cs", "{a,b}", {}},
      {"cd.{a}", false, "cd", "{a}", {}},
      {"ov.{1,2}", false, "ov", "{1,2}", {}},
      {"sl.[1,2)", false, "sl", "[1,2)", {}},
      {"adj.[1,2)", false, "adj", "[1,2)", {}},
      {"is.NULL", false, "is", "null", {}},
      {"is.not_null", false, "is", "not_null", {}},
      {"not.is.true", true, "is", "true", {}},
      {"in.(1,2,3)", false, "in", "", {"1", "2", "3"}},
      {"in.()", false, "in", "", {}},
      {"in.(\"a,b\",c)", false, "in", "", {"a,b", "c"}},
      {"in.(\"say \\\"hi\\\"\",\"back\\\\slash\")", false, "in", "", {"say \"hi\"", "back\\slash"}},
      // A backslash before the closing quote escapes it: the quote stays open,
      // so the item is plain text, quotes and all.
      {"in.(\"a\\\",b)", false, "in", "", {"\"a\\\"", "b"}},
      {"in.(\"q\"z,y)", false, "in", "", {"\"q\"z", "y"}},
      {"in.(,)", false, "in", "", {"", ""}},
      {"not.in.(x)", true, "in", "", {"x"}},
  };
  for (const auto &c : cases) {
    // Each text is read under column "col", which must come back unchanged.
    lb::Filter f = lb::parse_filter("col", c.text);
    CHECK_EQ(f.column, std::string("col"));
    // On a mismatch the message shows the op, the value in brackets and the items as read.
    CHECK_MSG(f.negate == c.negate && f.op == c.op && f.value == c.value && f.items == c.items,
              c.text + " -> " + f.op + " [" + f.value + "] " + show_items(f.items));
  }
}

TEST(refused_plain_filters) {
  struct Case {
    std::string text, details;
  };
  // Details name the unexpected token and what was expected. They are empty for "1", which has no
  // operator word at all. "fts" and the quantified "eq(any)" are refused like any unknown word.
  const std::vector<Case> cases = {
      {"1", ""},
      {"eqq.1", "unexpected \"eqq\" expecting an operator"},
      {"is.maybe", "unexpected \"maybe\" expecting null or trilean value (unknown, true, false)"},
      {"is.null.x", "unexpected \".\" expecting end of input"},
      {"in.1,2", "unexpected \"1\" expecting \"(\""},
      {"in.(1,2", "unexpected end of input expecting \")\""},
      {"in.(1)x", "unexpected \"x\" expecting end of input"},
      {"not.eq", "unexpected end of input expecting an operator"},
      {"fts.word", "unexpected \"fts\" expecting an operator"},
      {"eq(any).{1}", "unexpected \"eq(any)\" expecting an operator"},
  };
  for (const auto &c : cases) {
    // Reading must throw. A text that parses fails the check instead of being skipped.
    try {
      lb::parse_filter("col", c.text);
      CHECK_MSG(false, c.text + " was read");
    } catch (const lb::GrammarError &e) {
      // Every refusal carries PGRST100 and a message quoting the whole filter text, checked here
      // byte for byte.
      CHECK_EQ(e.code, std::string("PGRST100"));
      CHECK_EQ(std::string(e.what()), "failed to parse filter (" + c.text + ")");
      CHECK_MSG(e.details == c.details, c.text + " -> " + e.details);
    }
  }
}

// Every operator and list a plain filter takes, a tree takes with the same
// meaning, and every one a plain filter refuses, a tree refuses too.
TEST(plain_filters_and_trees_agree) {
  // The list covers every comparison and range operator, is-values in both cases, negation, and
  // in-lists with quoted, escaped and unclosed items. It also has values containing quotes,
  // backslashes and a space.
  const std::vector<std::string> same = {
      "eq.1", "neq.x", "lt.5", "lte.5", "gt.5", "gte.5", "like.*a*", "ilike.A*", "match.^a", "imatch.^A",
      "cs.{a,b}", "cd.{a}", "ov.{1,2}", "sl.x", "sr.x", "nxr.x", "nxl.x", "adj.x", "adj.\"[1,2)\"",
      "is.null", "is.TRUE", "not.eq.1", "in.(1,2)", "in.()", "in.(\"a,b\",c)", "in.(\"a\\\",b)",
      "in.(\"q\"z,y)", "in.(\"x\\\\\")", "eq.\"a\\\\\"", "eq.two words"};
  for (const auto &text : same) {
    lb::Filter plain = lb::parse_filter("col", text);
    lb::Filter tree = only_filter_of_tree("col." + text);
    // Negation, operator and items must agree for every text. The value is compared only when the
    // text has no quote.
    CHECK_MSG(plain.negate == tree.negate && plain.op == tree.op && plain.items == tree.items, text);
    // Quotes are taken off a value only inside a tree, where they protect the separators.
    if (text.find('"') == std::string::npos) CHECK_MSG(plain.value == tree.value, text + ": " + plain.value + " / " + tree.value);
  }
  // Both readers must refuse each text with PGRST100. A tree that read into something other than
  // one filter would throw Failure, which refusal does not catch.
  for (const std::string text : {"eqq.1", "is.maybe", "in.1", "fts.x", "1"}) {
    CHECK_MSG(refusal([&] { lb::parse_filter("col", text); }) == "PGRST100", text);
    CHECK_MSG(refusal([&] { only_filter_of_tree("col." + text); }) == "PGRST100", text);
  }
}

TEST(logic_trees_read_as_hosted) {
  // The tree mixes a space after a comma, a nested and(), a negated or() and a quoted column. The
  // quoted value "g,h" keeps its comma once the quotes come off.
  lb::LogicNode n = lb::parse_logic_tree("or", "(a.eq.1, and(b.gt.2,c.is.null),not.or(d.cs.{x,y},\"e f\".eq.\"g,h\"))");
  CHECK(n.kind == lb::LogicNode::Kind::Or && !n.negate);
  CHECK_EQ(n.children.size(), std::size_t(3));
  CHECK_EQ(n.children[0].filter.column, std::string("a"));
  CHECK_EQ(n.children[0].filter.value, std::string("1"));
  const auto &and_node = n.children[1];
  CHECK(and_node.kind == lb::LogicNode::Kind::And);
  CHECK_EQ(and_node.children[1].filter.op, std::string("is"));
  const auto &not_or = n.children[2];
  CHECK(not_or.kind == lb::LogicNode::Kind::Or && not_or.negate);
  CHECK_EQ(not_or.children[0].filter.value, std::string("{x,y}"));
  CHECK_EQ(not_or.children[1].filter.column, std::string("e f"));
  CHECK_EQ(not_or.children[1].filter.value, std::string("g,h"));
  // The not. prefix on the logic operator name sets negate on the node itself.
  CHECK(lb::parse_logic_tree("not.and", "(a.eq.1)").negate);
  // A column may be named like a logic operator.
  CHECK_EQ(lb::parse_logic_tree("or", "(and.eq.1,or.eq.2)").children[1].filter.column, std::string("or"));

  // The bad trees are: unclosed, empty, unknown operator, unknown logic word xor, a bad is-value,
  // a column with no operator, an extra closing parenthesis, an arrow path in the column, and an
  // unclosed in-list.
  for (const std::string bad : {"(a.eq.1", "()", "(a.eqq.1)", "(a.eq.1,xor(b.eq.2))", "(a.is.maybe)", "(a)",
                                "(a.eq.1))", "(a->b.eq.1)", "(a.in.(1,2)"}) {
    try {
      lb::parse_logic_tree("or", bad);
      CHECK_MSG(false, bad + " was read");
    } catch (const lb::GrammarError &e) {
      // Tree refusals use the same code as plain filters, and their message quotes the tree text.
      // Only non-empty details are required, not their exact wording.
      CHECK_EQ(e.code, std::string("PGRST100"));
      CHECK_EQ(std::string(e.what()), "failed to parse logic tree (" + bad + ")");
      CHECK_MSG(!e.details.empty(), bad);
    }
  }
}

TEST(select_order_and_prefer) {
  struct SelectCase {
    std::string text;
    std::string read;  // column/alias/embedded per item, or "refused"
  };
  // Each item shows as column/alias/e-if-embedded. An empty select and "*" both read as no items,
  // while "*" listed beside other columns is kept as a column. The embedding "x:other(id)" is
  // expected with an empty alias field. Casts, arrows, an empty item, an alias on * and an empty
  // alias are refused.
  const std::vector<SelectCase> selects = {
      {"", ""},
      {"*", ""},
      {"id", "id//"},
      {" id , name ", "id//,name//"},
      {"n:name,*", "name/n/,*//"},
      {"other(*)", "other//e"},
      {"x:other(id)", "other//e"},
      {"a::text", "refused"},
      {"a->b", "refused"},
      {"a,,b", "refused"},
      {"x:*", "refused"},
      {":name", "refused"},
  };
  for (const auto &c : selects) {
    std::string read;
    try {
      // A refusal replaces whatever was read so far with "refused", and its message must quote the
      // select text.
      for (const auto &i : lb::parse_select(c.text))
        read += (read.empty() ? "" : ",") + i.column + "/" + i.alias + "/" + (i.embedded ? "e" : "");
    } catch (const lb::GrammarError &e) {
      read = "refused";
      CHECK_EQ(std::string(e.what()), "failed to parse select parameter (" + c.text + ")");
    }
    CHECK_MSG(read == c.read, c.text + " -> " + read);
  }

  struct OrderCase {
    std::string text, read;
  };
  // Each term shows as column, then a, d or ? for direction, then f, l or ? for nulls. The nulls
  // modifier may come before the direction. An unknown word, two directions, a third modifier, an
  // empty column and an empty text are all refused.
  const std::vector<OrderCase> orders = {
      {"a", "a??"},
      {"a.desc", "ad?"},
      {"a.asc.nullsfirst,b.nullslast", "aaf,b?l"},
      {"a.nullsfirst.desc", "adf"},
      {"a.sideways", "refused"},
      {"a.asc.desc", "refused"},
      {"a.asc.nullsfirst.x", "refused"},
      {".asc", "refused"},
      {"", "refused"},
  };
  for (const auto &c : orders) {
    std::string read;
    try {
      for (const auto &t : lb::parse_order(c.text)) {
        read += (read.empty() ? "" : ",") + t.column + (t.ascending ? (*t.ascending ? "a" : "d") : "?") +
                (t.nulls_first ? (*t.nulls_first ? "f" : "l") : "?");
      }
    } catch (const lb::GrammarError &) {
      read = "refused";
    }
    CHECK_MSG(read == c.read, c.text + " -> " + read);
  }

  // Several header values and comma-separated items in one value are read together, with spaces
  // after commas skipped.
  lb::Prefer p = lb::parse_prefer({"return=representation, count=exact", "resolution=merge-duplicates"});
  CHECK(p.representation && p.count);
  CHECK_EQ(p.resolution, std::string("merge-duplicates"));
  // return=minimal and tx=rollback set none of the flags, and resolution stays empty.
  lb::Prefer none = lb::parse_prefer({"return=minimal", "tx=rollback"});
  CHECK(!none.representation && !none.count && none.resolution.empty());
  // The first of a preference counts; what is not carried out is kept to be refused under strict handling.
  lb::Prefer strict = lb::parse_prefer({"handling=strict, return=minimal, max-affected=3", "return=representation, "
                                        "max-affected=9, handling=lenient, max-affected=x, timezone=UTC"});
  CHECK(strict.strict && !strict.representation);
  CHECK_EQ(strict.max_affected.value_or(-1), 3LL);
  CHECK(strict.unsupported == (std::vector<std::string>{"max-affected=x", "timezone=UTC"}));
}

TEST(a_request_is_read_once_and_whole) {
  std::multimap<std::string, std::string> params = {
      {"select", "id,name"}, {"order", "name.desc"}, {"limit", "5"},      {"offset", "10"},
      {"name", "eq.x"},      {"or", "(id.eq.1,id.eq.2)"}, {"apikey", "k"}, {"columns", "\"a\""},
      {"on_conflict", "a, b"}};
  // Only "name" and "or" count as filters (where has two entries). select, order, limit, offset,
  // apikey, columns and on_conflict are read as controls, and on_conflict "a, b" is split and
  // trimmed.
  lb::RestQuery q = lb::parse_rest_query(params, {"return=representation"});
  CHECK_EQ(q.select.size(), std::size_t(2));
  CHECK_EQ(q.order.size(), std::size_t(1));
  CHECK(q.limit && *q.limit == 5);
  CHECK_EQ(q.offset, 10LL);
  CHECK_EQ(q.where.size(), std::size_t(2));
  CHECK(q.on_conflict == (Items{"a", "b"}));
  CHECK(q.prefer.representation);
  // For a repeated select only the first is used, while both filters on n are kept.
  lb::RestQuery twice = lb::parse_rest_query({{"select", "a"}, {"select", "b"}, {"n", "eq.1"}, {"n", "eq.2"}}, {});
  CHECK(twice.select.size() == 1 && twice.select[0].column == "a");
  CHECK_EQ(twice.where.size(), std::size_t(2));

  struct Case {
    std::multimap<std::string, std::string> params;
    std::string code;
  };
  // The length argument keeps the embedded NUL, which a plain literal would end at.
  const std::string nul("a\0b", 3);
  // A NUL in a filter value, a tree, an in-list, select, order or a column name gives 22021. A
  // negative limit, a non-numeric offset, a dotted prefix before a logic key and a filter with no
  // operator give PGRST100, while "eq.a" reads.
  const std::vector<Case> cases = {
      {{{"name", "eq." + nul}}, "22021"},
      {{{"or", "(name.eq." + nul + ")"}}, "22021"},
      {{{"name", "in.(" + nul + ")"}}, "22021"},
      {{{"select", nul}}, "22021"},
      {{{"order", nul}}, "22021"},
      {{{nul, "eq.1"}}, "22021"},
      {{{"limit", "-1"}}, "PGRST100"},
      {{{"offset", "x"}}, "PGRST100"},
      {{{"x.or", "(a.eq.1)"}}, "PGRST100"},
      {{{"name", "1"}}, "PGRST100"},
      {{{"name", "eq.a"}}, ""},
  };
  for (const auto &c : cases) {
    std::string got = refusal([&] { lb::parse_rest_query(c.params, {}); });
    // Each case has one parameter, so the first entry names it in the message.
    CHECK_MSG(got == c.code, c.params.begin()->first + "=" + c.params.begin()->second + " -> " + got);
  }
}

// The reader of multipart/form-data bodies (uploads): parts by name, their
// types and file names, the content byte for byte; malformed bodies refused.
TEST(multipart_bodies) {
  const std::string type = "multipart/form-data; boundary=XyZ";
  struct Case {
    std::string name, content_type, body;
    bool ok;
    // Parts are looked up by name in the parsed map, and an empty name is a valid key. Filename
    // and content type are empty when the part does not give them.
    std::vector<std::vector<std::string>> parts;  // name, filename, content type, content
  };
  // The content holds CRLF, a partial boundary, a NUL and 0xff, so it must come back whole rather
  // than cut at a near-boundary or at the NUL.
  const std::string binary("\r\n--Xy\0\xff\r\n", 11);
  // The closing "--XyZ--" may appear with or without a trailing CRLF, and text before the first
  // boundary is skipped. A missing boundary parameter, a body with no boundary, an unclosed part,
  // unclosed headers and junk after a boundary are refused.
  const std::vector<Case> cases = {
      {"two parts", type,
       "--XyZ\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n3600\r\n"
       "--XyZ\r\nContent-Disposition: form-data; name=\"\"; filename=\"blob\"\r\nContent-Type: image/png\r\n\r\nPNG\r\n"
       "--XyZ--\r\n",
       true,
       {{"cacheControl", "", "", "3600"}, {"", "blob", "image/png", "PNG"}}},
      {"quoted boundary and binary content", "multipart/form-data; boundary=\"XyZ\"",
       "--XyZ\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.bin\"\r\n\r\n" + binary + "\r\n--XyZ--",
       true,
       {{"f", "a.bin", "", binary}}},
      {"empty content", type, "--XyZ\r\nContent-Disposition: form-data; name=\"m\"\r\n\r\n\r\n--XyZ--", true, {{"m", "", "", ""}}},
      {"header names in any case", type,
       "--XyZ\r\ncontent-disposition: form-data; name=\"m\"\r\ncontent-type: text/plain\r\n\r\nx\r\n--XyZ--", true,
       {{"m", "", "text/plain", "x"}}},
      {"a preamble before the first boundary", type,
       "ignored\r\n--XyZ\r\nContent-Disposition: form-data; name=\"m\"\r\n\r\nx\r\n--XyZ--", true, {{"m", "", "", "x"}}},
      {"no boundary in the type", "multipart/form-data", "--XyZ\r\n\r\nx\r\n--XyZ--", false, {}},
      {"no boundary in the body", type, "just text", false, {}},
      {"a part that never ends", type, "--XyZ\r\nContent-Disposition: form-data; name=\"m\"\r\n\r\nx", false, {}},
      {"headers that never end", type, "--XyZ\r\nContent-Disposition: form-data; name=\"m\"", false, {}},
      {"junk after a boundary", type, "--XyZjunk\r\n\r\nx\r\n--XyZ--", false, {}},
  };
  // Read from the body, and taking the body over (as the server does).
  for (bool taken : {false, true}) {
    for (const auto &c : cases) {
      httplib::MultipartFormDataMap files;
      std::string body = c.body;
      // Only the copy in body is moved from, so c.body is still whole for the next pass and the
      // error message.
      const bool ok = taken ? lb::parse_multipart(c.content_type, std::move(body), files)
                            : lb::parse_multipart(c.content_type, c.body, files);
      const std::string name = c.name + (taken ? " (taken)" : "");
      CHECK_MSG(ok == c.ok, name);
      // A refused body is checked only for the refusal; whatever landed in files is not compared.
      if (!ok) continue;
      CHECK_MSG(files.size() == c.parts.size(), name);
      for (const auto &want : c.parts) {
        // Every expected part must be present with its filename, content type and content byte for
        // byte, and no extra parts are allowed.
        auto it = files.find(want[0]);
        CHECK_MSG(it != files.end(), name + ": no part " + want[0]);
        CHECK_MSG(it->second.filename == want[1], name + ": filename " + it->second.filename);
        CHECK_MSG(it->second.content_type == want[2], name + ": type " + it->second.content_type);
        CHECK_MSG(it->second.content == want[3], name + ": content " + it->second.content);
      }
    }
  }
}

// The harness's run_all result becomes the process exit status.
int main() { return gwtest::run_all({}); }
