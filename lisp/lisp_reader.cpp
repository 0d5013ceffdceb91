// Reads LISP text into values: lists, quotes, strings with escapes, numbers and upper-cased
// symbols, with a nesting limit.
#include "lisp/lisp_reader.h"

#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <utility>
#include <vector>

namespace kv {

namespace {

// Parses LISP text by recursive descent over one cursor, pos_, which only moves forward. readForm
// chooses a branch from the first character and leaves lists, strings and tokens to their own
// methods, each of which ends just past what it consumed. A failure travels up as an empty
// optional while error_ holds its text. readAll and readOne each run a fresh reader over the
// top-level forms.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == 0x1A;
}

// No blank is needed between a token and these characters: ab'c reads as the symbol AB and then
// (QUOTE C).
bool endsToken(char c) {
  return isBlank(c) || c == '(' || c == ')' || c == '\'' || c == ';' || c == '"';
}

// strtod in the "C" locale accepts the sign, hexadecimal and infinity/NaN spellings that
// std::from_chars does not, without ever following the process locale.
locale_t classicLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

std::optional<double> parseWholeNumber(const std::string& token) {
  const char* begin = token.c_str();
  char* end = nullptr;
  const double value = strtod_l(begin, &end, classicLocale());
  // The end test turns down partly numeric tokens such as 12ab or 1+, and the finite test turns
  // down inf, nan and an overflowing 1e999. All of these become symbols in readToken.
  if (end != begin + token.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<LispValue> LispReader::fail(const char* message) {
  // The first message stays; a later failure on the same reader does not replace it.
  if (error_.empty()) error_ = message;
  return std::nullopt;
}

bool LispReader::skipToForm() {
  while (pos_ < size_) {
    const char c = data_[pos_];
    if (isBlank(c)) {
      ++pos_;
    } else if (c == ';') {
      while (pos_ < size_ && data_[pos_] != '\n')
        ++pos_;
    } else {
      return true;
    }
  }
  return false;
}

std::optional<LispValue> LispReader::readForm(std::size_t depth) {
  // Depth counts from 0, so 512 is still read and 513 fails.
  if (depth > kLispMaxReadDepth) return fail("parser nesting limit exceeded");
  if (!skipToForm()) return fail("unexpected end of input");
  const char c = data_[pos_];
  if (c == '(') return readList(depth);
  if (c == ')') return fail("unexpected ')'");
  if (c == '\'') {
    ++pos_;
    // A quote mark costs one nesting level just as a list does, so a long run of them meets the
    // same limit.
    std::optional<LispValue> quoted = readForm(depth + 1);
    if (!quoted) return std::nullopt;
    std::vector<LispValue> items;
    items.reserve(2);
    items.push_back(LispValue::makeSymbol("QUOTE"));
    items.push_back(std::move(*quoted));
    return LispValue::makeList(std::move(items));
  }
  if (c == '"') return readString();
  return readToken();
}

std::optional<LispValue> LispReader::readList(std::size_t depth) {
  ++pos_;  // the opening parenthesis
  std::vector<LispValue> items;
  while (true) {
    if (!skipToForm()) return fail("unterminated list");
    if (data_[pos_] == ')') {
      ++pos_;
      // An empty () gives a List with no items, not Nil.
      return LispValue::makeList(std::move(items));
    }
    std::optional<LispValue> item = readForm(depth + 1);
    if (!item) return std::nullopt;
    items.push_back(std::move(*item));
  }
}

std::optional<LispValue> LispReader::readString() {
  ++pos_;  // the opening quote
  std::string text;
  while (pos_ < size_) {
    const char c = data_[pos_++];
    if (c == '"') return LispValue::makeString(std::move(text));
    if (c != '\\') {
      text.push_back(c);
      continue;
    }
    if (pos_ >= size_) {
      text.push_back('\\');  // a trailing backslash stands for itself
      break;
    }
    const char escaped = data_[pos_++];
    switch (escaped) {
      case 'n':
        text.push_back('\n');
        break;
      case 'r':
        text.push_back('\r');
        break;
      case 't':
        text.push_back('\t');
        break;
      default:
        // Drops the backslash before a quote or another backslash, and before unknown letters too:
        // \q reads as q.
        text.push_back(escaped);
        break;
    }
  }
  return fail("unterminated string");
}

std::optional<LispValue> LispReader::readToken() {
  const std::size_t start = pos_;
  while (pos_ < size_ && !endsToken(data_[pos_]))
    ++pos_;
  if (pos_ == start) return fail("invalid token");
  std::string token(data_ + start, pos_ - start);
  // Numbers are tried before the case change, so 1e3 becomes 1000 and never reaches the symbol
  // path.
  if (std::optional<double> number = parseWholeNumber(token)) return LispValue::makeReal(*number);
  for (char& ch : token)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  if (token == "NIL") return LispValue();
  return LispValue::makeSymbol(std::move(token));
}

bool LispReader::readAll(std::string_view text, std::size_t* count, std::string* error) {
  LispReader reader(text.data(), text.size());
  std::size_t forms = 0;
  bool ok = true;
  while (reader.skipToForm()) {
    if (!reader.readForm(0)) {
      ok = false;
      break;
    }
    ++forms;
  }
  // After a failure this is the number of forms read before the bad one.
  if (count) *count = forms;
  if (error) *error = ok ? std::string() : reader.error();
  return ok;
}

std::optional<LispValue> LispReader::readOne(std::string_view text, std::string* error) {
  LispReader reader(text.data(), text.size());
  std::optional<LispValue> first;
  std::size_t forms = 0;
  while (reader.skipToForm()) {
    std::optional<LispValue> form = reader.readForm(0);
    if (!form) {
      if (error) *error = reader.error();
      return std::nullopt;
    }
    // Reading goes on past the first form, so a syntax error later in the text is reported instead
    // of the wrong count. Empty text and two good forms both end in the count error.
    if (++forms == 1) first = std::move(form);
  }
  if (forms != 1) {
    if (error) *error = "expected exactly one form";
    return std::nullopt;
  }
  if (error) error->clear();
  return first;
}

}  // namespace kv
