#pragma once
// What the API gateway in front of the hosted services refuses before a
// request's body is read: text that is not UTF-8, chunked or oversized bodies,
// too many header lines, and a missing or wrong API key.

#include "app.h"

#include <functional>

namespace lb {

constexpr std::size_t kMaxHeaderLines = 100;
constexpr std::size_t kAuthBodyLimit = 64 * 1024;
constexpr std::size_t kMultipartSlack = 64 * 1024;

// True when the request is refused (the answer is set, and the connection is
// closed after it, so that an unread body is never read as the next request).
// A refused request's body is still to come: `discard` drops what of it arrives.
bool refused_at_front_door(const App &app, const httplib::Request &req, httplib::Response &res,
                           const std::function<void()> &discard);

}  // namespace lb
