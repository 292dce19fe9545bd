#pragma once
// Checks on raw request input that run before anything is parsed or stored.

#include <cstddef>
#include <string_view>

namespace lb {

// Arrays and objects nested deeper than this are refused: the JSON library
// parses without recursion, but writing a value back out recurses once per level.
constexpr int kMaxJsonDepth = 64;

// True when no array or object in the JSON text is nested deeper than
// max_depth (brackets inside strings do not count). Reads the text once and
// does not check the rest of its syntax.
bool json_depth_within(std::string_view text, int max_depth = kMaxJsonDepth);

// Offset of the first byte that is not well-formed UTF-8 (overlong forms,
// surrogates and code points past U+10FFFF included), or npos when all are.
std::size_t first_invalid_utf8(std::string_view s);
inline bool valid_utf8(std::string_view s) { return first_invalid_utf8(s) == std::string_view::npos; }

// Shapes of fixed form, read in one pass (never by a backtracking pattern,
// whose recursion grows with the text a caller sends).
// True when every byte of `s` is an ASCII letter or digit or one of `others`.
bool only_chars(std::string_view s, std::string_view others);
// 8-4-4-4-12 hexadecimal digits, in either case.
bool is_uuid(std::string_view s);
// An address of lower-case ASCII: a local part of letters, digits and
// !#$%&'*+/=?^_`{|}~.- , an "@", and dot-separated labels of 1 to 63 letters,
// digits and hyphens, none starting or ending with a hyphen.
bool is_email_address(std::string_view s);

}  // namespace lb
