// The OBJECTS section of the DXF export: the root dictionary with the drawing's LAYOUT objects,
// and for clipped INSERTs the check that a clip boundary can be exported and the record carrying
// one clip from the INSERT writer to this section.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/clip/xclip_boundary.h"

namespace kv {

class DxfHandleContext;
struct DxfImageObjects;

// One sheet's LAYOUT: its tab and the block record that holds its content.
struct DxfLayoutObject {
  std::string name;
  std::int32_t tabOrder = 0;
  std::string blockRecordHandle;
};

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
// The root dictionary first, as readers expect it, holding the ACAD_LAYOUT dictionary of the
// layouts (model space's first) and, with images, their ACAD_IMAGE_DICT; then the clip records
// and the image objects. The layout handles come from the context's assignLayoutHandles.
void writeDxfObjects(std::ostream& out, const DxfHandleContext& context,
                     std::span<const DxfLayoutObject> layouts,
                     const std::vector<DxfClipRecord>& records, const DxfImageObjects& images);

}  // namespace kv
