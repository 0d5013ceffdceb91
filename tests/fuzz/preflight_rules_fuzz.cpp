// libFuzzer target for the plot preflight rules parser. A refused text leaves the rules as they
// were; accepted rules lie within their limits and drive a review without fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "plot/preflight/plot_preflight_review.h"
#include "plot/preflight/plot_preflight_rules.h"

namespace {

bool withinLimits(const kv::PlotPreflightRule& rule) {
  // An unset width passes. A set one must lie in 0 to 10 inclusive, and NaN fails because every
  // comparison with it is false.
  const auto width = [](const std::optional<double>& value) {
    return !value || (*value >= 0.0 && *value <= 10.0);
  };
  if (rule.name.empty() || rule.name.size() > 64 || rule.keywords.empty() ||
      rule.keywords.size() > 32 || !width(rule.minWidthMm) || !width(rule.maxWidthMm) ||
      rule.recommendedWidthMm < 0.0 || rule.recommendedWidthMm > 10.0) {
    return false;
  }
  // Equal bounds pass, so a rule may pin a single width such as 0.25 to 0.25. Both optionals are
  // tested first, since reading an unset one is undefined.
  if (rule.minWidthMm && rule.maxWidthMm && *rule.minWidthMm > *rule.maxWidthMm) return false;
  for (const std::string& keyword : rule.keywords) {
    if (keyword.empty() || keyword.size() > 64) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The list starts out holding the default rules, so a refusal has something to preserve.
  std::vector<kv::PlotPreflightRule> rules = kv::defaultPlotPreflightRules();
  std::string reason;
  if (!kv::parsePlotPreflightRules(text, rules, &reason)) {
    // Only the count is compared, not the contents. The 4 must follow the number of default rules
    // if that ever changes.
    if (rules.size() != 4 || reason.empty()) std::abort();
    return 0;
  }
  if (rules.size() > kv::kMaxPreflightRules) std::abort();
  for (const kv::PlotPreflightRule& rule : rules) {
    if (!withinLimits(rule)) std::abort();
  }
  const std::vector<kv::PlotPreflightStroke> strokes{
      {{0, 0}, {100, 0}, 1, "A-WALL", 0.25, true},
      {{0, 1}, {100, 1}, 2, "axis-dim", 0.1, true},
      {{10, 10}, {20, 20}, 3, "hatch", 0.5, false},
  };
  kv::PlotPreflightOptions options;
  options.unitsPerMm = 10.0;
  const kv::PlotPreflightReview review = kv::buildPlotPreflightReview(strokes, {}, options, rules);
  // The strokes are fixed and only the rules vary, so no accepted rule set may drop a stroke from
  // the scope.
  if (review.strokesInScope != strokes.size()) std::abort();
  return 0;
}
