// IMAGE: its frame (the clip boundary, or the whole picture) as a surface that keeps the image's
// placement for the save, showing the picture its IMAGEDEF names where that file is found beside
// the drawing. The name a drawing records is outside input: it is looked for in the drawing's
// folder only, as the relative path it gives or by its file name, never where it points.
#include <cmath>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/cad_source/image_source.h"
#include "core/path/utf8_path.h"
#include "core/store/surface_material.h"
#include "core/text/ascii_upper.h"
#include "dxf/decode/internal/dxf_entity_run.h"
#include "dxf/dxf_geometry.h"
#include "dxf/internal/dxf_group_values.h"
#include "dxf/parsed_dxf.h"
#include "platform/image/image_file.h"
#include "platform/paths/windows_path.h"

namespace kv::dxf_internal {
namespace {

// IMAGE display flag: the clip boundary is in force (with group 280 on).
constexpr std::int32_t kUseClipBoundary = 4;
constexpr std::uint32_t kPictureColor = 0xFFFFFF;
// A clip boundary longer than this is no outline of a picture; real ones have a few corners.
constexpr std::size_t kMaxClipVertices = 65536;

bool isPlainFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() ==
             std::filesystem::file_type::regular &&
         !error;
}

// The picture beside the drawing: the recorded path under the drawing's folder when it is
// relative and does not climb out of it, else the file of its name in that folder. Empty when
// neither is a picture this program reads, or the name is no path at all.
std::optional<std::filesystem::path> pictureBesideDrawing(std::string_view recorded,
                                                          const std::filesystem::path& drawing) {
  const platform::RecordedPath split = platform::splitRecordedPath(recorded);
  if (split.elements.empty() || drawing.empty()) return std::nullopt;
  const std::filesystem::path folder = drawing.parent_path();
  std::vector<std::filesystem::path> candidates;
  try {
    std::filesystem::path under = folder;
    bool staysInside = split.rootName.empty() && !split.hasRootDirectory;
    for (const std::string& element : split.elements) {
      if (element == ".") continue;
      if (element == ".." || element.empty()) staysInside = false;
      under /= utf8ToPath(element);
    }
    if (staysInside) candidates.push_back(under);
    const std::string& name = split.elements.back();
    if (!name.empty() && name != "." && name != "..")
      candidates.push_back(folder / utf8ToPath(name));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  for (const std::filesystem::path& candidate : candidates)
    if (isPlainFile(candidate) && platform::probeImageFile(candidate)) return candidate;
  return std::nullopt;
}

// The clip boundary in pixel coordinates, a rectangle given by two corners opened into four;
// the whole picture when clipping is off or the boundary is incomplete.
std::vector<Vec2> clipPixels(const DxfRecordView& record, double width, double height) {
  std::vector<Vec2> pixels;
  const bool clipping =
      dxfInteger(record, 280, 0, 0) != 0 && (dxfInteger(record, 70, 0, 0) & kUseClipBoundary) != 0;
  if (clipping) {
    for (const DxfGroup& group : record.groups) {
      if (group.code == 14 && pixels.size() < kMaxClipVertices)
        pixels.push_back({dxfValue(group), 0});
      if (group.code == 24 && !pixels.empty()) pixels.back().y = dxfValue(group);
    }
    // A polygon may repeat its first corner at its end.
    if (pixels.size() > 3 && pixels.front() == pixels.back()) pixels.pop_back();
  }
  if (pixels.size() < 2) pixels = {{-0.5, -0.5}, {width - 0.5, height - 0.5}};
  if (pixels.size() == 2) {
    const Vec2 a = pixels[0];
    const Vec2 b = pixels[1];
    pixels = {a, {b.x, a.y}, b, {a.x, b.y}};
  }
  return pixels;
}

// The picture is drawn over the box of its frame, rows across: only an image standing upright,
// unturned and unclipped shows as it is.
bool showsUpright(const ImageFrame& frame) {
  const double size = std::hypot(frame.u.x, frame.u.y) + std::hypot(frame.v.x, frame.v.y);
  return frame.u.x > 0.0 && frame.v.y > 0.0 && std::fabs(frame.u.y) <= 1e-12 * size &&
         std::fabs(frame.v.x) <= 1e-12 * size;
}

}  // namespace

void decodeDxfImage(const DxfEntityRun& run, DecodedDxfEntity& result) {
  const DxfRecordView& record = run.record();
  ImageFrame frame;
  frame.insertion = readDxfPoint(record, 10, 20, run.unitScale);
  frame.u = readDxfPoint(record, 11, 21, run.unitScale);
  frame.v = readDxfPoint(record, 12, 22, run.unitScale);
  frame.width = dxfNumber(record, 13, 0.0);
  frame.height = dxfNumber(record, 23, 0.0);
  if (!(frame.width >= 1.0) || !(frame.height >= 1.0)) {
    refuseDxfEntity(result, "IMAGE has no size in pixels");
    return;
  }
  if (!(std::fabs(frame.u.x * frame.v.y - frame.u.y * frame.v.x) > 0.0)) {
    refuseDxfEntity(result, "IMAGE is degenerate to a line seen from above");
    return;
  }
  const std::vector<Vec2> pixels = clipPixels(record, frame.width, frame.height);
  std::vector<Vec2> loop;
  loop.reserve(pixels.size());
  for (const Vec2& pixel : pixels)
    loop.push_back(requireFiniteDxf(imagePixelToWorld(frame, pixel), 14));

  const DxfImageDefinition* definition = nullptr;
  if (run.drawing != nullptr) {
    const auto found =
        run.drawing->imageDefinitions.find(normalizeHexDigits(dxfGroupText(record, 340)));
    if (found != run.drawing->imageDefinitions.end()) definition = &found->second;
  }
  DxfAreaGeometry& area = emplaceDxfGeometry<DxfAreaGeometry>(result);
  area.loops.push_back(std::move(loop));
  area.source = makeImageSource(frame);
  // Until its picture is shown, an image is its frame on every output.
  area.material.kind = kMaterialRegionEdges;
  if (definition == nullptr || definition->fileName.empty()) {
    result.message = "kept as its frame: it names no picture file";
    return;
  }
  const std::optional<std::filesystem::path> picture =
      pictureBesideDrawing(definition->fileName, run.drawing->sourcePath);
  if (!picture) {
    // The name stays for the save; a surface of this material never opens it.
    area.material.imagePath = definition->fileName;
    result.message =
        "kept as its frame: its picture " + definition->fileName + " is not beside the drawing";
    return;
  }
  area.material.imagePath = pathToUtf8(*picture);
  if (!showsUpright(frame) || !isWholeImage(frame, pixels)) {
    result.message = "kept as its frame: its picture " + definition->fileName +
                     " is not shown turned, mirrored or clipped";
    return;
  }
  area.material.kind = kMaterialImage;
  area.material.color = kPictureColor;
  result.message = "kept as a surface showing its picture " + definition->fileName +
                   ", not as an editable image";
}

}  // namespace kv::dxf_internal
