// The values of a plot preflight review: office rules, options, strokes and contours of the
// plotted geometry, and the findings the review reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry/aabb2.h"
#include "core/geometry/vec2.h"

namespace kv {

// One office rule: layers whose upper-cased name holds a keyword must plot within the widths.
struct PlotPreflightRule {
  std::string name;                   // 1..64 bytes
  std::vector<std::string> keywords;  // 1..32 keywords of 1..64 bytes
  std::optional<double> minWidthMm;   // 0..10
  std::optional<double> maxWidthMm;   // 0..10, not below minWidthMm
  bool requireNonContinuous = false;  // the layer must plot with a dashed linetype
  double recommendedWidthMm = 0.0;    // 0..10; 0 when absent

  // True when an upper-cased keyword occurs in the upper-cased layer name.
  bool matchesLayer(std::string_view upperLayerName) const;
};

// What the print wizard sets for one review; its values are the defaults.
struct PlotPreflightOptions {
  // Drawing units per millimetre of paper; must be finite and positive.
  double unitsPerMm = 1.0;
  double mergeToleranceMm = 0.0;          // added to the ink half-width sum of the merge test
  double parallelThreshold = 0.985;       // smallest absolute cosine that counts as parallel
  double minimumOverlapMm = 0.12;         // common length two parallel strokes need
  double contourToleranceMm = 0.001;      // slack of the inner-stroke test
  std::uint64_t maxComparisons = 750000;  // stroke pairs examined at most; 0 is invalid
  std::uint64_t maxFindings = 2500;       // 0 is invalid
  std::uint64_t topologyCandidateBudget = 750000;
  std::uint64_t maxContourVertices = 4096;
  bool mergeCheck = true;
  bool ruleCheck = true;
  bool topologyCheck = true;
  bool coincidenceCheck = true;
  Aabb2 window;  // the print window in drawing coordinates
  bool hasWindow = false;
};

// One straight piece of plotted geometry.
struct PlotPreflightStroke {
  Vec2 start;
  Vec2 end;
  std::uint64_t entityId = 0;
  std::string layerName;
  double widthMm = 0.0;  // the resolved plot-style lineweight; 0 with plot styles off
  bool plotsContinuous = true;
};

// A closed polyline loop, without a repeated closing point.
struct PlotPreflightContour {
  std::uint64_t entityId = 0;
  std::vector<Vec2> points;
};

// Finding kinds.
inline constexpr std::uint8_t kPreflightStrokesMerge = 0;
inline constexpr std::uint8_t kPreflightWidthOutsideRule = 1;
inline constexpr std::uint8_t kPreflightCenterPlotsContinuous = 2;
inline constexpr std::uint8_t kPreflightInnerStroke = 3;
inline constexpr std::uint8_t kPreflightCoincidentWidths = 4;

struct PlotPreflightFinding {
  std::uint8_t kind = 0;
  std::uint64_t firstEntityId = 0;
  std::uint64_t secondEntityId = 0;  // 0 for a finding about one entity
  Vec2 segmentStart;                 // where on the drawing the finding lies
  Vec2 segmentEnd;
  double firstValue = 0.0;
  double secondValue = 0.0;
  std::string message;
  std::string advice;
};

struct PlotPreflightReview {
  std::vector<PlotPreflightFinding> findings;  // in the order found
  std::uint64_t strokesInScope = 0;
  std::uint64_t pairsCompared = 0;
  // A coordinate not finite, 1e-12 long or shorter, or a width outside 0..10 mm.
  std::uint64_t strokesSkipped = 0;
  bool incomplete = false;
  std::string reason;  // why the review is incomplete, or the rules file's error

  // Appends while fewer than maxFindings are held; otherwise marks the review incomplete,
  // drops the finding and returns false.
  bool addFinding(PlotPreflightFinding finding, std::uint64_t maxFindings);
};

// Fixed notation with three decimals: 0.35 gives "0.350".
std::string formatFixed3(double value);

}  // namespace kv
