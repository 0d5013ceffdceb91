/*
 * Runs a whole plot preflight on collected strokes and contours and returns one review with its
 * counts and findings. Unusable strokes are counted and dropped, and the rest are cut to the print
 * window. That scoped list then feeds the office rules, the stroke pair check and the inner-stroke
 * check, in this order. The steps share the review, and its incomplete flag is how one step tells
 * the next to stop: once a limit has set it, no further pairs or contours are examined.
 */
#include "plot/preflight/plot_preflight_review.h"

#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/geometry/segment_box_touch.h"
#include "core/text/ascii_upper.h"
#include "plot/preflight/stroke_geometry_checks.h"

namespace kv {
namespace {

constexpr double kMinStrokeLength = 1e-12;
constexpr double kMaxStrokeWidthMm = 10.0;
// Widths this close to a rule's bound count as on it.
constexpr double kWidthSlackMm = 1e-9;

// parallelThreshold is compared with an absolute cosine, hence its range 0..1. A findings or
// comparison limit of 0 would let nothing through. The isfinite tests turn away NaN as well as
// infinity.
bool optionsUsable(const PlotPreflightOptions& options) {
  return std::isfinite(options.unitsPerMm) && options.unitsPerMm > 0.0 &&
         std::isfinite(options.mergeToleranceMm) && options.mergeToleranceMm >= 0.0 &&
         std::isfinite(options.parallelThreshold) && options.parallelThreshold >= 0.0 &&
         options.parallelThreshold <= 1.0 && options.maxFindings > 0 && options.maxComparisons > 0;
}

// A width of 0 is usable, so strokes resolved with plot styles off still take part in the review.
bool strokeUsable(const PlotPreflightStroke& stroke) {
  const bool finite = std::isfinite(stroke.start.x) && std::isfinite(stroke.start.y) &&
                      std::isfinite(stroke.end.x) && std::isfinite(stroke.end.y);
  return finite &&
         std::hypot(stroke.end.x - stroke.start.x, stroke.end.y - stroke.start.y) >
             kMinStrokeLength &&
         std::isfinite(stroke.widthMm) && stroke.widthMm >= 0.0 &&
         stroke.widthMm <= kMaxStrokeWidthMm;
}

// The strokes in scope: usable ones, cut to the print window when there is one.
std::vector<PlotPreflightStroke> strokesInScope(std::span<const PlotPreflightStroke> strokes,
                                                const PlotPreflightOptions& options,
                                                PlotPreflightReview& review) {
  std::vector<PlotPreflightStroke> scope;
  scope.reserve(strokes.size());
  for (const PlotPreflightStroke& stroke : strokes) {
    if (!strokeUsable(stroke)) {
      ++review.strokesSkipped;
      continue;
    }
    if (!options.hasWindow) {
      scope.push_back(stroke);
      continue;
    }
    double enter = 0.0;
    double leave = 1.0;
    // A stroke outside the window is out of scope rather than unusable, so strokesSkipped does not
    // count it.
    if (!clipSegmentParameter(stroke.start, stroke.end, options.window, enter, leave)) continue;
    PlotPreflightStroke clipped = stroke;
    const Vec2 d{stroke.end.x - stroke.start.x, stroke.end.y - stroke.start.y};
    // enter and leave are fractions of the stroke's length: with 0.2 and 0.7, a stroke from (0,0)
    // to (10,0) becomes (2,0) to (7,0). An end that is not cut keeps its exact coordinates.
    if (enter > 0.0) clipped.start = {stroke.start.x + d.x * enter, stroke.start.y + d.y * enter};
    if (leave < 1.0) clipped.end = {stroke.start.x + d.x * leave, stroke.start.y + d.y * leave};
    scope.push_back(std::move(clipped));
  }
  return scope;
}

// The order of the rules decides when several match: with the built-in rules, layer DIM-WALL falls
// under SECTION through WALL and never reaches ANNOTATION. The name must already be upper-cased.
const PlotPreflightRule* firstMatchingRule(std::span<const PlotPreflightRule> rules,
                                           const std::string& upperLayer) {
  for (const PlotPreflightRule& rule : rules) {
    if (rule.matchesLayer(upperLayer)) return &rule;
  }
  return nullptr;
}

PlotPreflightFinding widthFinding(const PlotPreflightStroke& stroke,
                                  const PlotPreflightRule& rule) {
  const double bound = rule.minWidthMm.value_or(rule.maxWidthMm.value_or(0.0));
  // A recommended width of 0 stands for none, so the advice then gives no figure; 0.35 reads
  // "approx. 0.350 mm".
  std::string advice =
      rule.recommendedWidthMm > 0.0
          ? "Review CTB for approx. " + formatFixed3(rule.recommendedWidthMm) + " mm"
          : "Review office CTB rules";
  return {kPreflightWidthOutsideRule,
          stroke.entityId,
          0,
          stroke.start,
          stroke.end,
          stroke.widthMm,
          bound,
          "Layer " + stroke.layerName + " (" + rule.name + "): CTB " +
              formatFixed3(stroke.widthMm) + " mm",
          std::move(advice)};
}

PlotPreflightFinding continuousFinding(const PlotPreflightStroke& stroke) {
  return {kPreflightCenterPlotsContinuous,
          stroke.entityId,
          0,
          stroke.start,
          stroke.end,
          stroke.widthMm,
          0.0,
          "Layer " + stroke.layerName + " appears center/axis but plots Continuous",
          "Use a CENTER linetype after checking drawing intent"};
}

// Kinds 1 and 2, each at most once per entity, at its first stroke in scope.
void checkRules(std::span<const PlotPreflightStroke> scope,
                std::span<const PlotPreflightRule> rules, const PlotPreflightOptions& options,
                PlotPreflightReview& review) {
  std::unordered_set<std::uint64_t> widthReported;
  std::unordered_set<std::uint64_t> continuousReported;
  // A drawing has few layers and many strokes: each layer is matched once.
  std::unordered_map<std::string, const PlotPreflightRule*> ruleOfLayer;
  for (const PlotPreflightStroke& stroke : scope) {
    // A null result is stored too, so a layer without a rule is not searched again. The stored
    // pointers refer to elements of rules, which must not move while the map lives.
    auto [known, added] = ruleOfLayer.try_emplace(stroke.layerName, nullptr);
    if (added) known->second = firstMatchingRule(rules, asciiUpperCopy(stroke.layerName));
    const PlotPreflightRule* rule = known->second;
    if (!rule) continue;
    // An absent bound leaves its side open. With a minimum of 0.3, a width of 0.29 is out of
    // range, while 0.2999999999 passes thanks to the slack.
    const bool outOfRange =
        (rule->minWidthMm && *rule->minWidthMm > stroke.widthMm + kWidthSlackMm) ||
        (rule->maxWidthMm && *rule->maxWidthMm < stroke.widthMm - kWidthSlackMm);
    if (outOfRange && !widthReported.contains(stroke.entityId)) {
      if (!review.addFinding(widthFinding(stroke, *rule), options.maxFindings)) continue;
      widthReported.insert(stroke.entityId);
    }
    if (rule->requireNonContinuous && stroke.plotsContinuous &&
        !continuousReported.contains(stroke.entityId)) {
      if (review.addFinding(continuousFinding(stroke), options.maxFindings)) {
        continuousReported.insert(stroke.entityId);
      }
    }
  }
}

}  // namespace

PlotPreflightReview buildPlotPreflightReview(std::span<const PlotPreflightStroke> strokes,
                                             std::span<const PlotPreflightContour> contours,
                                             const PlotPreflightOptions& options,
                                             std::span<const PlotPreflightRule> rules) {
  PlotPreflightReview review;
  if (!optionsUsable(options)) {
    review.incomplete = true;
    return review;
  }
  const std::vector<PlotPreflightStroke> scope = strokesInScope(strokes, options, review);
  review.strokesInScope = scope.size();
  if (options.ruleCheck) checkRules(scope, rules, options, review);

  // The first stroke in scope sets an entity's width, since try_emplace ignores later ones: widths
  // 0.25 then 0.5 give 0.25. An entity without a stroke in scope has no entry, which also rules
  // out its contour.
  std::unordered_map<std::uint64_t, double> entityWidths;
  entityWidths.reserve(scope.size());
  for (const PlotPreflightStroke& stroke : scope)
    entityWidths.try_emplace(stroke.entityId, stroke.widthMm);

  if (options.mergeCheck || options.coincidenceCheck) checkStrokePairs(scope, options, review);
  if (options.topologyCheck && !review.incomplete) {
    checkInnerStrokes(scope, contours, entityWidths, options, review);
  }
  return review;
}

}  // namespace kv
