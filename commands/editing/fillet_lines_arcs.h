// FILLET of a LINE with a LINE, a LINE with an ARC and an ARC with an ARC.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/geometry/vec2.h"
#include "core/store/entity_records.h"

namespace kv {

class GeometryStore;
struct PolylineArc;

// The FILLET command's settings. Join without trim is refused.
struct FilletOptions {
  double radius = 0.0;
  bool trim = true;
  bool join = false;
};

// What a fillet made, zeroed on entry: the fillet arc (or the joined polyline), the kept pieces
// of the first and second object (0 when not trimmed or when joined) and the id the command
// selects, always the first one.
struct FilletResult {
  std::uint64_t filletId = 0;
  std::uint64_t firstPieceId = 0;
  std::uint64_t secondPieceId = 0;
  std::uint64_t resultId = 0;

  friend bool operator==(const FilletResult&, const FilletResult&) = default;
};

// The far end of a line seen from a corner and the unit direction from the corner toward the
// kept side.
struct LineSide {
  Vec2 farEnd;
  Vec2 direction;
};

struct LineArcFilletCandidate {
  Vec2 linePoint;  // tangent point on the line
  Vec2 arcPoint;   // tangent point on the arc
  double arcParameter = 0.0;
  double score = 0.0;
};

struct ArcArcFilletCandidate {
  Vec2 firstPoint;
  Vec2 secondPoint;
  Vec2 centre;
  double firstParameter = 0.0;
  double secondParameter = 0.0;
  double bulge = 0.0;
  double score = 0.0;
};

// Every kernel either adds the fillet (and with trim the kept pieces, erasing both picked
// objects last) or returns false with the store unchanged. A ray is refused as either object.
// When a store adder throws, what the call added is erased and the exception goes on.
bool filletCurves(GeometryStore& store, std::uint64_t firstId, std::uint64_t secondId,
                  const FilletOptions& options, std::optional<Vec2> firstPick,
                  std::optional<Vec2> secondPick, FilletResult& result);
// For a LINE with an ARC the LINE is always the first object; both picks are required.
bool filletLineArc(GeometryStore& store, std::uint64_t lineId, std::uint64_t arcId,
                   const FilletOptions& options, std::optional<Vec2> linePick,
                   std::optional<Vec2> arcPick, FilletResult& result);
bool filletArcs(GeometryStore& store, std::uint64_t firstId, std::uint64_t secondId,
                const FilletOptions& options, std::optional<Vec2> firstPick,
                std::optional<Vec2> secondPick, FilletResult& result);

// The side of the line a fillet at the corner keeps: the pick's side when the pick is given and
// off the corner, else the side of the end farther from the corner.
std::optional<LineSide> filletLineSide(const LineRecord& line, Vec2 corner,
                                       std::optional<Vec2> pick);
// Candidate fillets, best score (nearest the picks) first.
std::vector<LineArcFilletCandidate> filletLineArcCandidates(const LineRecord& line,
                                                            const PolylineArc& arc, double radius,
                                                            Vec2 linePick, Vec2 arcPick);
std::vector<ArcArcFilletCandidate> filletArcArcCandidates(const PolylineArc& first,
                                                          const PolylineArc& second, double radius,
                                                          Vec2 firstPick, Vec2 secondPick);

}  // namespace kv
