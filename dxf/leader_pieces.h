// What leaders are drawn from: their line through the vertices, a closed filled arrowhead and a
// multileader's leader lines with their landings and the frame around its text. The DXF import and
// the DWG import build the leaders of both formats with these.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/geometry/vec2.h"
#include "core/text/mtext_top_left.h"
#include "dxf/decoded_dxf_entity.h"

namespace kv {

// Multileader types (DXF group 170): leader lines not shown, straight, or curves.
inline constexpr std::int32_t kInvisibleMultileaderLines = 0;
inline constexpr std::int32_t kSplineMultileaderLines = 2;

// The line through the vertices (two or more): straight segments, or the smooth curve through
// them that starts and ends along its first and last segments.
DxfPathGeometry leaderPath(std::vector<Vec2> vertices, bool smooth, bool samplesExactCurve);

// The closed filled arrowhead at the tip of the segment from `from`, pointing along it: length
// long and a third of that wide. None when the length is not positive or the segment is shorter
// than the arrowhead, which would then stick out behind the line's start.
std::optional<DxfAreaGeometry> closedFilledArrowhead(Vec2 tip, Vec2 from, double length);

// One leader of a multileader's context: the point its lines end at, its landing (the dogleg)
// and the lines, each from its arrowhead through its vertices.
struct MultileaderLeader {
  Vec2 lastPoint;
  Vec2 doglegDirection{1.0, 0.0};
  double doglegLength = 0.0;
  bool vertical = false;  // attached above or below the content: no landing
  std::vector<std::vector<Vec2>> lines;
};

// Appends what one leader shows: each line from its arrowhead through its vertices to the
// leader's last point, with an arrowhead of arrowSize, and the landing from the last point along
// the dogleg direction unless the multileader has none, its lines are curves or the leader is
// attached above or below. Throws std::runtime_error when the landing's end is not finite.
void addMultileaderLeaderPieces(const MultileaderLeader& leader, bool smooth, bool dogleg,
                                double arrowSize, bool samplesExactCurve,
                                DxfCompositeGeometry& composite);

// Where the leader's landing ends: past its last point by the landing's length along the dogleg
// direction, or at the last point where it draws no landing (as addMultileaderLeaderPieces says).
// Throws std::runtime_error when that end is not finite.
Vec2 multileaderLandingEnd(const MultileaderLeader& leader, bool smooth, bool dogleg);

// The frame a multileader draws around its text: the text's block (block.position its top-left
// corner, block.attachment unused) grown by the gap on every side, and along the baseline reaching
// the landing end of each leader attached beside the text, which the frame's side meets.
DxfPathGeometry multileaderTextFrame(const MTextAnchor& block, double gap,
                                     const std::vector<MultileaderLeader>& leaders, bool smooth,
                                     bool dogleg);

// Why a multileader that shows no leader line and no text is not drawn.
std::string_view multileaderRefusal(bool blockContent);

}  // namespace kv
