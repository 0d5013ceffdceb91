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

void writeDictionary(std::ostream& out, const std::string& handle, const std::string& owner,
                     std::string_view entryName, const std::string& entry) {
  writeDxfGroup(out, 0, "DICTIONARY");
  writeDxfGroup(out, 5, handle);
  writeDxfGroup(out, 330, owner);
  writeDxfGroup(out, 100, "AcDbDictionary");
  writeDxfInt(out, 280, 1);
  writeDxfInt(out, 281, 1);
  writeDxfGroup(out, 3, entryName);
  writeDxfGroup(out, 350, entry);
}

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
  writeDxfInt(out, 72, 0);
  writeDxfInt(out, 73, 0);
  for (int matrix = 0; matrix < 2; ++matrix) {
    for (const double value : kIdentity3x4)
      writeDxfReal(out, 40, value);
  }
}

}  // namespace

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

void writeDxfObjects(std::ostream& out, DxfHandleContext& handles,
                     const std::vector<DxfClipRecord>& records, const DxfImageObjects& images) {
  if (records.empty() && images.definitions.empty()) return;
  writeDxfGroup(out, 0, "SECTION");
  writeDxfGroup(out, 2, "OBJECTS");
  // Readers take the section's first dictionary for the root one.
  std::string root;
  if (!images.definitions.empty()) {
    root = handles.nextHandle();
    writeDictionary(out, root, "0", "ACAD_IMAGE_DICT", images.dictionaryHandle);
  }
  for (const DxfClipRecord& record : records) {
    writeDictionary(out, record.dictionaryHandle, record.insertHandle, "ACAD_FILTER",
                    record.filterDictionaryHandle);
    writeDictionary(out, record.filterDictionaryHandle, record.dictionaryHandle, "SPATIAL",
                    record.spatialFilterHandle);
    writeSpatialFilter(out, record);
  }
  writeDxfImageObjects(out, images, root);
  writeDxfGroup(out, 0, "ENDSEC");
}

}  // namespace kv
