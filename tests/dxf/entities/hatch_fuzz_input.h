// One fuzz input through the HATCH decoder and the segment generator, shared by the libFuzzer
// target and the replay of its seeds in the normal build. Aborts when a promise is broken.
#pragma once

#include <cmath>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <variant>

#include "core/geometry/aabb2.h"
#include "dxf/decoded_dxf_entity.h"
#include "dxf/dxf_group.h"
#include "dxf/dxf_numbers.h"
#include "dxf/internal/entities/hatch.h"
#include "text/hatch/hatch_segments.h"

namespace kv::test {

// Inputs are group pairs as DXF text, one line each for code and value.
inline constexpr std::size_t kHatchFuzzMaxGroups = 20000;
// The generator walks every edge for every line; bigger boundaries only make runs slow.
inline constexpr std::size_t kHatchFuzzMaxGeneratedPoints = 256;
inline constexpr std::uint64_t kHatchFuzzMaxSegments = 1024;

inline void requireHatch(bool condition) {
  if (!condition) std::abort();
}

inline DxfRecord hatchRecordFromText(std::string_view text) {
  DxfRecord record;
  record.type = "HATCH";
  std::size_t at = 0;
  const auto nextLine = [&](std::string_view& line) {
    if (at >= text.size()) return false;
    const std::size_t end = std::min(text.find('\n', at), text.size());
    line = text.substr(at, end - at);
    at = end + 1;
    return true;
  };
  std::string_view code;
  std::string_view value;
  while (record.groups.size() < kHatchFuzzMaxGroups && nextLine(code) && nextLine(value))
    record.groups.push_back({parseIntOr(code, -1), trimDxfLine(value)});
  return record;
}

inline void checkDecodedHatch(const DecodedDxfEntity& result) {
  if (result.status == DecodedDxfStatus::kUnsupported) {
    requireHatch(result.message == kHatchBoundaryRefusal || result.message == kHatchPatternRefusal);
    requireHatch(result.geometry.index() == 0);
    return;
  }
  requireHatch(result.status == DecodedDxfStatus::kGeometry);
  const DxfAreaGeometry* area = std::get_if<DxfAreaGeometry>(&result.geometry);
  requireHatch(area != nullptr && !area->loops.empty());
  std::size_t points = 0;
  for (const std::vector<Vec2>& loop : area->loops) {
    requireHatch(loop.size() >= 3);
    points += loop.size();
  }
  const SurfaceMaterial& material = area->material;
  requireHatch(material.kind == kMaterialSolidFill || material.kind == kMaterialPatternHatch);
  if (material.kind == kMaterialSolidFill) {
    requireHatch(material.patternLines.empty());
    return;
  }
  requireHatch(validateHatchFamilies(material.patternLines));
  if (points > kHatchFuzzMaxGeneratedPoints) return;
  const auto all = hatchPatternSegments(area->loops, material, nullptr, kHatchFuzzMaxSegments);
  requireHatch(all.size() <= kHatchFuzzMaxSegments);
  const Aabb2 view{0.0, 0.0, 10.0, 10.0};
  const auto seen = hatchPatternSegments(area->loops, material, &view, kHatchFuzzMaxSegments);
  requireHatch(seen.size() <= kHatchFuzzMaxSegments);
}

// Errors of the shared coordinate readers leave the decoder as exceptions (the caller quarantines
// the run); anything else must come back as a result.
inline void runHatchFuzzInput(std::string_view text) {
  const DxfRecord record = hatchRecordFromText(text);
  for (const double unitScale : {1.0, 25.4}) {
    DecodedDxfEntity result;
    try {
      decodeHatchEntity(record, unitScale, result);
    } catch (const std::exception&) {
      continue;
    }
    checkDecodedHatch(result);
  }
}

}  // namespace kv::test
