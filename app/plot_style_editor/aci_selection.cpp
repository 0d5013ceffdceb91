/*
 * Turns typed text such as "1-7,10,25-30" into a list of ACI numbers and copies one plot-style
 * entry onto them. The reader walks the text once, left to right, and the parser loops over it,
 * one number or range per turn with a comma between turns. Results gather in a local list that
 * replaces the caller's only after the whole text has passed, so the copy starts only from a
 * complete selection.
 */
#include "app/plot_style_editor/aci_selection.h"

#include <array>
#include <optional>

namespace kv {
namespace {

constexpr int kHighestAci = 255;

bool isSelectionBlank(char c) {
  return c == ' ' || c == '\t';
}

class AciSelectionReader {
 public:
  explicit AciSelectionReader(std::string_view text) : text_(text) {}

  void skipBlanks() {
    while (at_ < text_.size() && isSelectionBlank(text_[at_]))
      ++at_;
  }
  bool atEnd() const { return at_ >= text_.size(); }
  char peek() const { return text_[at_]; }
  void advance() { ++at_; }

  // Decimal digits giving 1..255; empty on no digit, on 0 or as soon as the value passes 255.
  std::optional<int> number() {
    int value = 0;
    bool digits = false;
    while (!atEnd() && peek() >= '0' && peek() <= '9') {
      value = value * 10 + (peek() - '0');
      digits = true;
      advance();
      // Checking after each digit keeps the int from overflowing on long input: at most 255 * 10 +
      // 9 = 2559 is reached before the refusal.
      if (value > kHighestAci) return std::nullopt;
    }
    // Leading zeros are accepted, so "007" gives 7 while "000" is refused.
    if (!digits || value == 0) return std::nullopt;
    return value;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

bool failSelection(std::string* error, std::string_view text) {
  if (error) *error = text;
  return false;
}

}  // namespace

bool parseAciSelection(std::string_view text, std::vector<std::uint8_t>& acis, std::string* error) {
  AciSelectionReader reader(text);
  reader.skipBlanks();
  if (reader.atEnd()) return failSelection(error, kAciSelectionEmpty);
  std::vector<std::uint8_t> selected;
  // Indexed by the ACI itself, hence 256 places with place 0 unused. For "3-5,4" the second 4 is
  // skipped and the list is 3, 4, 5.
  std::array<bool, kHighestAci + 1> taken{};
  while (true) {
    reader.skipBlanks();
    const std::optional<int> first = reader.number();
    if (!first) return failSelection(error, kAciOutOfRange);
    int last = *first;
    reader.skipBlanks();
    if (!reader.atEnd() && reader.peek() == '-') {
      reader.advance();
      reader.skipBlanks();
      const std::optional<int> end = reader.number();
      // A missing or out-of-range end gets the same message as a reversed range: "5-", "5-300" and
      // "7-5" all stop here.
      if (!end || *end < *first) return failSelection(error, kAciRangeReversed);
      last = *end;
    }
    for (int aci = *first; aci <= last; ++aci) {
      if (taken[static_cast<std::size_t>(aci)]) continue;
      taken[static_cast<std::size_t>(aci)] = true;
      selected.push_back(static_cast<std::uint8_t>(aci));
    }
    reader.skipBlanks();
    if (reader.atEnd()) break;
    if (reader.peek() != ',') return failSelection(error, kAciMissingComma);
    reader.advance();
    reader.skipBlanks();
    // Tested before the next turn, where the missing number would be reported as out of range
    // instead.
    if (reader.atEnd()) return failSelection(error, kAciTrailingComma);
  }
  acis = std::move(selected);
  if (error) error->clear();
  return true;
}

bool copyStyleToAciRange(PlotStyleEntries& entries, std::uint8_t sourceAci,
                         std::string_view selection, std::string* error) {
  if (sourceAci == 0) return failSelection(error, kAciSourceOutOfRange);
  std::vector<std::uint8_t> targets;
  if (!parseAciSelection(selection, targets, error)) return false;
  const PlotStyleEntry source = entries[sourceAci];
  for (const std::uint8_t aci : targets)
    entries[aci] = source;
  return true;
}

}  // namespace kv
