/*
 * Supplies the office rules that the preflight matches against layer names, either the built-in
 * four or those of a JSON file. Loading puts the built-in rules in place first, then reads the
 * file under a size limit and parses it. Inside the parser, helpers throw RuleError at the first
 * bad value, and the parser turns it into a false return with a reason. Rules are handed over only
 * when the whole file is valid, so one bad entry rejects them all.
 */
#include "plot/preflight/plot_preflight_rules.h"

#include <cmath>
#include <system_error>

#include "core/json/json_reader.h"
#include "core/json/json_value.h"
#include "platform/fs/bounded_file_read.h"
#include "platform/paths/user_folders.h"

namespace kv {
namespace {

constexpr std::size_t kMaxRuleNameBytes = 64;
constexpr std::size_t kMaxKeywords = 32;
constexpr std::size_t kMaxKeywordBytes = 64;
constexpr double kMaxWidthMm = 10.0;

// Thrown inside the parser with the message its caller reports.
struct RuleError {
  const char* message;
};

// Null in gives null out, so a missing key and a value of another kind end in the same null check
// at the caller.
const JsonValue::Object* asObject(const JsonValue* value) {
  return value ? std::get_if<JsonValue::Object>(&value->data) : nullptr;
}

const JsonValue::Array* asArray(const JsonValue* value) {
  return value ? std::get_if<JsonValue::Array>(&value->data) : nullptr;
}

// An optional width in 0..10 mm; a present value of another kind or range is an error.
std::optional<double> optionalWidth(const JsonValue& rule, std::string_view key,
                                    const char* message) {
  const JsonValue* value = JsonValue::find(&rule, key);
  // An absent width is no error: it leaves that bound open.
  if (!value) return std::nullopt;
  const double* number = std::get_if<double>(&value->data);
  if (!number || !std::isfinite(*number) || *number < 0.0 || *number > kMaxWidthMm) {
    throw RuleError{message};
  }
  return *number;
}

// Checks and copies one element of the rules array. Its limits are the ones noted at the fields of
// PlotPreflightRule, and a breach of them leaves by RuleError, so no half-filled rule is returned.
PlotPreflightRule parseRule(const JsonValue& element) {
  if (!asObject(&element)) throw RuleError{"rule must be object"};
  PlotPreflightRule rule;
  const JsonValue* name = JsonValue::find(&element, "name");
  const std::string* nameText = name ? std::get_if<std::string>(&name->data) : nullptr;
  const JsonValue::Array* keywords = asArray(JsonValue::find(&element, "keywords"));
  if (!nameText || nameText->empty() || nameText->size() > kMaxRuleNameBytes || !keywords ||
      keywords->empty() || keywords->size() > kMaxKeywords) {
    throw RuleError{"rule needs nonempty name and keywords"};
  }
  rule.name = *nameText;
  for (const JsonValue& keyword : *keywords) {
    const std::string* text = std::get_if<std::string>(&keyword.data);
    if (!text || text->empty() || text->size() > kMaxKeywordBytes) {
      throw RuleError{"keyword must be a short nonempty string"};
    }
    // The keyword keeps its spelling from the file; matchesLayer upper-cases it at each match.
    rule.keywords.push_back(*text);
  }
  rule.minWidthMm = optionalWidth(element, "min_mm", "invalid weight min/max");
  rule.maxWidthMm = optionalWidth(element, "max_mm", "invalid weight min/max");
  // Bounds are compared only when both are given, and equal ones pass: 0.13 to 0.13 asks for
  // exactly that width.
  if (rule.minWidthMm && rule.maxWidthMm && *rule.minWidthMm > *rule.maxWidthMm) {
    throw RuleError{"invalid weight min/max"};
  }
  if (const JsonValue* flag = JsonValue::find(&element, "require_noncontinuous")) {
    const bool* value = std::get_if<bool>(&flag->data);
    if (!value) throw RuleError{"require_noncontinuous must be boolean"};
    rule.requireNonContinuous = *value;
  }
  rule.recommendedWidthMm =
      optionalWidth(element, "recommend_mm", "recommend_mm must be between 0 and 10").value_or(0.0);
  return rule;
}

// Applies none of the checks of parseRule, so the arguments must keep the same limits themselves.
PlotPreflightRule builtInRule(const char* name, std::vector<std::string> keywords,
                              std::optional<double> minWidth, std::optional<double> maxWidth,
                              double recommended, bool requireNonContinuous) {
  PlotPreflightRule rule;
  rule.name = name;
  rule.keywords = std::move(keywords);
  rule.minWidthMm = minWidth;
  rule.maxWidthMm = maxWidth;
  rule.recommendedWidthMm = recommended;
  rule.requireNonContinuous = requireNonContinuous;
  return rule;
}

}  // namespace

std::filesystem::path plotPreflightRulesPath() {
  const std::filesystem::path folder = platform::userDataFolder();
  // The empty path is a valid argument of loadPlotPreflightRules, which then stays with the
  // built-in rules.
  if (folder.empty()) return {};
  return folder / "plot_preflight_rules.json";
}

std::vector<PlotPreflightRule> defaultPlotPreflightRules() {
  // The order matters because the review takes the first rule that matches: HATCH-AXIS falls under
  // PATTERN through HAT, so CENTER's demand for a dashed linetype does not reach it.
  std::vector<PlotPreflightRule> rules;
  rules.push_back(
      builtInRule("SECTION", {"WALL", "COL", "STR", "SEC"}, 0.3, std::nullopt, 0.35, false));
  rules.push_back(builtInRule("PATTERN", {"HAT", "PAT", "FIN"}, std::nullopt, 0.13, 0.09, false));
  rules.push_back(builtInRule("ANNOTATION", {"DIM", "TXT", "SYM"}, 0.09, 0.15, 0.13, false));
  rules.push_back(builtInRule("CENTER", {"CEN", "AXIS"}, std::nullopt, 0.09, 0.09, true));
  return rules;
}

bool parsePlotPreflightRules(std::string_view text, std::vector<PlotPreflightRule>& rules,
                             std::string* reason) {
  JsonReader reader;
  reader.text = text;
  reader.byteLimit = kMaxPreflightRulesFileBytes;
  reader.depthLimit = kPreflightRulesJsonDepth;
  reader.nodeLimit = kPreflightRulesJsonNodes;
  JsonValue root;
  std::string jsonError;
  if (!reader.parse(root, &jsonError)) {
    if (reason) *reason = jsonError;
    return false;
  }
  try {
    const JsonValue* version = JsonValue::find(&root, "version");
    const double* versionNumber = version ? std::get_if<double>(&version->data) : nullptr;
    const JsonValue::Array* elements = asArray(JsonValue::find(&root, "rules"));
    // One message covers a root of another kind, a version that is not the number 1 (the string
    // "1" fails too) and a rules value that is missing or no array.
    if (!asObject(&root) || !versionNumber || *versionNumber != 1.0 || !elements) {
      throw RuleError{"expected JSON object with version=1 and rules array"};
    }
    // An empty array is accepted and leaves the caller with no rules at all, not with the built-in
    // ones.
    if (elements->size() > kMaxPreflightRules) throw RuleError{"too many preflight rules"};
    // The list is built aside and moved over at the end, so a throw from parseRule leaves the
    // caller's rules as they were.
    std::vector<PlotPreflightRule> parsed;
    parsed.reserve(elements->size());
    for (const JsonValue& element : *elements)
      parsed.push_back(parseRule(element));
    rules = std::move(parsed);
    if (reason) reason->clear();
    return true;
  } catch (const RuleError& error) {
    if (reason) *reason = error.message;
    return false;
  }
}

bool loadPlotPreflightRules(const std::filesystem::path& path,
                            std::vector<PlotPreflightRule>& rules, std::string* reason) {
  // Set before any check, so each early return below leaves usable rules behind.
  rules = defaultPlotPreflightRules();
  if (path.empty()) return true;
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  // Tested before the error code, because status may set that for a missing file as well, and a
  // missing file is no failure here.
  if (status.type() == std::filesystem::file_type::not_found) return true;
  if (error) {
    if (reason) *reason = "Cannot read preflight rules path";
    return false;
  }
  std::string text;
  switch (platform::readRegularFileNoFollow(path, kMaxPreflightRulesFileBytes, &text)) {
    case platform::BoundedReadResult::kRead:
      break;
    case platform::BoundedReadResult::kNotRegular:
    case platform::BoundedReadResult::kTooLarge:
      if (reason) *reason = "Preflight rules file is unreadable or too large";
      return false;
    case platform::BoundedReadResult::kCannotOpen:
    case platform::BoundedReadResult::kReadFailed:
      if (reason) *reason = "Cannot read preflight rules file";
      return false;
  }
  // The parser clears the reason it is given on success; a local string keeps the caller's text
  // untouched in that case.
  std::string parseError;
  if (!parsePlotPreflightRules(text, rules, &parseError)) {
    if (reason) *reason = parseError.empty() ? "Cannot read preflight rules file" : parseError;
    return false;
  }
  return true;
}

}  // namespace kv
