// Image frames in spatial sources and the pixel coordinates of their clip boundaries.
#include "core/cad_source/image_source.h"

#include <cmath>
#include <string_view>
#include <vector>

#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/spatial_source.h"

namespace kv {
namespace {

// Stores the frame of a raster image as named fields of a spatial source, reads it back and
// converts points between world and pixel coordinates. The frame counts up from its lower-left
// corner while pixel y counts down from the top, so both conversions flip y by the height and
// shift by half a pixel. imageFrameOf applies the placement, so its frames convert straight to
// drawing coordinates.
constexpr std::string_view kInsertionField = "InsertionPoint";
constexpr std::string_view kUField = "UVector";
constexpr std::string_view kVField = "VVector";
constexpr std::string_view kSizeField = "ImageSize";
constexpr std::string_view kPlanarField = "Kalvenor.Planar";
// Pixel coordinates this close to the frame's corners are its corners.
constexpr double kPixelTolerance = 1e-6;

}  // namespace

std::shared_ptr<CadEntitySource> makeImageSource(const ImageFrame& frame) {
  std::vector<SpatialSourceField> fields = {
      {std::string(kInsertionField), 3, {frame.insertion.x, frame.insertion.y, 0.0}},
      {std::string(kUField), 3, {frame.u.x, frame.u.y, 0.0}},
      {std::string(kVField), 3, {frame.v.x, frame.v.y, 0.0}},
      {std::string(kSizeField), 1, {frame.width, frame.height}},
      {std::string(kPlanarField), 1, {1.0}},
  };
  return makeSpatialSource(nullptr, std::move(fields));
}

std::optional<ImageFrame> imageFrameOf(const CadEntitySource* source) {
  if (source == nullptr || source->kind != CadSourceKind::kSpatialMetadata) return std::nullopt;
  const std::vector<SpatialSourceField> fields = decodeCadSourceFields(source);
  // A field matches only with the exact value count, which makes the fixed indexes below valid.
  // The pointer leads into fields, which must stay unchanged while it is used.
  const auto find = [&fields](std::string_view name, std::size_t values) -> const double* {
    for (const SpatialSourceField& field : fields)
      if (field.name == name && field.values.size() == values) return field.values.data();
    return nullptr;
  };
  const double* insertion = find(kInsertionField, 3);
  const double* u = find(kUField, 3);
  const double* v = find(kVField, 3);
  const double* size = find(kSizeField, 2);
  if (insertion == nullptr || u == nullptr || v == nullptr || size == nullptr) return std::nullopt;
  ImageFrame frame;
  // The corner is a position and takes the whole placement; u and v are pixel steps and take only
  // its linear part.
  frame.insertion = source->placement.apply({insertion[0], insertion[1]});
  frame.u = source->placement.applyLinear({u[0], u[1]});
  frame.v = source->placement.applyLinear({v[0], v[1]});
  frame.width = size[0];
  frame.height = size[1];
  return frame;
}

Vec2 imagePixelToWorld(const ImageFrame& frame, Vec2 pixel) {
  // With height 10, pixel (-0.5, -0.5) gives insertion + v * 10, the top-left corner, and pixel
  // (0, 9) lies half a step along u and v from the insertion.
  return frame.insertion + frame.u * (pixel.x + 0.5) + frame.v * (frame.height - 0.5 - pixel.y);
}

bool isWholeImage(const ImageFrame& frame, std::span<const Vec2> pixels) {
  const Vec2 corners[] = {{-0.5, -0.5},
                          {frame.width - 0.5, -0.5},
                          {frame.width - 0.5, frame.height - 0.5},
                          {-0.5, frame.height - 0.5}};
  if (pixels.size() != 4) return false;
  // Corners are compared pairwise, so the same four in another order give false.
  for (std::size_t i = 0; i < 4; ++i)
    if (distance(pixels[i], corners[i]) > kPixelTolerance) return false;
  return true;
}

std::optional<Vec2> imageWorldToPixel(const ImageFrame& frame, Vec2 point) {
  const double determinant = frame.u.x * frame.v.y - frame.u.y * frame.v.x;
  // Written as a negated comparison so that a NaN determinant is refused along with zero.
  if (!(std::fabs(determinant) > 0.0) || !std::isfinite(determinant)) return std::nullopt;
  const Vec2 d = point - frame.insertion;
  // Solves d = u * along + v * up by Cramer's rule.
  const double along = (d.x * frame.v.y - d.y * frame.v.x) / determinant;
  const double up = (frame.u.x * d.y - frame.u.y * d.x) / determinant;
  return Vec2{along - 0.5, frame.height - 0.5 - up};
}

}  // namespace kv
