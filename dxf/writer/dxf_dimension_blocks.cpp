#include "dxf/writer/dxf_dimension_blocks.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "core/dimension/dimension_geometry.h"
#include "document/document.h"
#include "dxf/writer/dxf_entity_head.h"
#include "dxf/writer/dxf_group_writer.h"
#include "dxf/writer/dxf_names.h"

namespace kv {

namespace {

// A dimension without its own text height gets one in proportion to what it measures.
constexpr double kTextHeightPerMeasure = 0.028;
constexpr double kMinTextHeight = 1.0;
constexpr double kMaxTextHeight = 240.0;

void writeDimensionBlock(std::ostream& out, const Document& document, std::uint64_t id,
                         const std::string& recordHandle, DxfEntityHeadCache& cache) {
  cache.ownerHandle = recordHandle;
  const std::optional<DimensionRecord> record = document.store.findDimension(id);
  if (!record) throw std::runtime_error("Dimension graphics source missing");
  const std::string& name = cache.context->dimensionBlockName(id);
  writeDxfBlockBoundaryHead(out, "BLOCK", "AcDbBlockBegin", cache.context->nextHandle(),
                            recordHandle);
  writeDxfGroup(out, 2, name);
  writeDxfInt(out, 70, 1);
  writeDxfReal(out, 10, 0.0);
  writeDxfReal(out, 20, 0.0);
  writeDxfReal(out, 30, 0.0);
  writeDxfGroup(out, 3, name);
  writeDxfGroup(out, 1, "");

  const std::optional<DimensionGeometry> geometry = buildDimensionGeometry(*record);
  if (!geometry || !geometry->valid)
    throw std::runtime_error("Invalid DIMENSION presentation geometry");
  const EntityStyle style = document.store.entityStyleOrDefault(id);
  for (const auto& [start, end] : geometry->segments) {
    writeDxfGroup(out, 0, "LINE");
    writeDxfEntityHead(cache, out, style);
    writeDxfGroup(out, 100, "AcDbLine");
    writeDxfReal(out, 10, start.x);
    writeDxfReal(out, 20, start.y);
    writeDxfReal(out, 30, 0.0);
    writeDxfReal(out, 11, end.x);
    writeDxfReal(out, 21, end.y);
    writeDxfReal(out, 31, 0.0);
  }
  // A filled arrowhead or dot as the fan of triangles that SOLIDs fill.
  for (const std::vector<Vec2>& fill : geometry->fills) {
    for (std::size_t i = 1; i + 1 < fill.size(); ++i) {
      writeDxfGroup(out, 0, "SOLID");
      writeDxfEntityHead(cache, out, style);
      writeDxfGroup(out, 100, "AcDbTrace");
      int code = 10;
      // A triangle repeats its third corner as the fourth.
      for (const Vec2 corner : {fill[0], fill[i], fill[i + 1], fill[i + 1]}) {
        writeDxfReal(out, code, corner.x);
        writeDxfReal(out, code + 10, corner.y);
        writeDxfReal(out, code + 20, 0.0);
        ++code;
      }
    }
  }
  const std::string text = record->textOverride == " " ? std::string() : dimensionText(*record, 2);
  if (!text.empty()) {
    const double height = record->metadata.textHeight > 0.0
                              ? record->metadata.textHeight
                              : std::clamp(kTextHeightPerMeasure * geometry->measured,
                                           kMinTextHeight, kMaxTextHeight);
    writeDxfGroup(out, 0, "TEXT");
    writeDxfEntityHead(cache, out, style);
    writeDxfGroup(out, 100, "AcDbText");
    // Centred on the anchor both ways, as the text middle point says: the first point is where
    // the program's own font starts it, the alignment point is what other readers centre it on.
    const Vec2 start = dimensionTextStart(*geometry, text, height);
    writeDxfReal(out, 10, start.x);
    writeDxfReal(out, 20, start.y);
    writeDxfReal(out, 30, 0.0);
    writeDxfReal(out, 40, height);
    writeDxfGroup(out, 1, dxfTextValue(text));
    writeDxfReal(out, 50, geometry->textAngle * kDxfDegreesPerRadian);
    writeDxfGroup(out, 72, "1");
    writeDxfReal(out, 11, geometry->textAnchor.x);
    writeDxfReal(out, 21, geometry->textAnchor.y);
    writeDxfReal(out, 31, 0.0);
    writeDxfGroup(out, 100, "AcDbText");
    writeDxfGroup(out, 73, "2");
  }
  writeDxfBlockBoundaryHead(out, "ENDBLK", "AcDbBlockEnd", cache.context->nextHandle(),
                            recordHandle);
}

}  // namespace

void writeDxfDimensionBlocks(std::ostream& out, const Document& document, DxfEntityHeadCache& cache,
                             const DxfHandleContext& context) {
  // Anonymous blocks exist only where handles are drawn; the context is the cache's own.
  if (context.dimensionBlockHandles().empty() || cache.context == nullptr) return;
  const std::string owner = cache.ownerHandle;
  for (const auto& [id, handle] : context.dimensionBlockHandles())
    writeDimensionBlock(out, document, id, handle, cache);
  cache.ownerHandle = owner;
}

}  // namespace kv
