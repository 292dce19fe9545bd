#pragma once
// What the API gateway in front of the hosted services refuses before a
// request's body is read: text that is not UTF-8, bodies without a length,
// chunked or oversized ones, too many header lines, a missing or wrong
// API key or import token, and a multipart boundary past its bound.

#include "app.h"

#include <functional>

namespace lb {

constexpr std::size_t kMaxHeaderLines = 100;
constexpr std::size_t kAuthBodyLimit = 64 * 1024;
constexpr std::size_t kMultipartSlack = 64 * 1024;

// True when the request is refused (the answer is set, and the connection is
// closed after it, so that an unread body is never read as the next request).
// Otherwise `body_limit` is the most the request's body may bring.
bool refused_at_front_door(App &app, const httplib::Request &req, httplib::Response &res, std::size_t &body_limit);

// The requests whose multipart/form-data bodies are split into their parts:
// uploads and the import, the only calls that send such bodies. Any other
// body, of whatever type, is handed on as it came.
bool takes_multipart(const httplib::Request &req);

}  // namespace lb
