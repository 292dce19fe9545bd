/*
 * Validates raw request text in single forward passes, with no recursion or backtracking, so the
 * work grows only with the input's length. No function keeps state between calls.
 */
#include "input_checks.h"

namespace lb {

bool json_depth_within(std::string_view text, int max_depth) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      // Inside a string, a backslash skips the byte after it, so an escaped quote does not end the
      // string.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // Fails at the first opener past the limit: with max_depth 2, "[[[" is refused at its third
      // bracket.
      if (++depth > max_depth) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

std::size_t first_invalid_utf8(std::string_view s) {
  auto byte = [&](std::size_t i) { return (unsigned char)s[i]; };
  auto cont = [&](std::size_t i) { return i < s.size() && (byte(i) & 0xC0) == 0x80; };
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = byte(i);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t n = 0;
    unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
      n = 3;
      if (c == 0xE0) lo = 0xA0;       // overlong
      else if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 4;
      if (c == 0xF0) lo = 0x90;       // overlong
      else if (c == 0xF4) hi = 0x8F;  // past U+10FFFF
    }
    // Lead bytes that start no sequence leave n at 0 and are refused. The offset returned is the
    // lead byte's, even when a later byte is the bad one: for E0 80 80 it is that of E0, since 80
    // is below lo.
    if (n == 0 || i + 1 >= s.size() || byte(i + 1) < lo || byte(i + 1) > hi) return i;
    for (std::size_t k = 2; k < n; ++k)
      if (!cont(i + k)) return i;
    i += n;
  }
  return std::string_view::npos;
}

namespace {
bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
}  // namespace

bool only_chars(std::string_view s, std::string_view others) {
  for (char c : s)
    if (!ascii_alnum(c) && others.find(c) == std::string_view::npos) return false;
  return true;
}

bool is_uuid(std::string_view s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : !hex_digit(s[i])) return false;
  }
  return true;
}

bool is_email_address(std::string_view s) {
  auto at = s.find('@');
  // Only the first '@' splits, so a second one falls into the domain and fails its label check.
  if (at == 0 || at == std::string_view::npos) return false;
  for (char c : s.substr(0, at))
    if (!(c >= 'a' && c <= 'z') && !(c >= '0' && c <= '9') && std::string_view(".!#$%&'*+/=?^_`{|}~-").find(c) == std::string_view::npos)
      return false;
  std::string_view domain = s.substr(at + 1);
  for (;;) {
    auto dot = domain.find('.');
    std::string_view label = domain.substr(0, dot);
    // An empty label refuses "a@", "a@b." and "a@b..c".
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!(c >= 'a' && c <= 'z') && !(c >= '0' && c <= '9') && c != '-') return false;
    if (dot == std::string_view::npos) return true;
    domain.remove_prefix(dot + 1);
  }
}

}  // namespace lb
