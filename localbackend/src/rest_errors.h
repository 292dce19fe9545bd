#pragma once

#include "db.h"

#include <httplib.h>

#include <string>

namespace lb {

// An error answer in the REST service's shape: {code, details, hint, message}.
struct RestError {
  RestError(int s, std::string c, std::string m, std::string d = {}, std::string h = {})
      : status(s), code(std::move(c)), message(std::move(m)), details(std::move(d)), hint(std::move(h)) {}

  static RestError jwt(int status, std::string code, std::string message);
  // Maps a failed statement to the HTTP status the REST service uses;
  // `authed` picks 403 over 401 for missing privileges.
  static RestError from_pg(const PgError &e, bool authed);
  void reply(httplib::Response &res) const;

  int status;
  std::string code, message, details, hint;
  std::string www_authenticate;
};

int status_for_sqlstate(const std::string &state, bool authed);

}  // namespace lb
