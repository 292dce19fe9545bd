/*
 * Turns database failures and token problems into the REST service's JSON error answers. from_pg
 * picks a status through status_for_sqlstate and keeps the statement's code, message, detail and
 * hint. jwt and from_pg may also set a Bearer challenge. reply writes the status, the challenge
 * header and the four-field body onto an httplib response.
 */
#include "rest_errors.h"

#include <nlohmann/json.hpp>

namespace lb {

RestError RestError::jwt(int status, std::string code, std::string message) {
  RestError e(status, std::move(code), message);
  // The message appears twice, as the body's message and inside the challenge's quoted
  // description; reply sends the header because it is non-empty.
  e.www_authenticate = "Bearer error=\"invalid_token\", error_description=\"" + message + "\"";
  return e;
}

// Exact codes are checked before prefixes, so the order matters: "53400" returns 500 before the
// "53" prefix could give 503, and "P0001" returns 400 before the "P0" prefix gives 500. A code
// that matches nothing, such as "22P02", falls through to 400.
int status_for_sqlstate(const std::string &s, bool authed) {
  auto starts = [&](const char *p) { return s.rfind(p, 0) == 0; };
  if (s == "PGRST003") return 504;
  if (s == "23503" || s == "23505") return 409;
  if (s == "42501") return authed ? 403 : 401;
  if (s == "42P01" || s == "42883") return 404;
  if (s == "42P17" || s == "53400") return 500;
  if (s == "25006") return 405;
  if (s == "P0001") return 400;
  if (starts("08") || starts("53")) return 503;
  if (starts("0L") || starts("0P") || starts("28")) return 403;
  for (const char *p : {"09", "25", "2D", "38", "39", "3B", "40", "54", "55", "57", "58", "F0", "HV", "P0", "XX"})
    if (starts(p)) return 500;
  return 400;
}

RestError RestError::from_pg(const PgError &e, bool authed) {
  if (e.sqlstate == "PGRST003") return RestError(504, "PGRST003", e.message);
  // Every "08" state gets a fixed code and message here, so status_for_sqlstate's "08" branch is
  // reached only by other callers.
  if (e.sqlstate.rfind("08", 0) == 0) return RestError(503, "PGRST000", "Database client error. Retrying the connection.");
  RestError r(status_for_sqlstate(e.sqlstate, authed), e.sqlstate, e.message, e.detail, e.hint);
  // Only "42501" without authentication maps to 401, and it gets a bare Bearer challenge with no
  // description.
  if (r.status == 401) r.www_authenticate = "Bearer";
  return r;
}

void RestError::reply(httplib::Response &res) const {
  // An empty details or hint is sent as JSON null rather than "", while code and message are
  // always strings.
  nlohmann::json body = {{"code", code},
                         {"details", details.empty() ? nlohmann::json() : nlohmann::json(details)},
                         {"hint", hint.empty() ? nlohmann::json() : nlohmann::json(hint)},
                         {"message", message}};
  res.status = status;
  // Any Content-Range already on the response is removed so it does not go out with the error
  // body.
  res.headers.erase("Content-Range");
  if (!www_authenticate.empty()) res.set_header("WWW-Authenticate", www_authenticate);
  // The replace handler puts U+FFFD in place of invalid UTF-8 in a database message instead of
  // letting dump throw.
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json; charset=utf-8");
}

}  // namespace lb
