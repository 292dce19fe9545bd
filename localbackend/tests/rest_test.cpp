// The REST service against the running gateway: filters, ordering, status
// codes and bodies, paging, errors and injection attempts. Works on its own
// throwaway tables (public.gw_test_*), created and dropped through DATABASE_URL.
#include "backend.h"

#include <thread>

using namespace gwtest;

namespace {

std::string T;        // the items table
std::string PRIV;     // a table with row-level security
std::string TAGS;     // a table with an array column
std::string JOINED;   // a view over a join of T with itself: it takes no writes
std::string LOCKED;   // the same view, without the write privileges for anon and authenticated
std::string service;  // the service key
// Attached to each request of the NUL-in-path test, whose 400 and 22021 must hold with this header
// present.
const httplib::Headers kV2024Rest = {{"X-Supabase-Api-Version", "2024-01-01"}};

// One Api for the whole run, built on first use, which falls after run_all has checked that
// SUPABASE_URL is set.
Api &api() {
  static Api a(env("SUPABASE_URL"));
  return a;
}

// Every object shares one random suffix, so separate runs do not collide and teardown can recover
// the suffix from T; the views and functions come after T because they refer to it.
void setup() {
  Db db;
  std::string s = random_suffix();
  T = "gw_test_items_" + s;
  PRIV = "gw_test_private_" + s;
  service = env("SUPABASE_SERVICE_KEY");
  TAGS = "gw_test_tags_" + s;
  JOINED = "gw_test_joined_" + s;
  LOCKED = "gw_test_locked_" + s;
  db.exec("create table public." + T +
          " (id serial primary key, name text, email text, n int, flag boolean, note text default 'dflt')");
  db.exec("create table public." + PRIV + " (id serial primary key, owner uuid not null, body text)");
  // With row-level security on, anonymous callers have no policy and reach no rows, and a
  // signed-in user reaches only rows whose owner equals their own id, for reads and writes alike.
  db.exec("alter table public." + PRIV + " enable row level security");
  db.exec("create policy own on public." + PRIV +
          " for all to authenticated using (owner = auth.uid()) with check (owner = auth.uid())");
  db.exec("create table public." + TAGS + " (id int primary key, name text, tags text[])");
  db.exec("create view public." + JOINED + " as select a.id, a.name, a.n from public." + T + " a join public." + T +
          " b on b.id = a.id");
  db.exec("create view public." + LOCKED + " as select * from public." + JOINED);
  // LOCKED keeps select but loses insert, update and delete for both client roles, so a write
  // there fails on privilege before the view's own refusal is reached.
  db.exec("revoke insert, update, delete on public." + LOCKED + " from anon, authenticated");
  db.exec("create function public.gw_test_echo_" + s + "(t text) returns text language sql as $$ select t $$");
  // b defaults to 10, so a call with only a = 5 gives 15.
  db.exec("create function public.gw_test_add_" + s + "(a int, b int default 10) returns int language sql as $$ select a + b $$");
  db.exec("create function public.gw_test_names_" + s + "() returns setof public." + T +
          " language sql stable as $$ select * from public." + T + " order by id $$");
  db.exec("create function public.gw_test_whoami_" + s + "() returns text language sql stable as $$ select auth.uid()::text $$");
}

// Drops in dependence order, functions and LOCKED before JOINED and the views before T, since T
// cannot be dropped while JOINED or the setof function still refer to it; if exists lets it run
// after a setup that stopped partway.
void teardown() {
  Db db;
  std::string s = T.substr(std::string("gw_test_items_").size());
  db.exec("drop function if exists public.gw_test_add_" + s + "(int, int)");
  db.exec("drop function if exists public.gw_test_names_" + s + "()");
  db.exec("drop function if exists public.gw_test_whoami_" + s + "()");
  db.exec("drop function if exists public.gw_test_echo_" + s + "(text)");
  db.exec("drop view if exists public." + LOCKED);
  db.exec("drop view if exists public." + JOINED);
  db.exec("drop table if exists public." + TAGS);
  db.exec("drop table if exists public." + T);
  db.exec("drop table if exists public." + PRIV);
}

// e.g. path("n=eq.1") is /rest/v1/<T>?n=eq.1, and with no query no ? is added.
std::string path(const std::string &query = {}) { return "/rest/v1/" + T + (query.empty() ? "" : "?" + query); }

// restart identity puts id back to 1, so tests can expect ids such as 2 and 3; values is a SQL
// VALUES list for name, email, n and flag, and an empty one leaves the table empty.
void reset_rows(const std::string &values) {
  Db db;
  db.exec("truncate public." + T + " restart identity");
  if (!values.empty()) db.exec("insert into public." + T + " (name, email, n, flag) values " + values);
}

// The count comes back as text, so checks compare it with strings such as "2".
std::string count_rows() { return Db().scalar("select count(*) from public." + T); }

}  // namespace

TEST(plus_is_a_space_and_percent_2b_a_plus) {
  reset_rows("('p', 'a+b@x.test', 1, null), ('s', 'a b@x.test', 2, null)");
  Resp plus = api().get(path("select=name&email=eq.a+b@x.test"), {}, service);
  CHECK_EQ(plus.status, 200);
  CHECK_EQ(plus.j(), json::parse(R"([{"name":"s"}])"));
  Resp encoded = api().get(path("select=name&email=eq.a%2Bb@x.test"), {}, service);
  CHECK_EQ(encoded.j(), json::parse(R"([{"name":"p"}])"));
}

TEST(neq_never_matches_null_and_is_filters) {
  reset_rows("('x', null, 1, true), ('y', null, 2, false), (null, null, 3, null)");
  // neq drops rows whose name is NULL, so only n=2 passes name=neq.x, and not.eq behaves the same
  // at line's end.
  CHECK_EQ(api().get(path("select=n&name=neq.x"), {}, service).j(), json::parse(R"([{"n":2}])"));
  CHECK_EQ(api().get(path("select=n&name=is.null"), {}, service).j(), json::parse(R"([{"n":3}])"));
  CHECK_EQ(api().get(path("select=n&flag=is.true"), {}, service).j(), json::parse(R"([{"n":1}])"));
  // not.is.true keeps both false and NULL, and is.NOT_NULL is read with its keyword in capitals.
  CHECK_EQ(api().get(path("select=n&flag=not.is.true&order=n"), {}, service).j(), json::parse(R"([{"n":2},{"n":3}])"));
  CHECK_EQ(api().get(path("select=n&flag=is.NOT_NULL&order=n"), {}, service).j(), json::parse(R"([{"n":1},{"n":2}])"));
  CHECK_EQ(api().get(path("select=n&name=not.eq.x&order=n"), {}, service).j(), json::parse(R"([{"n":2}])"));
  CHECK_EQ(api().get(path("select=n&n=in.(1,3)&order=n"), {}, service).j(), json::parse(R"([{"n":1},{"n":3}])"));
  // Two filters on one column are joined with AND: n >= 2 and n < 3 leave n=2.
  CHECK_EQ(api().get(path("select=n&n=gte.2&n=lt.3"), {}, service).j(), json::parse(R"([{"n":2}])"));
  // "null" after eq is the text null, not SQL NULL.
  CHECK_EQ(api().get(path("select=n&name=eq.null"), {}, service).j(), json::array());
}

// Rows are b with n=1, NULL with n=2 and a with n=3; without nullsfirst or nullslast NULL sorts
// last ascending and first descending.
TEST(explicit_null_ordering) {
  reset_rows("('b', null, 1, null), (null, null, 2, null), ('a', null, 3, null)");
  auto names = [](const Resp &r) {
    std::vector<std::string> out;
    for (const auto &row : r.j()) out.push_back(row["name"].is_null() ? "NULL" : row["name"].get<std::string>());
    return out;
  };
  using V = std::vector<std::string>;
  CHECK_EQ(names(api().get(path("order=name.asc.nullsfirst"), {}, service)) == V({"NULL", "a", "b"}), true);
  CHECK_EQ(names(api().get(path("order=name.asc.nullslast"), {}, service)) == V({"a", "b", "NULL"}), true);
  CHECK_EQ(names(api().get(path("order=name.desc.nullslast"), {}, service)) == V({"b", "a", "NULL"}), true);
  CHECK_EQ(names(api().get(path("order=name.desc"), {}, service)) == V({"NULL", "b", "a"}), true);
  CHECK_EQ(names(api().get(path("order=name"), {}, service)) == V({"a", "b", "NULL"}), true);
  // Every flag is NULL, so n.desc decides: n 3, 2, 1 gives a, NULL, b.
  CHECK_EQ(names(api().get(path("order=flag.asc,n.desc"), {}, service)) == V({"a", "NULL", "b"}), true);
}

TEST(write_status_codes_and_bodies) {
  reset_rows("");
  Resp minimal = api().post(path(), R"({"name":"m","n":1})", {}, service);
  CHECK_EQ(minimal.status, 201);
  CHECK_EQ(minimal.body, "");
  CHECK_EQ(minimal.header("Content-Range"), "*/*");

  // id 2 because the identity restarted and the first insert took 1; label:name renames the column
  // in the answer.
  Resp rep = api().post(path("select=id,label:name,note"), R"({"name":"r","n":2})",
                        {{"Prefer", "return=representation"}}, service);
  CHECK_EQ(rep.status, 201);
  CHECK_EQ(rep.j(), json::parse(R"([{"id":2,"label":"r","note":"dflt"}])"));  // left-out key takes its default

  Resp many = api().post(path("select=n"), R"([{"name":"a","n":3},{"name":"b","n":4}])",
                         {{"Prefer", "return=representation"}}, service);
  CHECK_EQ(many.j(), json::parse(R"([{"n":3},{"n":4}])"));

  // Without return=representation an update is 204 with no body; with it the answer is 200, even
  // when no row matched, giving [].
  Resp upd = api().patch(path("n=eq.1"), R"({"name":"m2"})", {}, service);
  CHECK_EQ(upd.status, 204);
  CHECK_EQ(upd.body, "");
  Resp upd_rep = api().patch(path("n=eq.1&select=name"), R"({"flag":true})", {{"Prefer", "return=representation"}}, service);
  CHECK_EQ(upd_rep.status, 200);
  CHECK_EQ(upd_rep.j(), json::parse(R"([{"name":"m2"}])"));
  Resp none = api().patch(path("n=eq.99"), R"({"flag":true})", {{"Prefer", "return=representation"}}, service);
  CHECK_EQ(none.status, 200);
  CHECK_EQ(none.j(), json::array());

  // Deleting n=3 and n=4 leaves the rows with n=1 and n=2, hence a count of 2.
  Resp gone = api().del(path("n=eq.3"), {}, service);
  CHECK_EQ(gone.status, 204);
  Resp gone_rep = api().del(path("n=eq.4"), {{"Prefer", "return=representation"}}, service);
  CHECK_EQ(gone_rep.status, 200);
  CHECK_EQ(gone_rep.j()[0]["name"], "b");
  CHECK_EQ(count_rows(), "2");

  Resp read = api().get(path("select=n&order=n"), {}, service);
  CHECK_EQ(read.status, 200);
  CHECK_EQ(read.header("Content-Range"), "0-1/*");
  CHECK(read.header("Content-Type").find("application/json") == 0);
  Resp empty = api().get(path("n=eq.42"), {}, service);
  CHECK_EQ(empty.header("Content-Range"), "*/*");
  // count=exact with a limit that cuts the result answers 206 with the real total, 0-0/2.
  Resp counted = api().get(path("select=n&limit=1"), {{"Prefer", "count=exact"}}, service);
  CHECK_EQ(counted.status, 206);
  CHECK_EQ(counted.header("Content-Range"), "0-0/2");
}

TEST(upserts_merge_or_ignore_duplicates) {
  reset_rows("('a', null, 1, null)");
  // merge-duplicates updates id 1 in place and inserts id 7 in the same request.
  Resp merged = api().post(path("select=id,name,n"), R"([{"id":1,"name":"a2","n":5},{"id":7,"name":"new","n":7}])",
                           {{"Prefer", "return=representation,resolution=merge-duplicates"}}, service);
  CHECK_EQ(merged.status, 201);
  CHECK_EQ(merged.j(), json::parse(R"([{"id":1,"name":"a2","n":5},{"id":7,"name":"new","n":7}])"));
  // ignore-duplicates still answers 201 while leaving id 1's name a2.
  Resp ignored = api().post(path(), R"({"id":1,"name":"ignored"})", {{"Prefer", "resolution=ignore-duplicates"}}, service);
  CHECK_EQ(ignored.status, 201);
  CHECK_EQ(Db().scalar("select name from public." + T + " where id = 1"), "a2");
  // Only the columns sent are merged: n becomes 70 while name stays new, read back as 70new; an
  // unknown conflict column is a 400.
  Resp by_column = api().post(path("on_conflict=id"), R"({"id":7,"n":70})", {{"Prefer", "resolution=merge-duplicates"}}, service);
  CHECK_EQ(by_column.status, 201);
  CHECK_EQ(Db().scalar("select n::text || name from public." + T + " where id = 7"), "70new");
  Resp bad_target = api().post(path("on_conflict=nope"), R"({"id":7})", {{"Prefer", "resolution=merge-duplicates"}}, service);
  CHECK_EQ(bad_target.status, 400);
}

TEST(single_object_requests) {
  reset_rows("('a', null, 1, null), ('b', null, 2, null)");
  // This Accept header asks for exactly one row: 2 rows or 0 rows give 406 PGRST116 with the row
  // count in details.
  httplib::Headers obj = {{"Accept", "application/vnd.pgrst.object+json"}};
  Resp one = api().get(path("select=name&n=eq.1"), obj, service);
  CHECK_EQ(one.status, 200);
  CHECK_EQ(one.j(), json::parse(R"({"name":"a"})"));
  for (const char *q : {"n=gt.0", "n=eq.7"}) {
    Resp bad = api().get(path(q), obj, service);
    CHECK_EQ(bad.status, 406);
    CHECK_EQ(bad.j()["code"], "PGRST116");
    CHECK_EQ(bad.j()["message"], "Cannot coerce the result to a single JSON object");
    CHECK_EQ(bad.j()["details"], std::string(q) == "n=gt.0" ? "The result contains 2 rows" : "The result contains 0 rows");
  }
  // The insert the app does: one row back as an object.
  Resp ins = api().post(path("select=*&limit=1"), R"({"name":"c","n":3})",
                        {{"Accept", "application/vnd.pgrst.object+json"}, {"Prefer", "return=representation"}}, service);
  CHECK_EQ(ins.status, 201);
  CHECK_EQ(ins.j()["id"], 3);
  // A singular update touching two rows is refused and rolled back.
  Resp two = api().patch(path("n=lt.3"), R"({"name":"z"})", obj, service);
  CHECK_EQ(two.status, 406);
  CHECK_EQ(Db().scalar("select count(*) from public." + T + " where name = 'z'"), "0");
}

TEST(missing_privilege_is_401_anonymous_403_signed_in) {
  std::string body = json{{"owner", "00000000-0000-0000-0000-000000000001"}, {"body", "x"}}.dump();
  // The same refusal, code 42501, is 401 for an anonymous caller and 403 for a signed-in user
  // whose row names another owner.
  Resp anon = api().post("/rest/v1/" + PRIV, body);
  CHECK_EQ(anon.status, 401);
  CHECK_EQ(anon.j()["code"], "42501");
  json s = sign_up(api(), random_email());
  std::string token = s["access_token"];
  Resp foreign = api().post("/rest/v1/" + PRIV, body, {}, token);
  CHECK_EQ(foreign.status, 403);
  CHECK_EQ(foreign.j()["code"], "42501");
  CHECK(foreign.j()["message"].get<std::string>().find("row-level security") != std::string::npos);
  // The user's own id as owner passes the policy's with check, and the row comes back with it.
  std::string uid = s["user"]["id"];
  Resp own = api().post("/rest/v1/" + PRIV + "?select=owner", json{{"owner", uid}, {"body", "mine"}}.dump(),
                        {{"Prefer", "return=representation"}}, token);
  CHECK_EQ(own.status, 201);
  CHECK_EQ(own.j()[0]["owner"], uid);
  // Each user sees only their rows; anonymous sees none (no policy: no rows, no error).
  CHECK_EQ(api().get("/rest/v1/" + PRIV + "?select=body", {}, token).j(), json::parse(R"([{"body":"mine"}])"));
  // An anonymous read of a table with no anonymous policy is an empty 200, not an error.
  Resp anon_read = api().get("/rest/v1/" + PRIV);
  CHECK_EQ(anon_read.status, 200);
  CHECK_EQ(anon_read.j(), json::array());
}

TEST(paging_past_the_1000_row_cap) {
  Db db;
  db.exec("truncate public." + T + " restart identity");
  // 1500 rows with n from 1 to 1500 and names r1 to r1500.
  db.exec("insert into public." + T + " (name, n) select 'r' || g, g from generate_series(1, 1500) g");
  Resp all = api().get(path("select=n&order=n"), {}, service);
  CHECK_EQ(all.j().size(), 1000u);
  CHECK_EQ(all.header("Content-Range"), "0-999/*");
  Resp big = api().get(path("select=n&order=n&limit=5000"), {}, service);
  CHECK_EQ(big.j().size(), 1000u);
  Resp second = api().get(path("select=n&order=n&offset=1000&limit=1000"), {}, service);
  CHECK_EQ(second.j().size(), 500u);
  CHECK_EQ(second.j()[0]["n"], 1001);
  CHECK_EQ(second.header("Content-Range"), "1000-1499/*");
  // Descending from offset 1490 leaves 10 rows, the last being n=1.
  Resp tail = api().get(path("select=n&order=n.desc&offset=1490"), {}, service);
  CHECK_EQ(tail.j().size(), 10u);
  CHECK_EQ(tail.j()[9]["n"], 1);
}

TEST(functions_with_named_arguments) {
  std::string s = T.substr(std::string("gw_test_items_").size());
  // Arguments match by name: a=1, b=2 gives 3, and the body is the bare JSON scalar.
  Resp add = api().post("/rest/v1/rpc/gw_test_add_" + s, R"({"a":1,"b":2})", {}, service);
  CHECK_EQ(add.status, 200);
  CHECK_EQ(add.body, "3");
  CHECK_EQ(api().post("/rest/v1/rpc/gw_test_add_" + s, R"({"a":5})", {}, service).body, "15");
  reset_rows("('a', null, 1, null)");
  Resp set = api().post("/rest/v1/rpc/gw_test_names_" + s, "{}", {}, service);
  CHECK_EQ(set.j()[0]["name"], "a");
  json session = sign_up(api(), random_email());
  // whoami returns auth.uid() as text, which must equal the id of the user whose token is sent.
  Resp who = api().post("/rest/v1/rpc/gw_test_whoami_" + s, "", {}, session["access_token"]);
  CHECK_EQ(who.j(), session["user"]["id"]);
  Resp missing = api().post("/rest/v1/rpc/gw_test_nope_" + s, "{}", {}, service);
  CHECK_EQ(missing.status, 404);
  CHECK_EQ(missing.j()["code"], "PGRST202");
  // An unknown argument name is a 404 as if the function were missing, while a value that is not
  // an int is 22P02 and never runs as SQL.
  Resp wrong_arg = api().post("/rest/v1/rpc/gw_test_add_" + s, R"({"a":1,"zz":2})", {}, service);
  CHECK_EQ(wrong_arg.status, 404);
  Resp bad_value = api().post("/rest/v1/rpc/gw_test_add_" + s, R"({"a":"1; drop table x"})", {}, service);
  CHECK_EQ(bad_value.status, 400);
  CHECK_EQ(bad_value.j()["code"], "22P02");
}

// Logic trees as the hosted service reads them: or/and/not nested, values in
// double quotes when they hold a reserved character, \" and \\ inside quotes.
TEST(logic_trees_select_as_hosted) {
  // The names hold a comma, quotes, parentheses, a backslash and a space; n numbers the rows 1 to
  // 9, and answers are compared as lists of n.
  reset_rows("('a,b', null, 1, null), ('say \"hi\"', null, 2, true), ('(x)', null, 3, false), "
             "('back\\slash', null, 4, null), ('two words', null, 5, null), ('\"q\"z', null, 6, null), "
             "('b', null, 7, null), ('b', null, 8, null), (null, null, 9, null)");
  struct Case {
    std::string key, tree;
    std::vector<int> ns;
  };
  // Each key is or, and or not.or, with the tree URL-encoded whole; e.g. not.or=(n.lt.3,n.gt.4)
  // keeps n 3 and 4, and or with not.and(n.gte.2,n.lte.8) keeps 1 and 9.
  std::vector<Case> cases = {
      {"or", "(n.eq.1,n.eq.3)", {1, 3}},
      {"or", "( n.eq.1 , n.eq.3 )", {1, 3}},
      {"and", "(n.gt.1,n.lt.4)", {2, 3}},
      {"not.or", "(n.lt.3,n.gt.4)", {3, 4}},
      {"or", "(n.eq.1,and(n.gte.6,n.lte.7))", {1, 6, 7}},
      {"or", "(n.eq.1,not.and(n.gte.2,n.lte.8))", {1, 9}},
      {"or", "(name.eq.\"a,b\",name.eq.\"(x)\")", {1, 3}},
      {"or", "(name.eq.\"say \\\"hi\\\"\")", {2}},
      {"or", "(name.eq.\"back\\\\slash\")", {4}},
      {"or", "(name.eq.two words)", {5}},
      {"or", "(name.eq.\"q\"z)", {6}},  // a quote not ending the value is part of it
      {"or", "(name.in.(\"a,b\",\"(x)\",b),n.eq.9)", {1, 3, 7, 8, 9}},
      {"or", "(n.not.in.(1,2,3,4,5,6,7,8),flag.is.true)", {2, 9}},
      {"or", "(name.is.null,flag.is.false)", {3, 9}},
      // A key: after ("b", 7) in name, n order (text compares as code points).
      {"or", "(name.gt.b,and(name.eq.b,n.gt.7))", {2, 4, 5, 8}},
      {"or", "(name.like.*slash,name.ilike.TWO*)", {4, 5}},
  };
  for (const auto &c : cases) {
    // order=n fixes the answer's order so the lists compare exactly.
    Resp r = api().get(path("select=n&order=n&" + c.key + "=" + url_encode(c.tree)), {}, service);
    json want = json::array();
    for (int n : c.ns) want.push_back({{"n", n}});
    CHECK_MSG(r.status == 200 && r.j() == want, c.key + "=" + c.tree + " -> " + std::to_string(r.status) + " " + r.body);
  }
  // A tree and plain filters together are all joined with AND; a tree filters updates too.
  CHECK_EQ(api().get(path("select=n&order=n&n=gt.1&or=" + url_encode("(n.eq.1,n.eq.2)")), {}, service).j(),
           json::parse(R"([{"n":2}])"));
  // The tree selects n=5 and the name (x), which is n=3, so exactly those two rows get note t.
  Resp patched = api().patch(path("or=" + url_encode("(n.eq.5,name.eq.\"(x)\")")), R"({"note":"t"})", {}, service);
  CHECK_EQ(patched.status, 204);
  CHECK_EQ(Db().scalar("select string_agg(n::text, ',' order by n) from public." + T + " where note = 't'"), "3,5");
  // Values are bound, never part of the statement.
  Resp inj = api().get(path("select=n&or=" + url_encode("(name.eq.\"x'); drop table public." + T + "; --\",n.eq.1)")), {}, service);
  // The quoted value matches no name, so only n=1 comes back, and T must still exist for the tests
  // after.
  CHECK_EQ(inj.j(), json::parse(R"([{"n":1}])"));
}

TEST(malformed_logic_trees_get_postgrest_errors) {
  reset_rows("('a', null, 1, null)");
  struct Case {
    std::string query;
    std::string code;
  };
  // Parse faults, such as an unclosed or empty tree, an unknown operator or logic word, a bad is
  // value or a dotted key before or, are PGRST100, while an unknown column and a bad int come from
  // the database as 42703 and 22P02.
  std::vector<Case> cases = {
      {"or=" + url_encode("(n.eq.1"), "PGRST100"},   {"or=" + url_encode("()"), "PGRST100"},
      {"or=" + url_encode("(n.eqq.1)"), "PGRST100"},
      {"or=" + url_encode("(n.eq.1,xor(n.eq.2))"), "PGRST100"},
      {"or=" + url_encode("(flag.is.maybe)"), "PGRST100"},
      {"or=" + url_encode("(nope.eq.1)"), "42703"},  {"or=" + url_encode("(n.eq.abc)"), "22P02"},
      {"x.or=" + url_encode("(n.eq.1)"), "PGRST100"},
  };
  for (const auto &c : cases) {
    Resp r = api().get(path(c.query), {}, service);
    CHECK_MSG(r.status == 400 && r.j().value("code", "") == c.code, c.query + " -> " + std::to_string(r.status) + " " + r.body);
  }
}

TEST(malformed_requests_get_postgrest_errors) {
  reset_rows("('a', null, 1, null)");
  struct Case {
    std::string method, query, body;
    int status;
    std::string code;
  };
  // A filter without an operator, as in n=1, is PGRST100; {"id":1} collides with the row
  // reset_rows inserted, hence 409 and 23505.
  std::vector<Case> cases = {
      {"GET", "n=eqq.1", "", 400, "PGRST100"},
      {"GET", "n=1", "", 400, "PGRST100"},
      {"GET", "flag=is.maybe", "", 400, "PGRST100"},
      {"GET", "n=eq.abc", "", 400, "22P02"},
      {"GET", "nope=eq.1", "", 400, "42703"},
      {"GET", "select=nope", "", 400, "42703"},
      {"GET", "order=n.sideways", "", 400, "PGRST100"},
      {"GET", "limit=-1", "", 400, "PGRST100"},
      {"GET", "select=other(*)", "", 400, "PGRST200"},
      {"POST", "", "{not json", 400, "PGRST102"},
      {"POST", "", "42", 400, "PGRST102"},
      {"POST", "", R"({"nope":1})", 400, "PGRST204"},
      {"POST", "", R"([{"n":1}, 5])", 400, "PGRST102"},
      {"POST", "", R"({"id":1})", 409, "23505"},
      {"PATCH", "n=eq.1", R"({"n":"x"})", 400, "22P02"},
  };
  for (const auto &c : cases) {
    Resp r = c.method == "GET"    ? api().get(path(c.query), {}, service)
             : c.method == "POST" ? api().post(path(c.query), c.body, {}, service)
                                  : api().patch(path(c.query), c.body, {}, service);
    CHECK_MSG(r.status == c.status, c.method + " " + c.query + " " + c.body + " -> " + std::to_string(r.status) + " " + r.body);
    CHECK_MSG(r.j().value("code", "") == c.code, c.method + " " + c.query + " -> " + r.body);
    // Every error must also carry message, details and hint keys.
    CHECK(r.j().contains("message") && r.j().contains("details") && r.j().contains("hint"));
  }
  // An unknown table is 404 PGRST205, Accept-Profile auth is 406 and a form-encoded body is 415;
  // none of these wrote a row, as the count of 1 shows.
  Resp unknown = api().get("/rest/v1/gw_test_no_such_table", {}, service);
  CHECK_EQ(unknown.status, 404);
  CHECK_EQ(unknown.j()["code"], "PGRST205");
  Resp profile = api().get(path(), {{"Accept-Profile", "auth"}}, service);
  CHECK_EQ(profile.status, 406);
  Resp form = api().post(path(), "name=x", {}, service, "application/x-www-form-urlencoded");
  CHECK_EQ(form.status, 415);
  CHECK_EQ(count_rows(), "1");
}

TEST(injection_attempts_change_nothing) {
  reset_rows("('a', 'a@x.test', 1, null), ('b', 'b@x.test', 2, null)");
  std::string drop = url_encode("; drop table public." + T + "; --");
  // Each path puts SQL text in a table name, select, filter column, value, in list, order, limit
  // or function name.
  std::vector<std::string> paths = {
      "/rest/v1/" + T + url_encode("; delete from public." + T),
      "/rest/v1/" + url_encode(T + "\"; delete from public.\"" + T),
      path("select=" + url_encode("name, (select 1)")),
      path("select=" + url_encode("name\" from pg_user; --")),
      path(url_encode("name\"=1 or \"1") + "=eq.x"),
      path("n=eq.1" + drop),
      path("name=eq." + url_encode("x' or '1'='1")),
      path("name=in.(" + url_encode("a') or true; --") + ")"),
      path("order=" + url_encode("n; drop table x")),
      path("order=" + url_encode("(select 1)")),
      path("limit=" + url_encode("1; delete from x")),
      "/rest/v1/rpc/" + url_encode("pg_sleep\"(5); --"),
  };
  for (const auto &p : paths) {
    Resp r = api().get(p, {}, service);
    // Each answer must be an error below 500 or an empty array, never rows or a server error.
    CHECK_MSG(r.status >= 400 || r.j() == json::array(), p + " -> " + std::to_string(r.status) + " " + r.body);
    CHECK(r.status < 500);
  }
  Resp del = api().del(path("n=eq.1" + drop), {}, service);
  CHECK(del.status >= 400);
  // The quote stays inside the value, which no name equals, so the update matches nothing and is
  // 204.
  Resp patch = api().patch(path("name=eq." + url_encode("a' or 1=1 --")), R"({"name":"pwned"})", {}, service);
  CHECK_EQ(patch.status, 204);
  // A JSON key that is not a column is a 400, whatever text it holds.
  Resp body_key = api().post(path(), R"({"name\") values ('x'); drop table t; --":"v"})", {}, service);
  CHECK_EQ(body_key.status, 400);
  CHECK_EQ(count_rows(), "2");
  CHECK_EQ(Db().scalar("select count(*) from public." + T + " where name = 'pwned'"), "0");
}

TEST(api_key_and_jwt_checks) {
  Api no_key(env("SUPABASE_URL"));
  no_key.send_apikey = false;
  Resp missing = no_key.get(path());
  CHECK_EQ(missing.status, 401);
  CHECK_EQ(missing.j()["message"], "No API key found in request");
  Resp wrong = api().get(path(), {{"apikey", "not-the-key"}});
  CHECK_EQ(wrong.status, 401);
  CHECK_EQ(wrong.j()["message"], "Invalid API key");
  // An API key in the query string is accepted when no apikey header is sent.
  Resp in_query = no_key.get(path("apikey=" + env("SUPABASE_ANON_KEY")), {{"Authorization", "Bearer " + service}});
  CHECK_EQ(in_query.status, 200);

  json claims = {{"role", "service_role"}, {"exp", 4102444800LL}};
  // A token signed with another secret is PGRST301 with invalid_token in WWW-Authenticate,
  // whatever role it claims.
  Resp forged = api().get(path(), {}, sign_hs256(claims, "some-other-secret-that-is-long-enough-32"));
  CHECK_EQ(forged.status, 401);
  CHECK_EQ(forged.j()["code"], "PGRST301");
  CHECK(forged.header("WWW-Authenticate").find("invalid_token") != std::string::npos);
  Resp garbage = api().get(path(), {}, "abc");
  CHECK_EQ(garbage.status, 401);
  CHECK_EQ(garbage.j()["code"], "PGRST301");
  // Valid tokens can be made only when the secret is known: expired 120 seconds ago is PGRST303,
  // 10 seconds ago still passes, so the leeway lies between the two.
  if (auto secret = jwt_secret()) {
    long long now = std::time(nullptr);
    Resp expired = api().get(path(), {}, sign_hs256({{"role", "service_role"}, {"exp", now - 120}}, *secret));
    CHECK_EQ(expired.status, 401);
    CHECK_EQ(expired.j()["code"], "PGRST303");
    CHECK_EQ(expired.j()["message"], "JWT expired");
    Resp skew = api().get(path(), {}, sign_hs256({{"role", "service_role"}, {"exp", now - 10}}, *secret));
    CHECK_EQ(skew.status, 200);
    // The gateway's internal roles are never reachable through a token.
    Resp admin = api().get(path(), {}, sign_hs256({{"role", "supabase_auth_admin"}, {"exp", now + 60}}, *secret));
    CHECK_EQ(admin.status, 403);
  }
}

// Plain filters and trees read operators and values with one grammar: what a
// plain filter selects, the same filter inside a tree selects too.
TEST(plain_filters_and_trees_select_alike) {
  Db db;
  db.exec("truncate public." + TAGS);
  // Row 1's name holds quotes and a backslash and row 5 has NULL tags, so no array filter can
  // match row 5.
  db.exec("insert into public." + TAGS + R"( values (1, '"a\"', '{a,b}'), (2, 'b', '{b}'), (3, '"a\",b', '{c}'),)"
          R"( (4, 'x\', '{a}'), (5, 'say "hi"', null))");
  struct Case {
    std::string plain_key, plain, tree;
    std::vector<int> ids;
  };
  const std::vector<Case> cases = {
      {"tags", "cs.{a}", "tags.cs.{a}", {1, 4}},
      {"tags", "cd.{a,b}", "tags.cd.{a,b}", {1, 2, 4}},
      {"tags", "ov.{c,b}", "tags.ov.{c,b}", {1, 2, 3}},
      {"tags", "not.cs.{b}", "tags.not.cs.{b}", {3, 4}},
      // A backslash before the closing quote keeps the quote open: the items
      // are the plain texts "a\" (quotes and all) and b.
      {"name", R"(in.("a\",b))", R"(name.in.("a\",b))", {1, 2}},
      {"name", R"(in.("x\\"))", R"(name.in.("x\\"))", {4}},
      {"name", R"(in.("say \"hi\"",b))", R"(name.in.("say \"hi\"",b))", {2, 5}},
  };
  for (const auto &c : cases) {
    json want = json::array();
    for (int id : c.ids) want.push_back({{"id", id}});
    std::string base = "/rest/v1/" + TAGS + "?select=id&order=id&";
    // The plain form goes under its column's key and the tree form wraps the same filter, column
    // first, in or=( ), so both must give the same ids.
    Resp plain = api().get(base + c.plain_key + "=" + url_encode(c.plain), {}, service);
    Resp tree = api().get(base + "or=" + url_encode("(" + c.tree + ")"), {}, service);
    CHECK_MSG(plain.status == 200 && plain.j() == want, c.plain + " -> " + std::to_string(plain.status) + " " + plain.body);
    CHECK_MSG(tree.status == 200 && tree.j() == want, c.tree + " -> " + std::to_string(tree.status) + " " + tree.body);
  }
}

// The database cannot hold a NUL in a text; the gateway handed values over as
// C strings, so "a<NUL>b" was read as "a". It is refused as the hosted service
// refuses it, before anything is read or written.
TEST(a_nul_is_refused_never_cut) {
  reset_rows("('a', null, 1, null), ('a', null, 2, null)");
  // A percent-encoded NUL, placed in turn in a value, a tree, an in list, select, order and a
  // column name; each must be 400 with 22021 and no rows.
  const std::string nul = "%00";
  for (const std::string &query : {"name=eq.a" + nul + "b", "or=" + url_encode("(name.eq.a") + nul + url_encode(")"),
                                    "name=in.(a" + nul + ")", "select=name" + nul, "order=n" + nul + ".desc",
                                    "name" + nul + "=eq.a"}) {
    Resp r = api().get(path(query), {}, service);
    CHECK_MSG(r.status == 400 && r.j().value("code", "") == "22021", query + " -> " + std::to_string(r.status) + " " + r.body);
    CHECK_MSG(!r.j().is_array(), query + " read rows: " + r.body);
  }
  // Both rows are named a, so a value cut at the NUL would match both; the count of 2 and no note
  // cut show nothing ran.
  Resp patch = api().patch(path("name=eq.a" + nul + "b"), R"({"note":"cut"})", {}, service);
  CHECK_EQ(patch.status, 400);
  Resp del = api().del(path("name=eq.a" + nul + "b"), {}, service);
  CHECK_EQ(del.status, 400);
  CHECK_EQ(count_rows(), "2");
  CHECK_EQ(Db().scalar("select count(*) from public." + T + " where note = 'cut'"), "0");
  // In a JSON body too: a function's text argument is not cut at the NUL.
  std::string s = T.substr(std::string("gw_test_items_").size());
  Resp echo = api().post("/rest/v1/rpc/gw_test_echo_" + s, R"({"t":"a\u0000b"})", {}, service);
  CHECK_MSG(echo.status == 400 && echo.j().value("code", "") == "22021", std::to_string(echo.status) + " " + echo.body);
  CHECK_EQ(api().post("/rest/v1/rpc/gw_test_echo_" + s, R"({"t":"ab"})", {}, service).body, "\"ab\"");
  Resp row = api().post(path(), R"({"name":"a\u0000b"})", {}, service);
  CHECK_EQ(row.status, 400);
  CHECK_EQ(count_rows(), "2");
}

// A page asked for with a Range header would be answered with every row: the
// header is refused, and a write that brings one changes nothing.
TEST(a_range_header_is_refused) {
  reset_rows("('a', null, 1, null), ('b', null, 2, null), ('c', null, 3, null)");
  httplib::Headers range = {{"Range", "0-0"}, {"Range-Unit", "items"}};
  // The initializer list sends both requests before either is checked, so the write has run by
  // then, and the z count shows it changed nothing.
  for (const Resp &r : {api().get(path("select=n"), range, service), api().patch(path(), R"({"name":"z"})", range, service)}) {
    CHECK_MSG(r.status == 416 && r.j().value("code", "") == "PGRST103", std::to_string(r.status) + " " + r.body);
  }
  CHECK_EQ(Db().scalar("select count(*) from public." + T + " where name = 'z'"), "0");
}

// A NUL in the path: a name cut short there would name another relation,
// function or object. Refused as the database words it, in each service's shape.
TEST(a_nul_in_the_path_is_refused_everywhere) {
  reset_rows("('a', null, 1, null)");
  std::string s = T.substr(std::string("gw_test_items_").size());
  // The paths reach the REST, function, storage and auth services; each is tried with GET and with
  // a POST carrying a JSON body.
  const std::vector<std::string> paths = {
      "/rest/v1/" + T + "%00x", "/rest/v1/" + T + "%00", "/rest/v1/rpc/gw_test_echo_" + s + "%00x",
      "/storage/v1/object/public/avatar/a%00b.png", "/storage/v1/object/avatar/img%00/a.png", "/auth/v1/user%00",
  };
  for (const auto &p : paths) {
    for (const Resp &r : {api().get(p, kV2024Rest, service), api().post(p, R"({"t":"x"})", kV2024Rest, service)}) {
      CHECK_MSG(r.status == 400 && r.j().value("code", "") == "22021", p + " -> " + std::to_string(r.status) + " " + r.body);
    }
  }
  // T still holds its one row, so no POST wrote under a shortened name.
  CHECK_EQ(count_rows(), "1");
}

// Prefer as a hosted project takes it: max-affected bounds an update, a delete
// or a function's rows with strict handling (and is ignored without it); with
// strict handling a preference this backend does not carry out is refused.
// A refused write changes nothing.
TEST(preferences_are_honoured_or_refused) {
  std::string s = T.substr(std::string("gw_test_items_").size());
  struct Case {
    std::string method, query, prefer;
    int status;
    std::string code, after, range;  // after: the names of the rows left, in order of n
  };
  // Every case starts from rows a to e with n 1 to 5, so untouched means the request changed
  // nothing.
  const std::string untouched = "a,b,c,d,e";
  // max-affected=1 against 5 matched rows is PGRST124 and undone, while 5 passes, and without
  // handling=strict the bound is ignored; n > 3 matches two rows, giving 0-1/2; unsupported
  // preferences and max-affected=one are PGRST122; gw_test_names_ yields 5 rows, and on
  // gw_test_add_, which returns one int, max-affected is PGRST128.
  const std::vector<Case> cases = {
      {"PATCH", "n=gt.0", "handling=strict, max-affected=1", 400, "PGRST124", untouched, ""},
      {"PATCH", "n=gt.0", "handling=strict,max-affected=5", 204, "", "z,z,z,z,z", "0-4/*"},
      {"PATCH", "n=gt.0", "max-affected=1", 204, "", "z,z,z,z,z", "0-4/*"},
      {"PATCH", "n=gt.3", "handling=strict, max-affected=2, count=exact, return=representation", 200, "", "a,b,c,z,z", "0-1/2"},
      {"DELETE", "n=gt.0", "handling=strict, max-affected=4", 400, "PGRST124", untouched, ""},
      {"DELETE", "n=gt.0", "handling=strict, max-affected=4, return=representation", 400, "PGRST124", untouched, ""},
      {"DELETE", "n=eq.9", "handling=strict, max-affected=0, count=exact", 204, "", untouched, "*/0"},
      {"POST", "", "handling=strict, max-affected=0", 201, "", "a,b,c,d,e,z", "*/*"},
      {"POST", "", "handling=strict, missing=default", 400, "PGRST122", untouched, ""},
      {"POST", "", "missing=default", 201, "", "a,b,c,d,e,z", "*/*"},
      {"PATCH", "n=eq.1", "handling=strict, tx=rollback", 400, "PGRST122", untouched, ""},
      {"PATCH", "n=eq.1", "handling=strict, max-affected=one", 400, "PGRST122", untouched, ""},
      {"GET", "select=n", "handling=strict, timezone=UTC", 400, "PGRST122", untouched, ""},
      {"GET", "select=n", "handling=strict, count=exact, return=minimal, tx=commit", 200, "", untouched, "0-4/5"},
      {"RPC", "gw_test_names_" + s, "handling=strict, max-affected=4", 400, "PGRST124", untouched, ""},
      {"RPC", "gw_test_names_" + s, "handling=strict, max-affected=5, count=exact", 200, "", untouched, "0-4/5"},
      {"RPC", "gw_test_add_" + s, "handling=strict, max-affected=5", 400, "PGRST128", untouched, ""},
      {"RPC", "gw_test_add_" + s, "handling=strict, params=single-object", 400, "PGRST122", untouched, ""},
  };
  for (const auto &c : cases) {
    reset_rows("('a', null, 1, null), ('b', null, 2, null), ('c', null, 3, null), ('d', null, 4, null), ('e', null, 5, null)");
    httplib::Headers h = {{"Prefer", c.prefer}};
    // Function cases pass a=1 to the add function and an empty object to the others, chosen by the
    // name.
    Resp r = c.method == "PATCH"  ? api().patch(path(c.query), R"({"name":"z"})", h, service)
             : c.method == "DELETE" ? api().del(path(c.query), h, service)
             : c.method == "POST"   ? api().post(path(c.query), R"({"name":"z","n":6})", h, service)
             : c.method == "GET"    ? api().get(path(c.query), h, service)
                                    : api().post("/rest/v1/rpc/" + c.query, c.query.find("_add_") != std::string::npos ? R"({"a":1})" : "{}", h, service);
    std::string what = c.method + " " + c.query + " [" + c.prefer + "] -> " + std::to_string(r.status) + " " + r.body;
    CHECK_MSG(r.status == c.status, what);
    if (!c.code.empty()) CHECK_MSG(r.j().value("code", "") == c.code, what);
    if (!c.range.empty()) CHECK_MSG(r.header("Content-Range") == c.range, what + " Content-Range " + r.header("Content-Range"));
    // coalesce makes an emptied table compare as the empty string, as the delete of every row
    // expects.
    CHECK_MSG(Db().scalar("select coalesce(string_agg(name, ',' order by n), '') from public." + T) == c.after, what);
  }
  // Two Prefer headers are read as one list: both unsupported preferences appear in details, in
  // the order sent.
  Resp refused = api().get(path(), {{"Prefer", "handling=strict, timezone=UTC"}, {"Prefer", "missing=default"}}, service);
  CHECK_EQ(refused.j()["message"], "Invalid preferences given with handling=strict");
  CHECK_EQ(refused.j()["details"], "Invalid preferences: timezone=UTC, missing=default");
  // details counts the rows the refused delete would have touched, all 5.
  Resp exceeded = api().del(path("n=gt.0"), {{"Prefer", "handling=strict, max-affected=1"}}, service);
  CHECK_EQ(exceeded.j()["message"], "Query result exceeds max-affected preference constraint");
  CHECK_EQ(exceeded.j()["details"], "The query affects 5 rows");
}

// An update or a delete without a filter is refused as on a hosted project and
// changes nothing; any filter, even one every row passes, lets it run.
TEST(a_write_without_a_filter_changes_nothing) {
  struct Case {
    std::string method, query, body, prefer;
    int status;
    std::string message, after;  // after: the names of the rows left, in order of n
  };
  const std::string untouched = "a,b";
  // No query, select alone or order alone counts as no filter; an empty body {} is 204 and changes
  // nothing, and a filter every row passes, such as or=(n.gt.0,n.is.null), lets the write run.
  const std::vector<Case> cases = {
      {"DELETE", "", "", "", 400, "DELETE requires a WHERE clause", untouched},
      {"DELETE", "select=n", "", "return=representation", 400, "DELETE requires a WHERE clause", untouched},
      {"PATCH", "", R"({"flag":true})", "", 400, "UPDATE requires a WHERE clause", untouched},
      {"PATCH", "order=n", R"({"name":"z"})", "return=representation", 400, "UPDATE requires a WHERE clause", untouched},
      {"PATCH", "", "{}", "", 204, "", untouched},
      {"DELETE", "n=gt.0", "", "", 204, "", ""},
      {"PATCH", "or=(n.gt.0,n.is.null)", R"({"name":"z"})", "", 204, "", "z,z"},
  };
  for (const auto &c : cases) {
    reset_rows("('a', null, 1, null), ('b', null, 2, null)");
    httplib::Headers h = {{"Prefer", c.prefer}};
    Resp r = c.method == "PATCH" ? api().patch(path(c.query), c.body, h, service) : api().del(path(c.query), h, service);
    std::string what = c.method + " ?" + c.query + " " + c.body + " -> " + std::to_string(r.status) + " " + r.body;
    CHECK_MSG(r.status == c.status, what);
    // The whole error object is compared, so details and hint must be JSON null and no other key
    // may appear.
    if (!c.message.empty())
      CHECK_MSG(r.j() == json({{"code", "21000"}, {"details", nullptr}, {"hint", nullptr}, {"message", c.message}}), what);
    CHECK_MSG(Db().scalar("select coalesce(string_agg(name, ',' order by n), '') from public." + T) == c.after, what);
  }
}

// Texts stored before the text limits keep their rows editable: a limited text
// is checked only where it is new or changed, and a new over-long text is still
// refused with 23514 and the limit's name, through the table and through the
// functions that write many rows.
TEST(an_old_over_long_text_leaves_its_row_editable) {
  std::string user = sign_up(api(), random_email())["access_token"];
  // A fresh user creates a book, whose id becomes the book_id of the contact stored below.
  json b = api().post("/rest/v1/book?select=id", R"({"name":"old texts"})", {{"Prefer", "return=representation"}}, user).j();
  std::string book = std::to_string(b[0]["id"].get<long long>());
  std::string long_text(30000, 'd');
  // Stored as it was before the limits (the limits are not checked on this path).
  Db db;
  // The setting holds for this Db session only, so the insert runs on the same connection that set
  // it.
  db.exec("set session_replication_role = replica");
  std::string id = db.scalar("insert into public.contact (book_id, cid, alias, description) values (" + book +
                             ", 1, 'Old', repeat('d', 30000)) returning id::text");
  std::string row = "/rest/v1/contact?id=eq." + id;
  Resp favourite = api().patch(row, R"({"favourite":true})", {}, user);
  CHECK_MSG(favourite.status == 204, std::to_string(favourite.status) + " " + favourite.body);
  // The whole form sent back with the old text unchanged.
  Resp form = api().patch(row, json{{"alias", "Renamed"}, {"description", long_text}, {"active", false}}.dump(), {}, user);
  CHECK_MSG(form.status == 204, std::to_string(form.status) + " " + form.body);
  // alias, favourite and length joined: Renamed, true from the first update, and 30000.
  CHECK_EQ(Db().scalar("select alias || favourite::text || char_length(description) from public.contact where id = " + id),
           "Renamedtrue30000");
  // A refusal must be 400 with code 23514 and the limit's name in double quotes in the message.
  auto too_long = [](const Resp &r, const std::string &name) {
    CHECK_MSG(r.status == 400 && r.j().value("code", "") == "23514" &&
                  r.j().value("message", "").find("\"" + name + "\"") != std::string::npos,
              name + ": " + std::to_string(r.status) + " " + r.body);
  };
  // One character more than the stored 30000 makes the text a changed one, so the limit applies.
  too_long(api().patch(row, json{{"description", long_text + "e"}}.dump(), {}, user), "contact_description_length");
  // New texts of 20001 characters for alias and description and 501 for the book and tag names are
  // each refused, through the table and through the functions.
  too_long(api().post("/rest/v1/contact", json{{"book_id", std::stoll(book)}, {"cid", 2}, {"alias", std::string(20001, 'a')}}.dump(), {}, user),
           "contact_alias_length");
  too_long(api().post("/rest/v1/rpc/import_contacts",
                      json{{"p_book_id", std::stoll(book)}, {"p_group_id", nullptr}, {"p_avatar_url", ""},
                           {"p_contacts", json::array({{{"cid", "3"}, {"alias", "ok"}, {"description", std::string(20001, 'x')}}})}}.dump(),
                      {}, user),
           "contact_description_length");
  too_long(api().post("/rest/v1/rpc/save_book", json{{"book_id", std::stoll(book)}, {"fields", {{"name", std::string(501, 'n')}}}}.dump(), {}, user),
           "book_name_length");
  too_long(api().post("/rest/v1/tag", json{{"name", std::string(501, 't')}}.dump(), {}, user), "tag_name_length");
  // One contact and the book's old name remain, joined as 1old texts, so none of the refused
  // writes changed anything.
  CHECK_EQ(Db().scalar("select count(*) || (select name from public.book where id = " + book + ") from public.contact where book_id = " + book),
           "1old texts");
}

// A view over a join takes no insert, update or delete: a client's error (the
// missing privilege first, as for any write), and nothing changes.
TEST(writes_to_a_view_that_takes_none_change_nothing) {
  reset_rows("('a', null, 1, null), ('b', null, 2, null)");
  std::string user = sign_up(api(), random_email())["access_token"];
  struct Case {
    std::string view, bearer;
    int status;
    std::string code;
  };
  // JOINED refuses writes with 405 and 55000 for service and user alike; LOCKED fails first on
  // privilege, 401 with an empty bearer and 403 for the user.
  const std::vector<Case> cases = {
      {JOINED, service, 405, "55000"}, {JOINED, user, 405, "55000"},
      {LOCKED, "", 401, "42501"},      {LOCKED, user, 403, "42501"},
  };
  for (const auto &c : cases) {
    std::string base = "/rest/v1/" + c.view;
    // POST is tried plain and with return=representation, which must not change the answer.
    std::vector<std::pair<std::string, Resp>> answers = {
        {"POST", api().post(base, R"({"name":"x","n":3})", {}, c.bearer)},
        {"POST representation", api().post(base, R"({"name":"x","n":3})", {{"Prefer", "return=representation"}}, c.bearer)},
        {"PATCH", api().patch(base + "?n=eq.1", R"({"name":"x"})", {}, c.bearer)},
        {"DELETE", api().del(base + "?n=eq.1", {}, c.bearer)},
    };
    for (const auto &[what, r] : answers) {
      CHECK_MSG(r.status == c.status && r.j().value("code", "") == c.code,
                what + " " + c.view + " -> " + std::to_string(r.status) + " " + r.body);
    }
  }
  // T's rows are still a and b after all sixteen attempts.
  CHECK_EQ(Db().scalar("select string_agg(name, ',' order by n) from public." + T), "a,b");
  // The contact list's view, as the app's user meets it.
  json b = api().post("/rest/v1/book?select=id", R"({"name":"views"})", {{"Prefer", "return=representation"}}, user).j();
  std::string book = std::to_string(b[0]["id"].get<long long>());
  json contact = api().post("/rest/v1/contact?select=id", R"({"book_id":)" + book + R"(,"cid":7,"alias":"Anna"})",
                            {{"Prefer", "return=representation"}}, user).j();
  std::string id = std::to_string(contact[0]["id"].get<long long>());
  // Every write through contact_list_view must be a client error, and Anna stays the only alias in
  // the book.
  for (const Resp &r : {api().post("/rest/v1/contact_list_view", R"({"alias":"x","book_id":)" + book + "}", {}, user),
                        api().patch("/rest/v1/contact_list_view?id=eq." + id, R"({"alias":"x"})", {}, user),
                        api().del("/rest/v1/contact_list_view?id=eq." + id, {}, user)}) {
    CHECK_MSG(r.status >= 400 && r.status < 500, std::to_string(r.status) + " " + r.body);
  }
  CHECK_EQ(Db().scalar("select string_agg(alias, ',') from public.contact where book_id = " + book), "Anna");
}

// All four variables must be set or the run is skipped with 77; setup and teardown run once around
// the whole run, not around each case.
int main() {
  return run_all({"SUPABASE_URL", "SUPABASE_ANON_KEY", "SUPABASE_SERVICE_KEY", "DATABASE_URL"}, setup, teardown);
}
