// libFuzzer target for the DXF entity decode: any file the section parser accepts decodes into
// one result per run, each with an outcome that matches its geometry and no non-finite point.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "dwg/dwg_import_options.h"
#include "dxf/decode/dxf_geometry_decoder.h"
#include "dxf/dxf_section_parser.h"
#include "dxf/parsed_dxf.h"

namespace {

void requireFinite(kv::Vec2 p) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) std::abort();
}

void requireFinite(const std::vector<kv::Vec2>& points) {
  for (const kv::Vec2& p : points)
    requireFinite(p);
}

// Checks the alternative the variant holds; one without a branch here passes unchecked. Inserts
// and composites recurse, each piece being wrapped again as a DecodedDxfGeometry so that the same
// branches apply to it.
void checkGeometry(const kv::DecodedDxfGeometry& geometry) {
  if (const auto* line = std::get_if<kv::DxfLineGeometry>(&geometry)) {
    requireFinite(line->start);
    requireFinite(line->end);
  } else if (const auto* point = std::get_if<kv::DxfPointGeometry>(&geometry)) {
    requireFinite(point->position);
  } else if (const auto* text = std::get_if<kv::DxfTextGeometry>(&geometry)) {
    requireFinite(text->position);
    if (!std::isfinite(text->rotation)) std::abort();
  } else if (const auto* path = std::get_if<kv::DxfPathGeometry>(&geometry)) {
    // One point is enough for a path, while each path of a multiline below needs two.
    if (path->points.empty()) std::abort();
    requireFinite(path->points);
  } else if (const auto* multiline = std::get_if<kv::DxfMultilineGeometry>(&geometry)) {
    for (const std::vector<kv::Vec2>& path : multiline->paths) {
      if (path.size() < 2) std::abort();
      requireFinite(path);
    }
  } else if (const auto* area = std::get_if<kv::DxfAreaGeometry>(&geometry)) {
    // Only coordinates are checked here, so an area without loops, or with an empty loop, passes.
    for (const std::vector<kv::Vec2>& loop : area->loops)
      requireFinite(loop);
  } else if (const auto* dimension = std::get_if<kv::DxfDimensionGeometry>(&geometry)) {
    requireFinite(dimension->firstPoint);
    requireFinite(dimension->secondPoint);
    requireFinite(dimension->locationPoint);
  } else if (const auto* insert = std::get_if<kv::DxfInsertGeometry>(&geometry)) {
    requireFinite(insert->position);
    // An insert may have no pieces at all, unlike a composite, which has to hold at least one.
    for (const kv::DxfCompositePiece& piece : insert->pieces)
      std::visit([](const auto& part) { checkGeometry(kv::DecodedDxfGeometry(part)); }, piece);
  } else if (const auto* ray = std::get_if<kv::DxfRayGeometry>(&geometry)) {
    if (!kv::isFinite(ray->base) || !kv::isFinite(ray->direction)) std::abort();
    // Written as a negated comparison so that a NaN length fails as well as a zero one.
    if (!(std::hypot(ray->direction.x, ray->direction.y) > 0.0)) std::abort();
  } else if (const auto* composite = std::get_if<kv::DxfCompositeGeometry>(&geometry)) {
    if (composite->pieces.empty()) std::abort();
    for (const kv::DxfCompositePiece& piece : composite->pieces)
      std::visit([](const auto& part) { checkGeometry(kv::DecodedDxfGeometry(part)); }, piece);
  }
}

// Applies to the top level and to each block alike: results must match db.classes in number, and
// each status must agree with the kind of geometry held.
void checkContainer(const kv::DxfPropertyDb& db, const std::vector<kv::DecodedDxfEntity>& results) {
  if (results.size() != db.classes.size()) std::abort();
  for (const kv::DecodedDxfEntity& result : results) {
    // The numbers below are positions in the DecodedDxfGeometry variant: 0 goes with results that
    // carry no geometry and 8 with inserts. Reordering the alternatives means changing these
    // checks too.
    const std::size_t index = result.geometry.index();
    switch (result.status) {
      case kv::DecodedDxfStatus::kSkipped:
        if (index != 0) std::abort();
        break;
      case kv::DecodedDxfStatus::kGeometry:
        // Accepts 1 to 7, 9 and 10; an insert at 8 must come with its own status.
        if (index < 1 || index > 10 || index == 8) std::abort();
        break;
      case kv::DecodedDxfStatus::kInsert:
        if (index != 8) std::abort();
        break;
      case kv::DecodedDxfStatus::kUnsupported:
      case kv::DecodedDxfStatus::kQuarantined:
        // An entity that was not decoded must say why, whereas a skipped one may have an empty
        // message.
        if (index != 0 || result.message.empty()) std::abort();
        break;
    }
    checkGeometry(result.geometry);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The section parser reads files only.
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("kv_dxf_decode_fuzz_" + std::to_string(getpid()) + ".dxf");
  {
    // The inner scope closes the stream before parsing, so the parser sees the whole file. The
    // process id in the name keeps parallel fuzzing processes off each other's file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  kv::ParsedDxf parsed;
  const bool ok = kv::parseDxfSections(path, parsed);
  std::error_code ignored;
  // Removed before the result is looked at, so a refused input leaves no file either; a failed
  // removal is ignored.
  std::filesystem::remove(path, ignored);
  if (!ok) return 0;
  kv::DwgImportOptions options;
  options.parallelDecode = false;
  // Fills the decodedEntities of the drawing and of its blocks, which the checks below compare
  // with the property databases.
  kv::DxfGeometryDecoder::decodeParallel(parsed, 1.0, options, nullptr);
  checkContainer(parsed.propertyDb, parsed.decodedEntities);
  for (const auto& [name, block] : parsed.blocks)
    checkContainer(block.propertyDb, block.decodedEntities);
  return 0;
}
