// Clipped INSERTs in DXF: the check that a clip boundary can be exported, the record carrying
// one clip from the INSERT writer to the OBJECTS section, and that section's writer.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/clip/xclip_boundary.h"

namespace kv {

class DxfHandleContext;
struct DxfImageObjects;

// One clipped INSERT: its extension dictionary holds an ACAD_FILTER dictionary holding the
// SPATIAL_FILTER with the polygon.
struct DxfClipRecord {
  std::string insertHandle;
  std::string dictionaryHandle;
  std::string filterDictionaryHandle;
  std::string spatialFilterHandle;
  XclipBoundary boundary;
};

// Throws label + ": unresolved XCLIP cannot be exported safely", ": non-finite XCLIP vertex" or
// ": unsupported or inverted XCLIP boundary".
void validateXclipForDxf(const XclipBoundary& clip, std::string_view label);
// Nothing, not even an empty section, for no records and no images. Images are listed in an
// ACAD_IMAGE_DICT of a root dictionary, which leads the section; its handle comes from handles.
void writeDxfObjects(std::ostream& out, DxfHandleContext& handles,
                     const std::vector<DxfClipRecord>& records, const DxfImageObjects& images);

}  // namespace kv
