/*
 * Turns PAT text into named patterns one line at a time. A header line closes the pattern being
 * read and opens the next, the family lines after it add to the open one, and the end of the text
 * closes the last. A bad name or family line costs only its own pattern, whereas a broken limit
 * fails the whole text. Results gather in local copies and reach the caller's map and counts only
 * once every line has been read.
 */
#include "text/hatch/pat_text.h"

#include <cmath>
#include <optional>

#include "core/text/ascii_trim.h"
#include "core/text/lf_lines.h"
#include "core/text/parse_double.h"

namespace kv {
namespace {

constexpr double kPatRadiansPerDegree = 0.017453292519943295;
// Compared with a squared length, so an offset of 1e-10 or shorter is refused.
constexpr double kPatMinOffsetSquared = 1e-20;
constexpr double kPatMinStep = 1e-12;
constexpr std::size_t kPatFixedFields = 5;  // angle, base x, base y, delta x, delta y

bool isPatNameByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '$' ||
         c == '-' || c == '.' || c == '_';
}

bool isValidPatName(std::string_view name) {
  if (name.empty() || name.size() > kMaxPatNameBytes) return false;
  for (const char c : name)
    if (!isPatNameByte(c)) return false;
  return true;
}

// The pattern being read, between its header and the next.
struct OpenPatPattern {
  // Kept as written in the header; it is normalised when the pattern is closed.
  std::string name;
  std::string description;
  std::vector<HatchLineFamily> families;
  // Once set it stays set until the pattern is closed, so several bad lines still count as one
  // rejection.
  bool invalid = false;
};

// A header without any family line is rejected like an invalid pattern. With nothing open, as at
// the first header, the call does nothing.
void closePatPattern(std::optional<OpenPatPattern>& open,
                     std::map<std::string, HatchPatternDefinition>& patterns, PatLoadStats& stats) {
  if (!open) return;
  if (open->invalid || open->families.empty()) {
    ++stats.rejected;
  } else {
    std::string name = normalizePatternName(open->name);
    // This test must come before the operator[] below, which inserts the name and would make every
    // pattern look like a replacement.
    if (patterns.contains(name)) ++stats.replaced;
    // The map copies its key here, so name can be moved into the record afterwards.
    HatchPatternDefinition& stored = patterns[name];
    stored = {std::move(name), std::move(open->description), std::move(open->families)};
    ++stats.loaded;
  }
  open.reset();
}

}  // namespace

// Empty fields are kept: "1,,2" gives three fields, and an empty line gives one empty field.
std::vector<std::string> splitPatFields(std::string_view line) {
  std::vector<std::string> fields;
  while (true) {
    const std::size_t comma = line.find(',');
    fields.emplace_back(trimAsciiSpace(line.substr(0, comma)));
    if (comma == std::string_view::npos) return fields;
    line.remove_prefix(comma + 1);
  }
}

// family is assigned only on success, so a refused line leaves it as it was.
bool parsePatLine(std::string_view line, HatchLineFamily& family) {
  const std::vector<std::string> fields = splitPatFields(line);
  if (fields.size() < kPatFixedFields || fields.size() > kPatFixedFields + kMaxHatchDashes)
    return false;
  std::vector<double> values;
  values.reserve(fields.size());
  for (const std::string& field : fields) {
    const std::optional<double> value = parseDouble(field);
    if (!value || std::abs(*value) > kMaxPatValue) return false;
    values.push_back(*value);
  }
  HatchLineFamily read;
  read.angle = values[0] * kPatRadiansPerDegree;
  read.base = {values[1], values[2]};
  const double deltaX = values[3];
  const double deltaY = values[4];
  const double cosine = std::cos(read.angle);
  const double sine = std::sin(read.angle);
  // The file gives the step along and across the line direction, and this turns it into the
  // pattern's frame. At 90 degrees a delta of (0, 3) becomes about (-3, 0): vertical lines
  // stepping sideways. The base point is not turned.
  read.offset = {deltaX * cosine - deltaY * sine, deltaX * sine + deltaY * cosine};
  read.dashes.assign(values.begin() + kPatFixedFields, values.end());
  if (read.offset.x * read.offset.x + read.offset.y * read.offset.y <= kPatMinOffsetSquared)
    return false;
  // The step must carry each line off the one before, not along it.
  if (std::abs(deltaY) <= kPatMinStep ||
      std::abs(sine * read.offset.x - cosine * read.offset.y) <= kPatMinStep)
    return false;
  if (!read.dashes.empty()) {
    double length = 0.0;
    for (const double dash : read.dashes)
      length += std::abs(dash);
    // Dashes that add up to nothing would give a repeat of zero length. A dot needs a gap beside
    // it: "0, -6" passes with length 6.
    if (length <= kPatMinStep) return false;
  }
  family = std::move(read);
  return true;
}

bool parsePatText(std::string_view text, std::map<std::string, HatchPatternDefinition>& patterns,
                  PatLoadStats& stats) {
  // Read into copies so that a text broken off at a limit leaves nothing behind.
  std::map<std::string, HatchPatternDefinition> read = patterns;
  PatLoadStats counts;
  std::optional<OpenPatPattern> open;
  std::size_t lines = 0;
  std::size_t headers = 0;
  LfLines reader(text);
  for (std::optional<std::string_view> next; (next = reader.next());) {
    std::string_view line = *next;
    if (++lines > kMaxPatLines || line.size() > kMaxPatLineBytes) return false;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trimAsciiSpace(line);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '*') {
      // Headers with invalid names count towards the limit as well.
      if (++headers > kMaxPatHeaders) return false;
      // The previous pattern has to be closed before emplace, which would otherwise discard it.
      closePatPattern(open, read, counts);
      const std::string_view rest = line.substr(1);
      const std::size_t comma = rest.find(',');
      OpenPatPattern& pattern = open.emplace();
      pattern.name = trimAsciiSpace(rest.substr(0, comma));
      if (comma != std::string_view::npos)
        pattern.description = trimAsciiSpace(rest.substr(comma + 1));
      // A badly named pattern is still opened, so that its family lines are skipped with it
      // instead of joining the pattern before.
      pattern.invalid = !isValidPatName(pattern.name);
      continue;
    }
    if (!open) continue;  // family lines before the first header belong to no pattern
    if (open->invalid) continue;
    HatchLineFamily family;
    if (!parsePatLine(line, family)) {
      open->invalid = true;
      continue;
    }
    open->families.push_back(std::move(family));
  }
  // No header follows the last pattern, so it is closed here.
  closePatPattern(open, read, counts);
  patterns = std::move(read);
  stats.loaded += counts.loaded;
  stats.rejected += counts.rejected;
  stats.replaced += counts.replaced;
  return true;
}

}  // namespace kv
