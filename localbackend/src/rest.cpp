// The REST service: /rest/v1/<table or view> and /rest/v1/rpc/<function>,
// answering as the hosted REST service (PostgREST 13) does. Every name from a
// request is checked against the catalog and quoted; every value is a bound
// parameter, sent untyped so PostgreSQL reads it as a literal of the column's type.
#include "answer_spool.h"
#include "app.h"
#include "input_checks.h"
#include "jwt.h"
#include "rest_grammar.h"
#include "rest_errors.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_set>

namespace lb {
namespace {

struct Column {
  std::string name;
  std::string type;
  bool pk = false;
};

struct Relation {
  std::string name;
  std::vector<Column> cols;
  // "/*oid:xmin*/ ": put in front of every statement on the relation, so a
  // statement prepared before the table changed is never reused after.
  std::string tag;
  // What the relation takes, as pg_relation_is_updatable says (INSTEAD OF
  // triggers and rules counted): a view over a join takes no write at all.
  int writable = kWritable;
  std::string kind = "table";  // or "view", as the database's messages name it
  static constexpr int kUpdate = 1 << 2, kInsert = 1 << 3, kDelete = 1 << 4;
  static constexpr int kWritable = kUpdate | kInsert | kDelete;
  const Column *find(const std::string &n) const {
    for (const auto &c : cols)
      if (c.name == n) return &c;
    return nullptr;
  }
  std::string qualified() const { return "\"public\"." + quote_ident(name); }
};

struct Sql {
  std::string text;
  Params params;
  std::string bind(Param p) {
    // A value is handed to the database as a C string: a NUL would cut it short.
    if (p && p->find('\0') != std::string::npos) {
      GrammarError e = nul_error();
      throw RestError(400, e.code, e.what());
    }
    params.push_back(std::move(p));
    return "$" + std::to_string(params.size());
  }
};

const Column &column_of(const Relation &rel, const std::string &name) {
  const Column *c = rel.find(name);
  if (!c) throw RestError(400, "42703", "column " + rel.name + "." + name + " does not exist");
  return *c;
}

// --- select, filters, order as SQL ----------------------------------------------

std::string select_list(const Relation &rel, const std::vector<SelectItem> &items, const std::string &qualifier) {
  if (items.empty()) return qualifier + ".*";
  std::string out;
  for (const auto &item : items) {
    if (item.embedded) {
      throw RestError(400, "PGRST200",
                      "Could not find a relationship between '" + rel.name + "' and '" + item.column + "' in the schema cache",
                      "Searched for a foreign key relationship between '" + rel.name + "' and '" + item.column +
                          "' in the schema 'public', but no matches were found.");
    }
    if (item.column == "*") {
      out += (out.empty() ? "" : ", ") + qualifier + ".*";
      continue;
    }
    column_of(rel, item.column);
    out += (out.empty() ? "" : ", ") + qualifier + "." + quote_ident(item.column) + " AS " +
           quote_ident(item.alias.empty() ? item.column : item.alias);
  }
  return out;
}

// One filter as SQL; its value (or each item of "in") is a bound parameter.
std::string filter_sql(const Relation &rel, const Filter &f, Sql &sql) {
  const Column &col = column_of(rel, f.column);
  std::string lhs = rel.qualified() + "." + quote_ident(col.name);
  std::string expr;
  if (f.op == "is") {
    if (f.value == "null") expr = lhs + " IS NULL";
    else if (f.value == "not_null") expr = lhs + " IS NOT NULL";
    else if (f.value == "true") expr = lhs + " IS TRUE";
    else if (f.value == "false") expr = lhs + " IS FALSE";
    else expr = lhs + " IS UNKNOWN";
  } else if (f.op == "in") {
    if (f.items.empty()) {
      expr = "false";
    } else {
      expr = lhs + " IN (";
      for (std::size_t i = 0; i < f.items.size(); ++i) expr += (i ? ", " : "") + sql.bind(f.items[i]);
      expr += ")";
    }
  } else {
    std::string value = f.value;
    if (f.op == "like" || f.op == "ilike") std::replace(value.begin(), value.end(), '*', '%');
    expr = lhs + " " + operator_sql(f.op) + " " + sql.bind(std::move(value));
  }
  return f.negate ? "NOT (" + expr + ")" : expr;
}

// A plain filter, or a logic tree ("or=(…)", "and=(…)", "not.or=(…)") as one SQL condition.
std::string condition_sql(const Relation &rel, const LogicNode &n, Sql &sql) {
  if (n.kind == LogicNode::Kind::Filter) return filter_sql(rel, n.filter, sql);
  std::string out;
  for (const auto &child : n.children)
    out += (out.empty() ? "" : (n.kind == LogicNode::Kind::And ? " AND " : " OR ")) + condition_sql(rel, child, sql);
  return (n.negate ? "NOT (" : "(") + out + ")";
}

std::string where_clause(const Relation &rel, const RestQuery &q, Sql &sql) {
  std::string out;
  for (const auto &cond : q.where) out += (out.empty() ? " WHERE " : " AND ") + condition_sql(rel, cond, sql);
  return out;
}

std::string order_clause(const Relation &rel, const RestQuery &q) {
  std::string out;
  for (const auto &t : q.order) {
    const Column &col = column_of(rel, t.column);
    out += (out.empty() ? " ORDER BY " : ", ") + rel.qualified() + "." + quote_ident(col.name);
    if (t.ascending) out += *t.ascending ? " ASC" : " DESC";
    if (t.nulls_first) out += *t.nulls_first ? " NULLS FIRST" : " NULLS LAST";
  }
  return out;
}

// --- request details -----------------------------------------------------------

// Every Prefer header of the request, in order.
std::vector<std::string> prefer_headers(const httplib::Request &req) {
  std::vector<std::string> prefer;
  auto n = req.get_header_value_count("Prefer");
  for (std::size_t i = 0; i < n; ++i) prefer.push_back(req.get_header_value("Prefer", i));
  return prefer;
}

// The request's query string and Prefer headers, read once before anything
// touches the database.
RestQuery query_of(const httplib::Request &req) {
  try {
    return parse_rest_query(req.params, prefer_headers(req));
  } catch (const GrammarError &e) {
    throw RestError(400, e.code, e.what(), e.details);
  }
}

bool wants_object(const httplib::Request &req) {
  return req.get_header_value("Accept").find("application/vnd.pgrst.object") != std::string::npos;
}

void check_profile(const httplib::Request &req) {
  const char *h = (req.method == "GET" || req.method == "HEAD") ? "Accept-Profile" : "Content-Profile";
  std::string p = req.get_header_value(h);
  if (!p.empty() && p != "public")
    throw RestError(406, "PGRST106", "Invalid schema: " + p, "", "Only the following schemas are exposed: public");
}

void check_json_body(const httplib::Request &req) {
  std::string ct = lower(req.get_header_value("Content-Type"));
  if (!ct.empty() && ct.find("application/json") == std::string::npos && ct.find("+json") == std::string::npos)
    throw RestError(415, "PGRST107", "The request's Content-Type '" + req.get_header_value("Content-Type") +
                                          "' is not supported");
}

// The caller from the bearer token; PostgREST's JWT errors otherwise.
Caller rest_caller(App &app, const httplib::Request &req) {
  Caller c;
  std::string token = bearer_token(req);
  if (token.empty()) return c;
  auto parts = std::count(token.begin(), token.end(), '.') + 1;
  if (parts != 3) throw RestError::jwt(401, "PGRST301", "Expected 3 parts in JWT; got " + std::to_string(parts));
  auto r = jwt_verify_hs256(token, app.cfg().jwt_secret, App::now());
  switch (r.error) {
    case JwtError::None: break;
    case JwtError::Malformed: throw RestError::jwt(401, "PGRST301", "JWT cryptographic operation failed");
    case JwtError::BadAlgorithm: throw RestError::jwt(401, "PGRST301", "Wrong or unsupported encoding algorithm");
    case JwtError::BadSignature: throw RestError::jwt(401, "PGRST301", "No suitable key or wrong key type");
    case JwtError::Expired: throw RestError::jwt(401, "PGRST303", "JWT expired");
    case JwtError::NotYetValid: throw RestError::jwt(401, "PGRST303", "JWT not yet valid");
    case JwtError::IssuedInFuture: throw RestError::jwt(401, "PGRST303", "JWT issued at future");
  }
  c.has_token = true;
  auto role = r.claims.find("role");
  bool role_given = role != r.claims.end() && role->is_string();
  if (role_given) c.role = role->get<std::string>();
  c.claims = std::move(r.claims);
  c.claims["role"] = c.role;
  // The claims as the token gave them (the usual case): their text is the token's own.
  if (role_given) c.claims_text = std::move(r.claims_text);
  // Only the API roles can be taken through a token; the gateway's own
  // service roles are never reachable from outside.
  if (c.role != "anon" && c.role != "authenticated" && c.role != "service_role")
    throw RestError(403, "42501", "permission denied to set role \"" + c.role + "\"");
  return c;
}

// The relation's identity and version: a table or view changed by DDL gets a
// new row version in pg_class, so this one index look-up tells whether the
// cached column list still holds.
const char *kCatalogKey =
    "(SELECT c.oid::text || ':' || c.xmin::text FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
    "WHERE n.nspname = 'public' AND c.relname = $6 AND c.relkind IN ('r', 'v', 'm', 'f', 'p'))";

const char *kCatalog =
    "SELECT json_agg(json_build_array(a.attname, format_type(a.atttypid, a.atttypmod), "
    "EXISTS (SELECT 1 FROM pg_index i WHERE i.indrelid = c.oid AND i.indisprimary AND a.attnum = ANY (i.indkey))) "
    "ORDER BY a.attnum)::text, min(pg_relation_is_updatable(c.oid, true)), min(c.relkind::text) "
    "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
    "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
    "WHERE n.nspname = 'public' AND c.relname = $1 AND c.relkind IN ('r', 'v', 'm', 'f', 'p')";

struct CatalogCache {
  std::mutex mutex;
  std::map<std::string, std::pair<std::string, Relation>> entries;  // name -> (oid:xmin, relation)
};

CatalogCache &catalog_cache() {
  static CatalogCache c;
  return c;
}

Relation load_relation(App &app, Connection &conn, const Caller &caller, const httplib::Request &req,
                       const std::string &name) {
  Result r = app.apply_request_settings(conn, caller, req, "/" + name, kCatalogKey, {name});
  if (r.null(0, 7))
    throw RestError(404, "PGRST205", "Could not find the table 'public." + name + "' in the schema cache");
  std::string version = r.str(0, 7);
  auto &cache = catalog_cache();
  {
    std::lock_guard lock(cache.mutex);
    auto it = cache.entries.find(name);
    if (it != cache.entries.end() && it->second.first == version) return it->second.second;
  }
  Result cols = conn.exec(kCatalog, {name});
  if (cols.null(0, 0))
    throw RestError(404, "PGRST205", "Could not find the table 'public." + name + "' in the schema cache");
  Relation rel{name, {}, "/*" + version + "*/ "};
  rel.writable = int(cols.integer(0, 1));
  std::string relkind = cols.str(0, 2);
  rel.kind = relkind == "v" ? "view" : relkind == "m" ? "materialized view" : relkind == "f" ? "foreign table" : "table";
  for (const auto &c : json::parse(cols.str(0, 0)))
    rel.cols.push_back({c[0].get<std::string>(), c[1].get<std::string>(), c[2].get<bool>()});
  std::lock_guard lock(cache.mutex);
  if (cache.entries.size() > 1000) cache.entries.clear();
  cache.entries[name] = {version, rel};
  return rel;
}

struct Page {
  long long offset = 0;
  std::optional<long long> limit;
};

Page page_of(const RestQuery &q, long long max_rows) {
  Page p;
  p.offset = q.offset;
  p.limit = std::min(q.limit.value_or(max_rows), max_rows);
  return p;
}

// Each row of `inner` as JSON, one result row apiece, so the answer is written
// as the database yields it instead of being built whole.
std::string row_json(const std::string &inner) {
  return "SELECT to_json(_postgrest_t)::text FROM (" + inner + ") _postgrest_t";
}

// The rows of a row_json() query as an answer: in the array form, separated as
// json_agg writes them; in the single-object form the first row, the others only counted.
struct Rows {
  std::shared_ptr<AnswerSpool> spool;
  long long n = 0;
};

Rows read_rows(Connection &conn, const std::string &sql, const Params &params, bool object) {
  Rows rows{std::make_shared<AnswerSpool>()};
  AnswerSpool &out = *rows.spool;
  if (!object) out.append("[", 1);
  conn.stream(sql, params, [&](const char *value, std::size_t length) {
    ++rows.n;
    if (object) return rows.n > 1 || out.append(value, length);
    return (rows.n == 1 || out.append(", \n ", 4)) && out.append(value, length);
  });
  if (!object) out.append("]", 1);
  if (out.too_large())
    throw RestError(500, "PGRST000", "The answer is too large to send",
                    "It would exceed " + std::to_string(kAnswerLimit >> 20) + " MiB",
                    "Ask for fewer rows with limit, or fewer columns with select");
  bool complete = out.complete();
  if (out.no_room())
    throw RestError(503, "PGRST000", "Too many answers are waiting for their clients",
                    "Answers not yet read hold all the room the server gives them on disk",
                    "Try again in a moment");
  if (!complete) throw RestError(500, "PGRST000", "The answer could not be prepared");
  return rows;
}

std::string content_range(long long offset, long long n, std::optional<long long> total) {
  std::string t = total ? std::to_string(*total) : "*";
  if (n == 0) return "*/" + t;
  return std::to_string(offset) + "-" + std::to_string(offset + n - 1) + "/" + t;
}

// Answers read_rows() in the array or single-object form.
void reply_rows(httplib::Response &res, int status, const Rows &rows, bool object, Transaction &tx) {
  if (object && rows.n != 1)
    throw RestError(406, "PGRST116", "Cannot coerce the result to a single JSON object",
                    "The result contains " + std::to_string(rows.n) + " rows");
  tx.commit();
  AnswerSpool::reply(rows.spool, res, status,
                     object ? "application/vnd.pgrst.object+json; charset=utf-8" : "application/json; charset=utf-8");
}

// --- the four verbs ----------------------------------------------------------------

void do_get(App &app, Connection &conn, Transaction &tx, const Caller &caller, const httplib::Request &req,
            const RestQuery &q, httplib::Response &res, const std::string &table) {
  Relation rel = load_relation(app, conn, caller, req, table);
  Sql sql;
  std::string sel = select_list(rel, q.select, rel.qualified());
  std::string where = where_clause(rel, q, sql);
  std::string order = order_clause(rel, q);
  Page page = page_of(q, app.cfg().max_rows);
  std::optional<long long> total;
  if (q.prefer.count)
    total = conn.exec(rel.tag + "SELECT count(*) FROM " + rel.qualified() + where, sql.params).integer(0, 0);
  std::string inner = "SELECT " + sel + " FROM " + rel.qualified() + where + order + " LIMIT " + sql.bind(std::to_string(*page.limit)) +
                      " OFFSET " + sql.bind(std::to_string(page.offset));
  bool object = wants_object(req);
  Rows r = read_rows(conn, rel.tag + row_json(inner), sql.params, object);
  long long n = r.n;
  res.set_header("Content-Range", content_range(page.offset, n, total));
  int status = 200;
  if (total && (page.offset > 0 || page.offset + n < *total) && !object) status = 206;
  reply_rows(res, status, r, object, tx);
}

// What a write needs of its body, read without building it in memory: whether
// it is an array or an object, how many items it has, whether each is an
// object, and the union of their keys in order of appearance.
class BodyShape final : public nlohmann::json_sax<json> {
 public:
  bool is_array() const { return top_ == 'a'; }
  bool is_object() const { return top_ == 'o'; }
  std::size_t items = 0;
  bool all_objects = true;
  std::vector<std::string> keys;
  bool complete() const { return top_ != 0 && open_.empty(); }

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t &) override { return value(); }
  bool string(string_t &) override { return value(); }
  bool binary(binary_t &) override { return value(); }
  bool start_object(std::size_t) override {
    value('o');
    open_.push_back('o');
    return true;
  }
  bool key(string_t &k) override {
    if (open_.size() == record_depth() && open_.back() == 'o' && seen_.insert(k).second) keys.push_back(k);
    return true;
  }
  bool end_object() override {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    value('a');
    open_.push_back('a');
    return true;
  }
  bool end_array() override {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }

 private:
  // Objects whose keys are columns: the body itself, or the items of an array body.
  std::size_t record_depth() const { return top_ == 'a' ? 2 : 1; }
  bool value(char kind = 's') {
    if (open_.empty()) {
      top_ = kind;
      if (kind == 'o') items = 1;
    } else if (open_.size() == 1 && top_ == 'a') {
      ++items;
      all_objects = all_objects && kind == 'o';
    }
    return true;
  }
  char top_ = 0;
  std::string open_;
  std::unordered_set<std::string> seen_;
};

// The body's keys, each checked as a column.
std::vector<std::string> body_columns(const Relation &rel, const BodyShape &body) {
  if (!body.all_objects) throw RestError(400, "PGRST102", "All object keys must match");
  for (const auto &k : body.keys)
    if (!rel.find(k))
      throw RestError(400, "PGRST204", "Could not find the '" + k + "' column of '" + rel.name + "' in the schema cache");
  return body.keys;
}

void check_json_depth(const httplib::Request &req) {
  if (!json_depth_within(req.body))
    throw RestError(400, "PGRST102", "Empty or invalid json",
                    "Arrays and objects are nested more than " + std::to_string(kMaxJsonDepth) + " levels deep");
}

BodyShape parse_body(const httplib::Request &req) {
  check_json_body(req);
  check_json_depth(req);
  BodyShape body;
  if (!json::sax_parse(req.body, &body) || !body.complete() || (!body.is_object() && !body.is_array()))
    throw RestError(400, "PGRST102", "Empty or invalid json");
  return body;
}

// A hosted project's REST connection runs with a guard that refuses an UPDATE
// or DELETE without a WHERE clause: a request without a filter would change
// every row the caller may change. Refused the same way, before any SQL runs.
// An update with nothing to set runs no UPDATE there, so it passes, and so
// does a body the update itself refuses.
void refuse_unfiltered_write(const httplib::Request &req, const RestQuery &q) {
  if (!q.where.empty()) return;
  if (req.method == "DELETE") throw RestError(400, "21000", "DELETE requires a WHERE clause");
  if (req.method != "PATCH") return;
  BodyShape body = parse_body(req);
  if (body.is_object() && !body.keys.empty()) throw RestError(400, "21000", "UPDATE requires a WHERE clause");
}

// With strict handling, no more than max-affected rows. Runs before the
// commit, so a refused write changes nothing.
void check_max_affected(const Prefer &prefer, long long n) {
  if (prefer.strict && prefer.max_affected && n > *prefer.max_affected)
    throw RestError(400, "PGRST124", "Query result exceeds max-affected preference constraint",
                    "The query affects " + std::to_string(n) + " rows");
}

// What a write changed, against what the request allows: one row for the
// single-object form; max-affected for an update or a delete.
void check_written(const RestQuery &q, bool object, bool insert, long long n) {
  if (object && n != 1)
    throw RestError(406, "PGRST116", "Cannot coerce the result to a single JSON object",
                    "The result contains " + std::to_string(n) + " rows");
  if (!insert) check_max_affected(q.prefer, n);
}

// A write's Content-Range as the hosted service sends it: the rows an update
// or delete changed, with their number when a count was asked for.
std::string write_range(bool insert, long long n, bool count) {
  std::string total = count ? std::to_string(n) : "*";
  if (insert || n == 0) return "*/" + total;
  return "0-" + std::to_string(n - 1) + "/" + total;
}

// Runs a write; with return=representation wraps it so that the rows come back
// through json_agg like reads do.
void finish_write(Connection &conn, Transaction &tx, const Relation &rel, const httplib::Request &req,
                  const RestQuery &q, httplib::Response &res, Sql &sql, const std::string &stmt, int status_min,
                  int status_rep) {
  bool object = wants_object(req);
  bool insert = status_min == 201;
  if (q.prefer.representation) {
    std::string sel = select_list(rel, q.select, "pgrst_source");
    Rows r = read_rows(conn,
                       rel.tag + "WITH pgrst_source AS (" + stmt + " RETURNING " + rel.qualified() + ".*) " +
                           row_json("SELECT " + sel + " FROM pgrst_source"),
                       sql.params, object);
    check_written(q, object, insert, r.n);
    res.set_header("Content-Range", write_range(insert, r.n, q.prefer.count));
    reply_rows(res, status_rep, r, object, tx);
    return;
  }
  Result r = conn.exec(rel.tag + stmt, sql.params);
  long long n = r.affected();
  check_written(q, object, insert, n);
  tx.commit();
  res.status = status_min;
  res.set_header("Content-Range", write_range(insert, n, q.prefer.count));
}

// A write the relation cannot take at all (a view over a join, say) is refused
// before it runs, so that it is a client's error and not the server's: without
// the privilege as the database refuses any write (401/403), with it as a method
// the relation does not allow (405).
void require_writable(Connection &conn, const Relation &rel, int what) {
  if (rel.writable & what) return;
  const char *privilege = what == Relation::kInsert ? "INSERT" : what == Relation::kUpdate ? "UPDATE" : "DELETE";
  if (!conn.exec("SELECT has_table_privilege($1, $2)", {rel.qualified(), std::string(privilege)}).boolean(0, 0))
    throw PgError("42501", "permission denied for " + rel.kind + " " + rel.name);
  const char *verb = what == Relation::kInsert ? "cannot insert into " : what == Relation::kUpdate ? "cannot update "
                                                                                                  : "cannot delete from ";
  throw RestError(405, "55000", verb + rel.kind + " \"" + rel.name + "\"",
                  "The " + rel.kind + " takes no " + privilege + ": it is not automatically updatable and has no INSTEAD OF trigger or rule for it.");
}

void do_post(App &app, Connection &conn, Transaction &tx, const Caller &caller, const httplib::Request &req,
             const RestQuery &q, httplib::Response &res, const std::string &table) {
  Relation rel = load_relation(app, conn, caller, req, table);
  require_writable(conn, rel, Relation::kInsert);
  BodyShape body = parse_body(req);
  auto cols = body_columns(rel, body);
  if (body.is_array() && body.items == 0) {
    tx.commit();
    res.set_header("Content-Range", "*/*");
    if (q.prefer.representation) reply_text_json(res, 201, "[]");
    else res.status = 201;
    return;
  }
  Sql sql;
  std::string stmt;
  if (cols.empty()) {
    if (body.is_array() && body.items > 1) throw RestError(400, "PGRST102", "All object keys must match");
    stmt = "INSERT INTO " + rel.qualified() + " DEFAULT VALUES";
  } else {
    std::string list;
    for (const auto &c : cols) list += (list.empty() ? "" : ", ") + quote_ident(c);
    // The body goes on as the client wrote it, never written out again.
    std::string rows = body.is_array() ? req.body : "[" + req.body + "]";
    stmt = "INSERT INTO " + rel.qualified() + " (" + list + ") SELECT " + list +
           " FROM json_populate_recordset(NULL::" + rel.qualified() + ", " + sql.bind(std::move(rows)) + "::json) _pgrst_body";
    const std::string &resolution = q.prefer.resolution;
    if (!resolution.empty()) {
      std::vector<std::string> conflict;
      if (req.has_param("on_conflict")) {
        for (const auto &c : q.on_conflict) conflict.push_back(column_of(rel, c).name);
      } else {
        for (const auto &c : rel.cols)
          if (c.pk) conflict.push_back(c.name);
      }
      if (!conflict.empty()) {
        std::string target;
        for (const auto &c : conflict) target += (target.empty() ? "" : ", ") + quote_ident(c);
        stmt += " ON CONFLICT (" + target + ")";
        if (resolution == "ignore-duplicates") {
          stmt += " DO NOTHING";
        } else {
          std::string set;
          for (const auto &c : cols) set += (set.empty() ? "" : ", ") + quote_ident(c) + " = EXCLUDED." + quote_ident(c);
          stmt += " DO UPDATE SET " + set;
        }
      }
    }
  }
  finish_write(conn, tx, rel, req, q, res, sql, stmt, 201, 201);
}

void do_patch(App &app, Connection &conn, Transaction &tx, const Caller &caller, const httplib::Request &req,
              const RestQuery &q, httplib::Response &res, const std::string &table) {
  Relation rel = load_relation(app, conn, caller, req, table);
  require_writable(conn, rel, Relation::kUpdate);
  BodyShape body = parse_body(req);
  if (!body.is_object()) throw RestError(400, "PGRST102", "Empty or invalid json");
  auto cols = body_columns(rel, body);
  Sql sql;
  std::string body_param = sql.bind(req.body);
  std::string where = where_clause(rel, q, sql);
  if (cols.empty()) {
    // Nothing to set: answer like an update that changed no row.
    tx.commit();
    if (q.prefer.representation) reply_text_json(res, 200, "[]");
    else res.status = 204;
    return;
  }
  std::string set;
  for (const auto &c : cols) set += (set.empty() ? "" : ", ") + quote_ident(c) + " = _pgrst_body." + quote_ident(c);
  std::string stmt = "UPDATE " + rel.qualified() + " SET " + set + " FROM (SELECT * FROM json_populate_record(NULL::" +
                     rel.qualified() + ", " + body_param + "::json)) _pgrst_body" + where;
  finish_write(conn, tx, rel, req, q, res, sql, stmt, 204, 200);
}

void do_delete(App &app, Connection &conn, Transaction &tx, const Caller &caller, const httplib::Request &req,
               const RestQuery &q, httplib::Response &res, const std::string &table) {
  Relation rel = load_relation(app, conn, caller, req, table);
  require_writable(conn, rel, Relation::kDelete);
  Sql sql;
  std::string where = where_clause(rel, q, sql);
  finish_write(conn, tx, rel, req, q, res, sql, "DELETE FROM " + rel.qualified() + where, 204, 200);
}

// --- functions -----------------------------------------------------------------------

struct Arg {
  std::string name, type;
  char mode;
};

struct Function {
  bool set = false, is_void = false, composite = false, read_only = false;
  long long ndefaults = 0;
  std::vector<Arg> in;
};

const char *kFunctions =
    "(SELECT json_agg(json_build_array(p.proretset, p.prorettype = 'void'::regtype, t.typtype = 'c', "
    "p.provolatile <> 'v', p.pronargdefaults, "
    "(SELECT coalesce(json_agg(json_build_array(coalesce(p.proargnames[a.ord], ''), format_type(a.typ, NULL), "
    "coalesce(p.proargmodes[a.ord], 'i')) ORDER BY a.ord), '[]') "
    "FROM unnest(coalesce(p.proallargtypes, p.proargtypes::oid[])) WITH ORDINALITY AS a(typ, ord)))) "
    "FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace JOIN pg_type t ON t.oid = p.prorettype "
    "WHERE n.nspname = 'public' AND p.proname = $6 AND p.prokind = 'f')::text";

std::string value_text(const json &v) {
  if (v.is_string()) return v.get<std::string>();
  return v.dump();
}

// Where the JSON value starting at `i` of `t` ends (t is valid JSON).
std::size_t json_value_end(std::string_view t, std::size_t i) {
  auto string_end = [&](std::size_t j) {
    for (++j; t[j] != '"'; ++j)
      if (t[j] == '\\') ++j;
    return j + 1;
  };
  if (t[i] == '"') return string_end(i);
  if (t[i] != '{' && t[i] != '[') {
    std::size_t end = t.find_first_of(",}] \t\r\n", i);
    return end == std::string_view::npos ? t.size() : end;
  }
  int depth = 0;
  for (;;) {
    char c = t[i];
    if (c == '"') {
      i = string_end(i);
      continue;
    }
    if (c == '{' || c == '[') ++depth;
    if ((c == '}' || c == ']') && --depth == 0) return i + 1;
    ++i;
  }
}

// A function call's arguments without a JSON tree of the whole body: each key
// of the top-level object with its value, arrays and objects kept as their
// text (which is how they are bound). Anything but an object gives an array.
json rpc_arguments(const std::string &text) {
  if (!json::accept(text)) throw RestError(400, "PGRST102", "Empty or invalid json");
  std::string_view t(text);
  auto skip = [&](std::size_t i) { return t.find_first_not_of(" \t\r\n", i); };
  std::size_t i = skip(0);
  if (t[i] != '{') return json::array();
  json args = json::object();
  for (i = skip(i + 1); t[i] != '}';) {
    std::size_t key_end = json_value_end(t, i);
    std::string key = json::parse(t.substr(i, key_end - i)).get<std::string>();
    std::size_t v = skip(skip(key_end) + 1);
    std::size_t v_end = json_value_end(t, v);
    std::string_view value = t.substr(v, v_end - v);
    if (value[0] == '{' || value[0] == '[') args[key] = std::string(value);
    else args[key] = json::parse(value);
    i = skip(v_end);
    if (t[i] == ',') i = skip(i + 1);
  }
  return args;
}

void do_rpc(App &app, Connection &conn, Transaction *&tx, std::optional<Transaction> &tx_storage,
            const Caller &caller, const httplib::Request &req, const Prefer &prefer, httplib::Response &res,
            const std::string &name) {
  Result r = app.apply_request_settings(conn, caller, req, "/rpc/" + name, kFunctions, {name});
  json body = json::object();
  if (!req.body.empty()) {
    check_json_body(req);
    check_json_depth(req);
    body = rpc_arguments(req.body);
  }
  std::vector<std::string> keys;
  if (body.is_object())
    for (const auto &[k, _] : body.items()) keys.push_back(k);
  std::string wanted;
  for (const auto &k : keys) wanted += (wanted.empty() ? "" : ", ") + k;

  std::optional<Function> chosen;
  bool single_json = false;
  if (!r.null(0, 7)) {
    for (const auto &f : json::parse(r.str(0, 7))) {
      Function fn{f[0].get<bool>(), f[1].get<bool>(), f[2].get<bool>(), f[3].get<bool>(), f[4].get<long long>(), {}};
      for (const auto &a : f[5]) {
        char mode = a[2].get<std::string>()[0];
        if (mode == 'i' || mode == 'b' || mode == 'v') fn.in.push_back({a[0], a[1], mode});
      }
      if (fn.in.size() == 1 && fn.in[0].name.empty() && (fn.in[0].type == "json" || fn.in[0].type == "jsonb")) {
        chosen = fn;
        single_json = true;
        break;
      }
      if (!body.is_object()) continue;
      bool ok = std::all_of(keys.begin(), keys.end(), [&](const std::string &k) {
        return std::any_of(fn.in.begin(), fn.in.end(), [&](const Arg &a) { return a.name == k; });
      });
      std::size_t required = fn.in.size() - std::size_t(fn.ndefaults);
      for (std::size_t i = 0; ok && i < required; ++i) ok = body.contains(fn.in[i].name);
      if (ok && (!chosen || chosen->in.size() > fn.in.size())) chosen = fn;
    }
  }
  if (!chosen)
    throw RestError(404, "PGRST202",
                    "Could not find the function public." + name + "(" + wanted + ") in the schema cache",
                    "Searched for the function public." + name +
                        (keys.empty() ? std::string(" without parameters") : " with parameters " + wanted) +
                        " or with a single unnamed json/jsonb parameter, but no matches were found in the schema cache.");
  // Only rows can be counted against max-affected, as on a hosted project.
  if (prefer.strict && prefer.max_affected && !chosen->set)
    throw RestError(400, "PGRST128",
                    "Function must return SETOF or TABLE when max-affected preference is used with handling=strict");
  // The catalog read ran in a read-write transaction; a function that only reads
  // runs read-only, as the REST service does it.
  if (chosen->read_only) {
    tx->commit();
    tx_storage.reset();
    tx_storage.emplace(conn, true);
    tx = &*tx_storage;
    app.apply_request_settings(conn, caller, req, "/rpc/" + name);
  }
  Sql sql;
  std::string call = "\"public\"." + quote_ident(name) + "(";
  if (single_json) {
    call += sql.bind(req.body.empty() ? "{}" : req.body) + "::" + chosen->in[0].type;
  } else {
    bool first = true;
    for (const auto &a : chosen->in) {
      if (!body.contains(a.name)) continue;
      const json &v = body[a.name];
      call += std::string(first ? "" : ", ") + quote_ident(a.name) + " => " +
              sql.bind(v.is_null() ? Param() : Param(value_text(v))) + "::" + a.type;
      first = false;
    }
  }
  call += ")";
  if (chosen->is_void) {
    conn.exec("SELECT " + call, sql.params);
    tx->commit();
    res.status = 204;
    return;
  }
  if (chosen->set) {
    bool object = wants_object(req);
    Rows rows = read_rows(conn, row_json("SELECT * FROM " + call + " _t"), sql.params, object);
    if (!object || rows.n == 1) {
      check_max_affected(prefer, rows.n);
      res.set_header("Content-Range", content_range(0, rows.n, prefer.count ? std::optional(rows.n) : std::nullopt));
    }
    reply_rows(res, 200, rows, object, *tx);
    return;
  }
  std::string q = chosen->composite ? "SELECT row_to_json(_t)::text FROM " + call + " _t" : "SELECT to_json(" + call + ")::text";
  Result one = conn.exec(q, sql.params);
  tx->commit();
  reply_text_json(res, 200, one.null(0, 0) ? "null" : one.str(0, 0));
}

void handle(App &app, const httplib::Request &req, httplib::Response &res, const std::string &name, bool rpc) {
  try {
    if (!app.check_api_key(req, res)) return;
    if (req.body.size() > app.cfg().body_limit) {
      reply_json(res, 413, {{"message", "Request body is too large"}});
      return;
    }
    check_profile(req);
    Caller *noted = std::any_cast<Caller>(&request_note());
    Caller caller = noted ? std::move(*noted) : rest_caller(app, req);
    // A NUL in the name would be cut short where the catalog reads it and
    // where it is quoted: refused before any SQL is written.
    if (name.find('\0') != std::string::npos) {
      GrammarError e = nul_error();
      throw RestError(400, e.code, e.what());
    }
    RestQuery q;
    if (rpc) {
      try {
        refuse_nul(req.params);
        q.prefer = parse_prefer(prefer_headers(req));
        refuse_unsupported(q.prefer);
      } catch (const GrammarError &e) {
        throw RestError(400, e.code, e.what(), e.details);
      }
    } else {
      q = query_of(req);
      refuse_unfiltered_write(req, q);
    }
    Lease lease = app.pool().acquire();
    bool read_only = req.method == "GET" || req.method == "HEAD";
    std::optional<Transaction> tx_storage;
    tx_storage.emplace(*lease, read_only);
    Transaction *tx = &*tx_storage;
    try {
      if (rpc) {
        if (req.method != "POST") throw RestError(405, "PGRST101", "Only POST is supported for functions here");
        do_rpc(app, *lease, tx, tx_storage, caller, req, q.prefer, res, name);
      } else if (req.method == "GET" || req.method == "HEAD") {
        do_get(app, *lease, *tx, caller, req, q, res, name);
      } else if (req.method == "POST") {
        do_post(app, *lease, *tx, caller, req, q, res, name);
      } else if (req.method == "PATCH") {
        do_patch(app, *lease, *tx, caller, req, q, res, name);
      } else if (req.method == "DELETE") {
        do_delete(app, *lease, *tx, caller, req, q, res, name);
      }
    } catch (const PgError &e) {
      throw RestError::from_pg(e, caller.has_token && caller.role != "anon");
    }
  } catch (const RestError &e) {
    e.reply(res);
  } catch (const PgError &e) {
    RestError::from_pg(e, false).reply(res);
  }
}

}  // namespace

std::string rest_account(App &app, const httplib::Request &req, std::any &note) {
  if (req.path.rfind("/rest/v1", 0) != 0) return {};
  if (bearer_token(req).empty()) return "anon";
  try {
    // The handler takes the caller as it is: the token is verified once a request.
    const Caller &caller = note.emplace<Caller>(rest_caller(app, req));
    auto sub = caller.claims.find("sub");
    std::string account = caller.role;
    if (sub != caller.claims.end() && sub->is_string())
      account.append(1, ':').append(sub->get_ref<const std::string &>());
    return account;
  } catch (const RestError &) {
    // Refused before the database is asked: such a request holds nothing for long.
    return {};
  }
}

void register_rest(HttpServer &srv, App &app) {
  auto table = [&app](const httplib::Request &req, httplib::Response &res) {
    handle(app, req, res, route_parts().at(0), false);
  };
  auto rpc = [&app](const httplib::Request &req, httplib::Response &res) {
    handle(app, req, res, route_parts().at(0), true);
  };
  const char *kTable = "/rest/v1/:table";
  const char *kRpc = "/rest/v1/rpc/:function";
  srv.Post(kRpc, rpc);
  srv.Get(kRpc, rpc);
  srv.Get(kTable, table);
  srv.Post(kTable, table);
  srv.Patch(kTable, table);
  srv.Delete(kTable, table);
  auto root = [&app](const httplib::Request &req, httplib::Response &res) {
    if (!app.check_api_key(req, res)) return;
    reply_json(res, 200, {{"swagger", "2.0"}, {"info", {{"title", "local REST"}}}, {"paths", json::object()}});
  };
  srv.Get("/rest/v1", root);
  srv.Get("/rest/v1/", root);
}

}  // namespace lb
