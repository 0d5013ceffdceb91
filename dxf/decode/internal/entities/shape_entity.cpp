// SHAPE: the strokes of its shape from the first shape file of the drawing that defines it, found
// as text fonts are (beside the drawing first); without one, its insertion point.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "dxf/decode/internal/dxf_entity_run.h"
#include "dxf/dxf_geometry.h"
#include "dxf/internal/dxf_group_values.h"
#include "dxf/parsed_dxf.h"
#include "text/shx/font_lookup.h"
#include "text/shx/font_store.h"

namespace kv::dxf_internal {
namespace {

constexpr std::uint8_t kStrokeKind = 2;

// Looks fonts up beside the drawing while it lives, as a drawing's text is drawn.
class DrawingFontFolder {
 public:
  explicit DrawingFontFolder(const std::filesystem::path& drawing)
      : saved_(shx::exchangeThreadFontFolder(drawing)) {}
  ~DrawingFontFolder() { shx::restoreThreadFontFolder(std::move(saved_)); }
  DrawingFontFolder(const DrawingFontFolder&) = delete;
  DrawingFontFolder& operator=(const DrawingFontFolder&) = delete;

 private:
  std::filesystem::path saved_;
};

// The strokes joined end to start into polylines, in the order the pen drew them.
std::vector<std::vector<Vec2>> strokePaths(const std::vector<shx::StrokeSegment>& strokes,
                                           const AffineFunction2D& place) {
  std::vector<std::vector<Vec2>> paths;
  for (const shx::StrokeSegment& s : strokes) {
    const Vec2 start = place.apply({s.x0, s.y0});
    const Vec2 end = place.apply({s.x1, s.y1});
    if (paths.empty() || !(paths.back().back() == start)) paths.push_back({start});
    paths.back().push_back(end);
  }
  return paths;
}

std::string namedShapeFiles(const ParsedDxf* drawing) {
  if (drawing == nullptr || drawing->shapeFiles.empty()) return "none";
  std::string list;
  for (const std::string& file : drawing->shapeFiles)
    list += (list.empty() ? "" : ", ") + file;
  return list;
}

}  // namespace

void decodeDxfShape(const DxfEntityRun& run, DecodedDxfEntity& result) {
  const DxfRecordView& record = run.record();
  const std::string name(dxfGroupText(record, 2));
  const DxfOcsAxes axes = dxfExtrusionAxes(record);
  const Vec2 insertion = readDxfPoint(record, 10, 20, run.unitScale);
  const double elevation = dxfScaledNumber(record, 30, 0.0, run.unitScale);
  const Vec2 position =
      requireFiniteDxf(ocsToWorldXY(axes, insertion.x, insertion.y, elevation), 10);

  std::vector<shx::StrokeSegment> strokes;
  std::string file;
  bool drawn = false;
  if (run.drawing != nullptr && !name.empty()) {
    const DrawingFontFolder folder(run.drawing->sourcePath);
    drawn = shx::fontCache().shapeStrokes(name, run.drawing->shapeFiles, strokes, file);
  }
  if (!drawn || strokes.empty()) {
    emplaceDxfGeometry<DxfPointGeometry>(result).position = position;
    const std::string why = file.empty() ? "no shape file found defines it (the drawing names " +
                                               namedShapeFiles(run.drawing) + ")"
                            : drawn ? file + " draws nothing for it"
                                    : "its definition in " + file + " cannot be drawn";
    result.message = "SHAPE " + name + " kept as its insertion point: " + why;
    return;
  }
  // Shape units to object coordinates: scaled by the size, widened by group 41, slanted by the
  // oblique angle, turned by the rotation; then the object coordinates to the world.
  const double size = dxfScaledNumber(record, 40, 1.0, run.unitScale);
  const double widen = dxfNumber(record, 41, 1.0);
  const double slant = std::tan(dxfAngle(record, 51));
  const double rotation = dxfAngle(record, 50);
  const Vec2 along{std::cos(rotation), std::sin(rotation)};
  const Vec2 across{-along.y, along.x};
  const Vec2 u = along * (size * widen);
  const Vec2 v = along * (size * slant) + across * size;
  const Vec2 ax{axes.ax.x, axes.ax.y};
  const Vec2 ay{axes.ay.x, axes.ay.y};
  const Vec2 worldU = ax * u.x + ay * u.y;
  const Vec2 worldV = ax * v.x + ay * v.y;
  const AffineFunction2D place{position.x, position.y, worldU.x, worldU.y, worldV.x, worldV.y};

  DxfCompositeGeometry shape;
  for (std::vector<Vec2>& points : strokePaths(strokes, place)) {
    for (const Vec2& point : points)
      requireFiniteDxf(point, 10);
    DxfPathGeometry path;
    path.points = std::move(points);
    path.kind = kStrokeKind;
    shape.pieces.push_back(std::move(path));
  }
  emplaceDxfGeometry<DxfCompositeGeometry>(result) = std::move(shape);
  result.message = "SHAPE " + name + " kept as the strokes " + file + " draws, not as a shape";
}

}  // namespace kv::dxf_internal
