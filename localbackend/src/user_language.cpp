#include "user_language.h"

#include <charconv>
#include <optional>

namespace lb {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// The weight of one range ("q=0.8" among its parameters), 1 without one; none
// when it is not a weight HTTP allows (0 to 1, at most three decimals).
std::optional<double> weight(std::string_view params) {
  double q = 1;
  while (!params.empty()) {
    std::size_t semi = params.find(';');
    std::string_view p = trim(params.substr(0, semi));
    params = semi == std::string_view::npos ? std::string_view() : params.substr(semi + 1);
    if (p.size() < 2 || !iequals(p.substr(0, 2), "q=")) continue;
    std::string_view v = p.substr(2);
    std::size_t dot = v.find('.');
    if (v.empty() || v.size() > 5 || (dot != std::string_view::npos && dot != 1)) return std::nullopt;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), q);
    if (ec != std::errc() || end != v.data() + v.size() || v[0] == '-' || q > 1) return std::nullopt;
  }
  return q;
}

std::optional<Language> language_of_range(std::string_view range) {
  std::string_view primary = range.substr(0, range.find('-'));
  if (iequals(primary, "pl") || range == "*") return Language::polish;
  if (iequals(primary, "en")) return Language::english;
  return std::nullopt;
}

}  // namespace

Language language_asked(std::string_view header) {
  Language chosen = Language::polish;
  double best = 0;
  while (!header.empty()) {
    std::size_t comma = header.find(',');
    std::string_view item = header.substr(0, comma);
    header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
    std::size_t semi = item.find(';');
    auto language = language_of_range(trim(item.substr(0, semi)));
    auto q = weight(semi == std::string_view::npos ? std::string_view() : item.substr(semi + 1));
    if (language && q && *q > best) {
      best = *q;
      chosen = *language;
    }
  }
  return chosen;
}

const char *polish_plural(std::size_t n, const char *one, const char *few, const char *many) {
  if (n == 1) return one;
  std::size_t tens = n % 100, units = n % 10;
  return units >= 2 && units <= 4 && (tens < 12 || tens > 14) ? few : many;
}

std::string Wording::quoted(const std::string &text) const {
  return polish_ ? "„" + text + "”" : "\"" + text + "\"";
}

std::string Wording::at_line(int line, const std::string &what) const {
  return (polish_ ? "Wiersz " : "Line ") + std::to_string(line) + ": " + what;
}

std::string Wording::number(std::size_t n) const {
  std::string digits = std::to_string(n);
  if (!polish_ || digits.size() < 5) return digits;
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += "\u00A0";
    out += digits[i];
  }
  return out;
}

std::string Wording::contacts(std::size_t n) const {
  if (polish_) return number(n) + " " + polish_plural(n, "kontakt", "kontakty", "kontaktów");
  return number(n) + (n == 1 ? " contact" : " contacts");
}

}  // namespace lb
