#pragma once
// The language of the texts the import endpoint writes for the user: the app
// shows them as they come, so they must be in the language of its interface.

#include <cstddef>
#include <string>
#include <string_view>

namespace lb {

enum class Language { polish, english };

// The language an Accept-Language header prefers among the two spoken here:
// the ranges naming Polish or English ("pl", "en-US", "*" counting as Polish)
// by their weight, the earlier on a tie. Polish, the product's first language,
// when the header is absent or names neither.
Language language_asked(std::string_view accept_language);

// Writes one language's texts; each text is given in both at the place it is used.
class Wording {
 public:
  explicit Wording(Language language) : polish_(language == Language::polish) {}
  bool polish() const { return polish_; }
  std::string pick(const char *english, const char *polish) const { return polish_ ? polish : english; }
  // A text of the file (a cid, a column name) in the quotation marks of the language.
  std::string quoted(const std::string &text) const;
  // "Line 3: " and what is wrong there.
  std::string at_line(int line, const std::string &what) const;
  // A count as the language writes it: Polish groups the thousands of numbers
  // from 10 000 on with a no-break space.
  std::string number(std::size_t n) const;
  // "1 contact", "2 contacts"; "1 kontakt", "2 kontakty", "5 kontaktów".
  std::string contacts(std::size_t n) const;

 private:
  bool polish_;
};

// The Polish form of a noun after the number n: one (1), few (2-4, 22-24, ...,
// but not 12-14) or many (every other number).
const char *polish_plural(std::size_t n, const char *one, const char *few, const char *many);

}  // namespace lb
