/*
 * Writes the OBJECTS section as a tree of dictionaries linked by handles: the root leads to the
 * layouts and images, and each clipped INSERT leads through two dictionaries of its own to a
 * filter with the clip polygon. No handle is made here; they come from the context, the clip
 * records and the image objects. The section can therefore be written only after the entities have
 * filled those. A separate check decides which clip boundaries can be exported.
 */
#include "dxf/writer/dxf_objects.h"

#include <cmath>
#include <stdexcept>

#include "dxf/writer/dxf_entity_head.h"
#include "dxf/writer/dxf_group_writer.h"
#include "dxf/writer/dxf_image_writer.h"

namespace kv {

namespace {

// The inverse block transform and the clip-bound transform, both the identity 3x4 matrix.
constexpr double kIdentity3x4[] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

// Holds views only, so the strings behind them must live until writeDictionary returns.
struct DictionaryEntry {
  std::string_view name;
  std::string_view handle;
};

// hardOwned: the dictionary owns its entries (group 280 1), as the layout dictionaries do not.
void writeDictionary(std::ostream& out, std::string_view handle, std::string_view owner,
                     bool hardOwned, std::span<const DictionaryEntry> entries) {
  writeDxfGroup(out, 0, "DICTIONARY");
  writeDxfGroup(out, 5, handle);
  writeDxfGroup(out, 330, owner);
  writeDxfGroup(out, 100, "AcDbDictionary");
  if (hardOwned) writeDxfInt(out, 280, 1);
  writeDxfInt(out, 281, 1);
  for (const DictionaryEntry& entry : entries) {
    writeDxfGroup(out, 3, entry.name);
    writeDxfGroup(out, 350, entry.handle);
  }
}

// The codes of a point's coordinates lie 10 apart: code 12 writes groups 12, 22 and 32.
void writeLayoutPoint(std::ostream& out, int code, double x, double y, double z) {
  writeDxfReal(out, code, x);
  writeDxfReal(out, code + 10, y);
  writeDxfReal(out, code + 20, z);
}

// A LAYOUT with the plot settings every reader has defaults for, the paper limits of an A3 sheet
// in millimetres, extents not yet known and the world's UCS.
void writeLayout(std::ostream& out, std::string_view handle, std::string_view owner,
                 const DxfLayoutObject& layout) {
  writeDxfGroup(out, 0, "LAYOUT");
  writeDxfGroup(out, 5, handle);
  writeDxfGroup(out, 330, owner);
  writeDxfGroup(out, 100, "AcDbPlotSettings");
  writeDxfGroup(out, 1, "");
  writeDxfGroup(out, 100, "AcDbLayout");
  writeDxfGroup(out, 1, layout.name);
  writeDxfInt(out, 70, 1);
  writeDxfInt(out, 71, layout.tabOrder);
  writeDxfReal(out, 10, 0.0);
  writeDxfReal(out, 20, 0.0);
  writeDxfReal(out, 11, 420.0);
  writeDxfReal(out, 21, 297.0);
  writeLayoutPoint(out, 12, 0.0, 0.0, 0.0);
  // The minimum lies above the maximum, which marks the extents as empty.
  writeLayoutPoint(out, 14, 1e20, 1e20, 1e20);
  writeLayoutPoint(out, 15, -1e20, -1e20, -1e20);
  writeDxfReal(out, 146, 0.0);
  writeLayoutPoint(out, 13, 0.0, 0.0, 0.0);
  writeLayoutPoint(out, 16, 1.0, 0.0, 0.0);
  writeLayoutPoint(out, 17, 0.0, 1.0, 0.0);
  writeDxfInt(out, 76, 0);
  // This 330 comes after the AcDbLayout marker and names the block record. The one before the
  // first marker names the owner, so the position decides the meaning.
  writeDxfGroup(out, 330, layout.blockRecordHandle);
}

// The filter names its dictionary twice, as reactor and as owner. The polygon's coordinates go out
// untouched, because the normal, the origin and both matrices leave them where they are.
void writeSpatialFilter(std::ostream& out, const DxfClipRecord& record) {
  writeDxfGroup(out, 0, "SPATIAL_FILTER");
  writeDxfGroup(out, 5, record.spatialFilterHandle);
  writeDxfGroup(out, 102, "{ACAD_REACTORS");
  writeDxfGroup(out, 330, record.filterDictionaryHandle);
  writeDxfGroup(out, 102, "}");
  writeDxfGroup(out, 330, record.filterDictionaryHandle);
  writeDxfGroup(out, 100, "AcDbFilter");
  writeDxfGroup(out, 100, "AcDbSpatialFilter");
  const std::vector<Vec2>& polygon = record.boundary.polygon;
  // The count comes before the points because a reader uses it to know how many pairs to take.
  writeDxfInt(out, 70, static_cast<std::int64_t>(polygon.size()));
  for (const Vec2& point : polygon) {
    writeDxfReal(out, 10, point.x);
    writeDxfReal(out, 20, point.y);
  }
  writeDxfReal(out, 210, 0.0);
  writeDxfReal(out, 220, 0.0);
  writeDxfReal(out, 230, 1.0);
  writeDxfReal(out, 11, 0.0);
  writeDxfReal(out, 21, 0.0);
  writeDxfReal(out, 31, 0.0);
  // A disabled boundary keeps its polygon in the file without clipping.
  const bool enabled = record.boundary.state == kXclipEnabled && polygon.size() >= 3;
  writeDxfInt(out, 71, enabled ? 1 : 0);
  // With the front and back clipping planes off, no distances are written, so the 24 values of
  // group 40 that follow are just the two matrices of 12.
  writeDxfInt(out, 72, 0);
  writeDxfInt(out, 73, 0);
  for (int matrix = 0; matrix < 2; ++matrix) {
    for (const double value : kIdentity3x4)
      writeDxfReal(out, 40, value);
  }
}

}  // namespace

// Passes a disabled clip without a polygon, which is no clip at all, and a disabled or enabled one
// that is not inverted and has 3 to kMaxXclipVertices finite points. A disabled clip with a
// polygon gets the same checks, since its polygon is written too. writeDxfInsert looks only at the
// state and the minimum of three points, so the other conditions have to be checked here
// beforehand.
void validateXclipForDxf(const XclipBoundary& clip, std::string_view label) {
  const std::string prefix(label);
  if (clip.state == kXclipUnresolved)
    throw std::runtime_error(prefix + ": unresolved XCLIP cannot be exported safely");
  if (clip.state == kXclipDisabled && clip.polygon.empty() && !clip.inverted) return;
  const std::size_t count = clip.polygon.size();
  if ((clip.state == kXclipDisabled || clip.state == kXclipEnabled) && !clip.inverted &&
      count >= 3 && count <= kMaxXclipVertices) {
    for (const Vec2& point : clip.polygon) {
      if (!std::isfinite(point.x) || !std::isfinite(point.y))
        throw std::runtime_error(prefix + ": non-finite XCLIP vertex");
    }
    return;
  }
  throw std::runtime_error(prefix + ": unsupported or inverted XCLIP boundary");
}

// Owner handles must match the tree: the root is owned by "0", the layout dictionary by the root
// and each LAYOUT by the layout dictionary.
void writeDxfObjects(std::ostream& out, const DxfHandleContext& context,
                     std::span<const DxfLayoutObject> layouts,
                     const std::vector<DxfClipRecord>& records, const DxfImageObjects& images) {
  writeDxfGroup(out, 0, "SECTION");
  writeDxfGroup(out, 2, "OBJECTS");
  const std::string& root = context.rootDictionaryHandle();
  const std::string& layoutDictionary = context.layoutDictionaryHandle();
  std::vector<DictionaryEntry> rootEntries = {{"ACAD_LAYOUT", layoutDictionary}};
  // Entered only when there are definitions, so that the root does not point to a dictionary that
  // is never written.
  if (!images.definitions.empty())
    rootEntries.push_back({"ACAD_IMAGE_DICT", images.dictionaryHandle});
  writeDictionary(out, root, "0", false, rootEntries);
  std::vector<DictionaryEntry> entries;
  // Entry and LAYOUT look up the handle by the same block record, which keeps the two in
  // agreement.
  for (const DxfLayoutObject& layout : layouts)
    entries.push_back({layout.name, context.layoutHandleOf(layout.blockRecordHandle)});
  writeDictionary(out, layoutDictionary, root, false, entries);
  for (const DxfLayoutObject& layout : layouts)
    writeLayout(out, context.layoutHandleOf(layout.blockRecordHandle), layoutDictionary, layout);
  // The chain runs from the INSERT to its extension dictionary, the filter dictionary and the
  // SPATIAL_FILTER, each owned by the one before. The first handle is the one writeDxfInsert put
  // in the INSERT.
  for (const DxfClipRecord& record : records) {
    const DictionaryEntry filter[] = {{"ACAD_FILTER", record.filterDictionaryHandle}};
    writeDictionary(out, record.dictionaryHandle, record.insertHandle, true, filter);
    const DictionaryEntry spatial[] = {{"SPATIAL", record.spatialFilterHandle}};
    writeDictionary(out, record.filterDictionaryHandle, record.dictionaryHandle, true, spatial);
    writeSpatialFilter(out, record);
  }
  writeDxfImageObjects(out, images, root);
  writeDxfGroup(out, 0, "ENDSEC");
}

}  // namespace kv
