/*
 * Reads a linetype library in two stages: parseLinText turns the bytes into definitions without
 * touching the registry, then loadLinFile registers them in order and adds up the counts. A header
 * line waits until the next line that is neither blank nor a comment, which is taken as its
 * pattern unless it is another header. Pattern lines are cut by one field walker, which
 * splitLinFields shares, so both see the same fields. A bad definition is counted and passed over,
 * while a file error or a limit makes the load fail.
 */
#include "text/linetypes/lin_file.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <system_error>
#include <utility>

#include "core/text/ascii_trim.h"
#include "core/text/ascii_upper.h"
#include "core/text/lf_lines.h"
#include "core/text/parse_double.h"
#include "platform/fs/bounded_file_read.h"
#include "text/linetypes/linetype_registry.h"

namespace kv {
namespace {

constexpr std::string_view kLinUtf8Bom = "\xEF\xBB\xBF";

constexpr char kLinCannotStat[] = "cannot stat LIN file";
constexpr char kLinTooLarge[] = "LIN file exceeds 4 MiB safety limit";
constexpr char kLinCannotOpen[] = "cannot open LIN file";
constexpr char kLinTooManyDefinitions[] = "LIN definition count exceeds safety limit";
constexpr char kLinNothingLoadable[] = "LIN file contained no loadable linetype definitions";

std::string linLineWarning(std::uint64_t line, std::string_view what) {
  return "line " + std::to_string(line) + ": " + std::string(what);
}

std::string cutLinText(std::string_view text, std::size_t maxBytes) {
  return std::string(text.substr(0, std::min(text.size(), maxBytes)));
}

// Calls visit with each field of a pattern line, trimmed, as splitLinFields splits it. The
// quotes and brackets stay in the fields, so each is a view of the line.
template <typename Visit>
void forEachLinField(std::string_view line, Visit&& visit) {
  bool inQuotes = false;
  int bracketDepth = 0;
  std::size_t start = 0;
  // A comma splits only outside quotes and brackets, so A,.5,-.2,["X",S=.1],-.25 gives five
  // fields, the bracketed element being one of them.
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      inQuotes = !inQuotes;
    } else if (!inQuotes && c == '[') {
      ++bracketDepth;
    } else if (!inQuotes && c == ']' && bracketDepth > 0) {
      // The depth never drops below zero, so a stray closing bracket is ignored. A negative depth
      // would stop every later comma from splitting.
      --bracketDepth;
    } else if (!inQuotes && bracketDepth == 0 && c == ',') {
      visit(trimAsciiSpace(line.substr(start, i - start)));
      start = i + 1;
    }
  }
  // The last field has no comma after it, so it is visited here. An empty line therefore gives one
  // empty field, and a trailing comma gives an empty last one.
  visit(trimAsciiSpace(line.substr(start)));
}

// The header waiting for its pattern line.
struct PendingLinHeader {
  std::string name;
  std::string description;
};

// One pattern line for the pending header: the definition it completes, or the line's warning.
void readLinPatternLine(std::string_view line, std::uint64_t lineNumber, double unitScale,
                        PendingLinHeader& header, LinParse& parse) {
  std::vector<double> values;
  // One value at most per comma: reserved once, not grown value by value.
  values.reserve(
      std::min<std::size_t>(std::count(line.begin(), line.end(), ','), kMaxCustomLinetypeValues));
  bool first = true;
  // Also serves as the stop flag: the walker cannot be ended early, so once this is set the
  // remaining fields are ignored.
  const char* warning = nullptr;
  forEachLinField(line, [&](std::string_view field) {
    if (warning) return;
    if (first) {
      first = false;
      if (field != "A" && field != "a") warning = "unsupported LIN alignment; expected A";
      return;
    }
    if (field.empty()) return;
    // A bracketed element is counted and dropped while the numbers around it stay: A,12,-5,[X],-6
    // keeps 12, -5 and -6.
    if (field.front() == '[') {
      ++parse.complexSkipped;
      return;
    }
    const std::optional<double> value = parseLinNumber(field);
    // The range is tested on the number as written, before unitScale is applied. One value too
    // many rejects the whole definition instead of cutting it short.
    if (!value || std::abs(*value) > kMaxCustomLinetypeValue ||
        values.size() >= kMaxCustomLinetypeValues) {
      warning = "malformed or oversized numeric pattern";
      return;
    }
    // With a scale of 25.4, a dash of 0.5 is stored as 12.7.
    values.push_back(*value * unitScale);
  });
  if (warning) {
    parse.warnings.push_back(linLineWarning(lineNumber, warning));
    ++parse.skipped;
    return;
  }
  // The header's strings are moved out here, so the caller must drop the header after this call,
  // as parseLinText does.
  parse.definitions.push_back(
      {std::move(header.name), std::move(header.description), std::move(values)});
}

void setLinError(std::string* error, std::string message) {
  if (error) *error = std::move(message);
}

}  // namespace

// An explicit unit wins over the file name. Under automatic, the whole name has to match, so
// acadiso.lin gives 1.
double linUnitScale(const std::filesystem::path& path, LinUnits units) {
  if (units == LinUnits::kMillimetres) return 1.0;
  if (units == LinUnits::kInches) return 25.4;
  const std::string name = asciiUpperCopy(path.filename().string());
  return name == "ACAD.LIN" || name == "ACADLT.LIN" ? 25.4 : 1.0;
}

LinParse parseLinText(std::string_view bytes, double unitScale) {
  LinParse parse;
  std::optional<PendingLinHeader> pending;
  std::uint64_t lineNumber = 0;
  LfLines lines(bytes);
  bool endedByLf = false;
  for (std::optional<std::string_view> next; (next = lines.next(&endedByLf));) {
    std::string_view line = *next;
    // Blank and comment lines are counted too, so the number in a warning is the line's place in
    // the file.
    ++lineNumber;
    // Only a CR right before an LF ends a line; trimming drops any other.
    if (endedByLf && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Has to come before the tests on the first character: a mark in front of the asterisk would
    // hide the first header.
    if (lineNumber == 1 && line.starts_with(kLinUtf8Bom)) line.remove_prefix(kLinUtf8Bom.size());
    line = trimAsciiSpace(line);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '*') {
      // Tested before counting, so header 4097 ends the parse and the definitions completed before
      // it are returned with the error.
      if (parse.definitionsSeen == kMaxLinDefinitions) {
        parse.error = kLinTooManyDefinitions;
        return parse;
      }
      ++parse.definitionsSeen;
      const std::string_view rest = line.substr(1);
      // Only the first comma separates, so a description may hold commas itself. Without a comma
      // the whole rest is the name.
      const std::size_t comma = rest.find(',');
      const std::string_view name = trimAsciiSpace(rest.substr(0, comma));
      const std::string_view description = comma == std::string_view::npos
                                               ? std::string_view()
                                               : trimAsciiSpace(rest.substr(comma + 1));
      // Replaces a header still waiting for its pattern. A nameless header does so too, which
      // keeps its pattern line from going to the header before it.
      pending = PendingLinHeader{cutLinText(name, kMaxCustomLinetypeNameBytes),
                                 cutLinText(description, kMaxLinDescriptionBytes)};
      continue;
    }
    // Pattern lines without a named header waiting, and every line after the first, are notes.
    if (!pending || pending->name.empty()) continue;
    readLinPatternLine(line, lineNumber, unitScale, *pending, parse);
    // Done even when the pattern was refused, so a later line is not tried as a second pattern for
    // the same name.
    pending.reset();
  }
  return parse;
}

bool loadLinFile(const std::filesystem::path& path, LinLoadReport* report, std::string* error,
                 LinUnits units) {
  LinLoadReport result;
  result.path = path;
  result.unitScale = linUnitScale(path, units);
  // The exits below all pass through here, so report and error are filled the same way. It moves
  // result out, so nothing may use result afterwards.
  const auto finish = [&](bool ok, std::string message) {
    if (report) *report = std::move(result);
    if (error) error->clear();
    if (!ok) setLinError(error, std::move(message));
    return ok;
  };
  try {
    std::error_code failure;
    const std::filesystem::file_status status = std::filesystem::status(path, failure);
    if (failure || !std::filesystem::exists(status)) return finish(false, kLinCannotStat);
    if (std::filesystem::is_regular_file(status)) {
      // An early look that refuses a large file without opening it. The read below applies the
      // limit again, as the size can change in between.
      const std::uintmax_t size = std::filesystem::file_size(path, failure);
      if (failure) return finish(false, kLinCannotStat);
      if (size > kMaxLinFileBytes) return finish(false, kLinTooLarge);
    }
    // Opened without waiting and read from the descriptor, so a pipe, a device or a file
    // swapped in after the look can neither stall the window nor feed it without end.
    std::string bytes;
    switch (platform::readRegularFile(path, kMaxLinFileBytes, &bytes)) {
      case platform::BoundedReadResult::kRead:
        break;
      case platform::BoundedReadResult::kTooLarge:
        return finish(false, kLinTooLarge);
      default:
        return finish(false, kLinCannotOpen);
    }
    LinParse parse = parseLinText(bytes, result.unitScale);
    result.definitionsSeen = parse.definitionsSeen;
    result.complexSkipped = parse.complexSkipped;
    result.skipped = parse.skipped;
    result.warnings = std::move(parse.warnings);
    const std::string sourcePath = path.string();
    for (LinDefinition& definition : parse.definitions) {
      bool replaced = false;
      if (!registerCustomLinetype(std::move(definition.name), std::move(definition.description),
                                  std::move(definition.pattern), sourcePath, &replaced)) {
        // Adds registry refusals to the patterns the parser had already skipped.
        ++result.skipped;
        continue;
      }
      ++result.loaded;
      if (replaced) ++result.replaced;
    }
    // Checked only after the loop, so definitions read before the limit are registered although
    // the load returns false.
    if (!parse.error.empty()) return finish(false, std::move(parse.error));
    if (result.loaded == 0) return finish(false, kLinNothingLoadable);
    if (result.complexSkipped != 0) {
      result.warnings.push_back(std::to_string(result.complexSkipped) +
                                " complex text/shape element(s) skipped; numeric dash pattern "
                                "remains active");
    }
    return finish(true, {});
  } catch (const std::exception& e) {
    // Reports the counts reached so far; nothing registered before the exception is taken back.
    return finish(false, e.what());
  }
}

std::vector<std::string> splitLinFields(std::string_view line) {
  std::vector<std::string> fields;
  forEachLinField(line, [&](std::string_view field) { fields.emplace_back(field); });
  return fields;
}

std::optional<double> parseLinNumber(std::string_view field) {
  const std::string_view trimmed = trimAsciiSpace(field);
  if (trimmed.empty()) return std::nullopt;
  return parseDouble(trimmed);
}

}  // namespace kv
