#pragma once

#include "config.h"

#include <string>

namespace lb {

// Where a mail link leads: `wanted` when it has the scheme, host and port of the
// site address or of a `redirect_allow` entry and lies at or below its path;
// otherwise the site address.
std::string redirect_target(const Config &cfg, const std::string &wanted);

}  // namespace lb
