// libFuzzer target for the DXF HATCH decoder: input is group pairs as DXF text (a line for the
// code, a line for the value) making one HATCH record. Every record is refused for its boundary,
// quarantined by an exception, or decoded into loops and valid families (or none, with a note)
// whose segments stay within the cap, or are none when the work limit is met.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <variant>

#include "core/geometry/aabb2.h"
#include "core/hatch/hatch_segments.h"
#include "dxf/decode/internal/entities/hatch.h"
#include "dxf/decoded_dxf_entity.h"
#include "dxf/dxf_group.h"
#include "dxf/dxf_numbers.h"

namespace kv {
namespace {

// Inputs are group pairs as DXF text, one line each for code and value.
constexpr std::size_t kHatchFuzzMaxGroups = 20000;
constexpr std::uint64_t kHatchFuzzMaxSegments = 1024;

void requireHatch(bool condition) {
  if (!condition) std::abort();
}

DxfRecord hatchRecordFromText(std::string_view text) {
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

void checkDecodedHatch(const DecodedDxfEntity& result) {
  if (result.status == DecodedDxfStatus::kUnsupported) {
    requireHatch(result.message == kHatchBoundaryRefusal);
    requireHatch(result.geometry.index() == 0);
    return;
  }
  requireHatch(result.status == DecodedDxfStatus::kGeometry);
  const DxfAreaGeometry* area = std::get_if<DxfAreaGeometry>(&result.geometry);
  requireHatch(area != nullptr && !area->loops.empty());
  for (const std::vector<Vec2>& loop : area->loops)
    requireHatch(loop.size() >= 3);
  const SurfaceMaterial& material = area->material;
  requireHatch(material.kind == kMaterialSolidFill || material.kind == kMaterialPatternHatch);
  requireHatch(std::isfinite(material.patternScale) && material.patternScale > 0.0);
  requireHatch(std::isfinite(material.patternAngle));
  if (material.kind == kMaterialSolidFill) {
    requireHatch(material.patternLines.empty() && result.message.empty());
    return;
  }
  // A pattern that cannot be used leaves the boundary, and a note.
  if (material.patternLines.empty()) {
    requireHatch(!result.message.empty());
    return;
  }
  requireHatch(validateHatchFamilies(material.patternLines));
  const HatchWork estimate = estimateHatchWork(area->loops, material.patternLines, nullptr);
  requireHatch(estimate.limitMet == !result.message.empty());
  HatchWork work;
  const auto all =
      hatchPatternSegments(area->loops, material, nullptr, kHatchFuzzMaxSegments, &work);
  requireHatch(all.size() <= kHatchFuzzMaxSegments);
  requireHatch(!work.limitMet || all.empty());
  requireHatch(work.steps <= kMaxHatchWorkSteps || work.limitMet);
  const Aabb2 view{0.0, 0.0, 10.0, 10.0};
  const auto seen = hatchPatternSegments(area->loops, material, &view, kHatchFuzzMaxSegments);
  requireHatch(seen.size() <= kHatchFuzzMaxSegments);
}

// Errors of the shared coordinate readers leave the decoder as exceptions (the caller quarantines
// the run); anything else must come back as a result.
void runHatchFuzzInput(std::string_view text) {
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

}  // namespace
}  // namespace kv

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::runHatchFuzzInput(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
