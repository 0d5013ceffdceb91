// Reads a "KVDWG01" staging file written by the DWG bridge into a staging document.
#include "dwg/staging_reader/dwg_staging_reader.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/cad_source/cad_entity_source.h"
#include "core/codec/crc32.h"
#include "dwg/staging/dwg_staging_document.h"
#include "dwg/staging_reader/dwg_attribute_matching.h"
#include "dwg/staging_reader/dwg_attribute_transform.h"
#include "dwg/staging_reader/internal/staged_dimension_styles.h"
#include "dwg/staging_reader/internal/staged_drawing_units.h"
#include "dwg/staging_reader/internal/staged_hatch_loops.h"
#include "dwg/staging_reader/internal/staging_cursor.h"
#include "dwg/staging_reader/internal/staging_entity_reader.h"
#include "dwg/staging_reader/mapped_file_view.h"
#include "dxf/aci_color.h"
#include "dxf/drawing_units.h"
#include "platform/fs/file_handle.h"

namespace kv {
namespace {

using staging_internal::fail;
using staging_internal::StagingCursor;
using staging_internal::StagingFault;

// Turns a staging file into a document in one forward pass over its mapped bytes.
// readDwgStagingFile checks the size, maps the file and calls readPayload, which checks header and
// CRC and then reads settings, layers, blocks, dimension styles and entities through one shared
// cursor, so each read must follow the file's order exactly. Fields added by later versions are
// read only behind a version test. A StagingFault anywhere in the pass becomes an error message
// and a false return; after a good pass the lengths are in millimetres and the attributes are
// matched and placed.
constexpr char kMagic[8] = {'K', 'V', 'D', 'W', 'G', '0', '1', '\0'};
// The sum of what readPayload takes before the CRC: 8 bytes of magic, two 4-byte fields, three
// 8-byte fields and four 4-byte fields, 8 + 8 + 24 + 16 = 56.
constexpr std::uint32_t kHeaderBytes = 56;
constexpr std::uint32_t kNewestVersion = 31;
// The smallest file the header checks can say anything about.
constexpr std::uint64_t kMinFileBytes = 48;
// Bounds what one staging file can make the reader map and allocate.
constexpr std::uint64_t kMaxFileBytes = 512ull * 1024 * 1024;
constexpr std::uint64_t kMaxEntities = 5000000;
constexpr std::uint32_t kMaxLayers = 100000;
constexpr std::uint32_t kMaxDefinitions = 500000;
constexpr std::uint32_t kMaxDimStyles = 100000;
// A DIMSTYLE holds a few dozen variables; 256 leaves room for every spelling.
constexpr std::uint32_t kMaxDimStylePairs = 256;
constexpr std::size_t kMaxDimStyleName = 255;
constexpr std::size_t kMaxDimStyleKey = 128;
constexpr std::size_t kMaxDimStyleValue = 4096;
constexpr std::size_t kMaxPlotStyleHandle = 1024;
// A layer's colour index when its colour is a true colour, and the colour of an unknown index.
constexpr std::int16_t kUnknownAci = -32768;
constexpr std::uint32_t kWhite = 0xFFFFFF;
// Below this a linetype scale is taken as unset.
constexpr double kMinLinetypeScale = 1e-12;
// Smallest encodings of one record, used to refuse counts the file cannot hold.
constexpr std::size_t kMinLayerBytes = 9;
// Counts only what every version stages: name, base point and source handle, 4 + 16 + 4 with empty
// strings. Raising it for a newer field would refuse valid older files.
constexpr std::size_t kMinBlockBytes = 24;
// Four empty strings of 4 bytes each and the 4-byte count of variables.
constexpr std::size_t kMinDimStyleBytes = 20;

// Fields an older version lacks keep the defaults of the record. A new field must be read behind
// its own version test and in its place in the file, or everything after it is read from the wrong
// bytes.
void readLayer(StagingCursor& c, std::uint32_t version, DwgStagedLayer& layer) {
  layer.name = c.str();
  layer.colour = c.u32();
  const std::uint8_t flags = c.u8();
  layer.on = (flags & 1) != 0;
  layer.frozen = (flags & 2) != 0;
  layer.locked = (flags & 4) != 0;
  layer.plot = (flags & 8) != 0;
  if (version >= 5) {
    layer.linetypeName = c.str();
    if (layer.linetypeName.empty()) layer.linetypeName = "Continuous";
  }
  if (version >= 14) {
    layer.sourceAci = c.i16();
    layer.sourceTrueColour = c.u8() != 0;
    layer.sourceLineweight = c.i16();
    layer.sourceTransparency = c.u8();
    layer.sourcePlotStyleHandle = c.str();
    const bool aciOk =
        (layer.sourceAci >= -255 && layer.sourceAci <= 255) || layer.sourceAci == kUnknownAci;
    const bool weightOk = layer.sourceLineweight >= -3 && layer.sourceLineweight <= 211;
    if (!aciOk || !weightOk || layer.sourcePlotStyleHandle.size() > kMaxPlotStyleHandle) {
      fail("Invalid staged DWG layer properties");
    }
  }
  // From version 28 on a layer of an indexed colour stages the index alone.
  if (version >= 28) {
    if (layer.sourceTrueColour && layer.colour > 0xFFFFFF)
      fail("Invalid staged DWG layer properties");
    // The colour read above is replaced here, but it still had to be read because it takes up its
    // place in the file. An index of -32768 gives white.
    if (!layer.sourceTrueColour)
      layer.colour = layer.sourceAci == kUnknownAci ? kWhite : aciToRgb(layer.sourceAci);
  }
  if (layer.name.empty()) fail("empty DWG layer name");
}

// `count` is the size of the whole block table, not the number of blocks read so far, so a block
// may refer to one that comes after it.
void readBlock(StagingCursor& c, std::uint32_t version, std::uint32_t count,
               DwgStagedBlock& block) {
  block.name = c.str();
  block.basePoint = c.point();
  block.sourceHandle = c.str();
  if (version >= 8) {
    const std::uint8_t flags = c.u8();
    block.isReference = (flags & 1) != 0;
    block.isOverlay = (flags & 2) != 0;
    block.referencePath = c.str();
  }
  if (version >= 17) {
    constexpr const char* kBadSource = "DWG staging has invalid definition dynamic source";
    if (c.remaining() < 4) fail(kBadSource);
    block.dynamicSource = c.i32();
    // -1 refers to no block, and anything else must be an index into the table: with 3 blocks the
    // values -1 to 2 pass. The sign is tested before the cast, which would turn a negative value
    // into a huge one.
    if (block.dynamicSource < -1 ||
        (block.dynamicSource >= 0 && static_cast<std::uint32_t>(block.dynamicSource) >= count)) {
      fail(kBadSource);
    }
  }
  if (version >= 23) block.baseElevation = c.checkedF64();
}

bool hasLineBreak(std::string_view text) {
  return text.find('\r') != std::string_view::npos || text.find('\n') != std::string_view::npos;
}

// Changes only the bytes a to z, whatever the locale, so the bytes of multi-byte characters pass
// through untouched.
std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return out;
}

// "0x001a" and "1A" name one handle.
std::string normaliseHandle(std::string_view handle) {
  if (handle.size() >= 2 && handle[0] == '0' && (handle[1] == 'x' || handle[1] == 'X')) {
    handle.remove_prefix(2);
  }
  // Stops at the last character, so "0000" becomes "0" and not an empty string.
  while (handle.size() > 1 && handle[0] == '0')
    handle.remove_prefix(1);
  return upperAscii(handle);
}

// Reads the table and refuses names or handles that occur twice. Both are compared in a normalised
// form, while the style keeps the spelling of the file.
void readDimStyles(StagingCursor& c, std::vector<DwgStagedDimStyle>& styles) {
  constexpr const char* kBadCount = "invalid DWG DIMSTYLE table count";
  if (c.remaining() < 4) fail(kBadCount);
  const std::uint32_t count = c.u32();
  if (count > kMaxDimStyles) fail(kBadCount);
  // Together with the limit above this runs before the resize, so a false count cannot allocate
  // more rows than the remaining bytes could hold.
  c.requireItems(count, kMinDimStyleBytes);
  styles.resize(count);
  std::unordered_set<std::string> names;
  std::unordered_set<std::string> handles;
  for (DwgStagedDimStyle& style : styles) {
    style.name = c.str();
    // The insert comes last, so only a name that passed the other tests is recorded. "Standard"
    // and "STANDARD" count as duplicates, which matches the later lookup by upper-case name.
    if (style.name.empty() || style.name.size() > kMaxDimStyleName || hasLineBreak(style.name) ||
        !names.insert(upperAscii(style.name)).second) {
      fail("invalid/duplicate DWG DIMSTYLE name (case-insensitive)");
    }
    style.handle = c.str();
    // Any number of styles may lack a handle; only handles that are present must differ.
    if (!style.handle.empty() && !handles.insert(normaliseHandle(style.handle)).second) {
      fail("duplicate DWG DIMSTYLE handle");
    }
    style.textStyleName = c.str();
    style.textStyleFontPath = c.str();
    const std::uint32_t pairs = c.u32();
    if (pairs > kMaxDimStylePairs) fail();
    style.variables.resize(pairs);
    for (auto& [key, value] : style.variables) {
      key = c.str();
      value = c.str();
      if (key.empty() || key.size() > kMaxDimStyleKey || value.size() > kMaxDimStyleValue ||
          hasLineBreak(value)) {
        fail();
      }
    }
  }
}

void readPayload(std::span<const std::byte> bytes, DwgStagingDocument& out) {
  StagingCursor c(bytes, 0);
  if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    fail("bad DWG staging magic");
  }
  // Steps over the eight magic bytes compared above.
  c.u64();
  const std::uint32_t version = c.u32();
  const std::uint32_t headerLength = c.u32();
  if (version < 1 || version > kNewestVersion || headerLength != kHeaderBytes) {
    fail("unsupported DWG staging version/header");
  }
  out.requestId = c.u64();
  out.sourceHash = c.u64();
  const std::uint64_t entityCount = c.u64();
  const std::uint32_t layerCount = c.u32();
  const std::uint32_t definitionCount = c.u32();
  // Tested before anything is sized by these counts.
  if (entityCount > kMaxEntities || layerCount > kMaxLayers || definitionCount > kMaxDefinitions) {
    fail("DWG staging count exceeds safety limit");
  }
  const std::uint32_t storedCrc = c.u32();
  // The last header field is read and dropped, which brings the cursor to byte 56, where the body
  // begins.
  c.u32();
  std::uint32_t crc = 0xFFFFFFFFu;
  // The checksum covers everything after the header and is compared before any of the body is
  // parsed. It starts from all ones and is inverted at the end, as is usual for CRC-32.
  crc32Update(crc, bytes.data() + kHeaderBytes, bytes.size() - kHeaderBytes);
  if ((crc ^ 0xFFFFFFFFu) != storedCrc) fail("DWG staging CRC mismatch");

  if (version >= 5) {
    const double scale = c.checkedF64();
    // Zero and negative scales also become 1.0, while 0.5 stays as it is.
    out.linetypeScale = scale > kMinLinetypeScale ? scale : 1.0;
  }
  if (version >= 7) {
    const double scale = c.checkedF64();
    out.entityLinetypeScale = scale > kMinLinetypeScale ? scale : 1.0;
  }
  if (version >= 29) out.insertionUnits = c.u16();
  if (version >= 30) {
    out.pointDisplay.mode = c.i32();
    out.pointDisplay.size = c.checkedF64();
  }
  c.requireItems(layerCount, kMinLayerBytes);
  out.layers.resize(layerCount);
  for (DwgStagedLayer& layer : out.layers)
    readLayer(c, version, layer);
  c.requireItems(definitionCount, kMinBlockBytes);
  out.blocks.resize(definitionCount);
  for (DwgStagedBlock& block : out.blocks)
    readBlock(c, version, definitionCount, block);
  if (version >= 27) readDimStyles(c, out.dimStyles);
  c.requireItems(entityCount, staging_internal::kMinEntityBytes);
  out.entities.reserve(static_cast<std::size_t>(entityCount));
  // One allowance for the whole file: the context carries a pointer to it, so all entities draw on
  // the same count.
  std::uint64_t splineWorkLeft = staging_internal::kMaxSplineEdgeWork;
  // Built once the style table is complete. The context holds its address, so it must outlive the
  // loop.
  const staging_internal::StagedDimensionStyles dimStyles(out.dimStyles);
  const staging_internal::EntityContext context{version, layerCount, definitionCount, &dimStyles,
                                                &splineWorkLeft};
  staging_internal::RecordOutcome outcome;
  for (std::uint64_t i = 0; i < entityCount; ++i) {
    // The entity is read in place at the end of the list. An omitted one is taken off again, but
    // only after its handle has gone into the omission text.
    DwgStagedEntity& entity = out.entities.emplace_back();
    staging_internal::readEntity(c, context, entity, outcome);
    if (!outcome.omission.empty()) {
      out.omitted.push_back("handle=" + entity.handle + " type=" + outcome.kind +
                            " reason=" + outcome.omission);
      out.entities.pop_back();
      continue;
    }
    // Extra entities follow directly after the one they came from. The reserve above counts staged
    // records only, so these additions can move the list, and `entity` must not be used from here
    // on.
    for (DwgStagedEntity& more : outcome.more)
      out.entities.push_back(std::move(more));
  }
  // Bytes left over mean that the counts or the version did not describe the body as it was read.
  if (c.remaining() != 0) fail("DWG staging has trailing/structurally inconsistent bytes");
  // Runs last because it needs all blocks and entities in place, and once only, because a second
  // run would multiply the lengths again.
  staging_internal::scaleStagedDrawing(out, insunitsToMillimetres(out.insertionUnits));
}

}  // namespace

bool readDwgStagingFile(const std::filesystem::path& path, DwgStagingDocument& out,
                        std::string* error) {
  out = DwgStagingDocument{};
  // Returns false in every case, so a failing path can report and return in one statement.
  const auto report = [error](std::string_view message) {
    if (error && !message.empty()) *error = std::string(message);
    return false;
  };
  std::uint64_t size = 0;
  if (!platform::fileSize(path, &size) || size < kMinFileBytes || size > kMaxFileBytes) {
    return report("invalid DWG staging file size");
  }
  MappedFileView mapped;
  switch (mapped.open(path)) {
    case MappedFileView::Failure::None:
      break;
    case MappedFileView::Failure::Open:
      return report("cannot open mapped file");
    case MappedFileView::Failure::Size:
    case MappedFileView::Failure::Empty:
      return report("invalid mapped file size");
    case MappedFileView::Failure::Map:
      return report("MapViewOfFile failed");
  }
  // The limits were tested on the size asked for earlier, so the mapping must have that same size.
  if (mapped.size() != size) return report("DWG staging file size changed while mapping");
  try {
    readPayload(mapped.bytes(), out);
  } catch (const StagingFault& fault) {
    return report(fault.message);
  } catch (const std::bad_alloc&) {
    return report("out of memory reading DWG staging file");
  }
  // The order matters: matching rewrites attribute tags to the spelling of their definitions, and
  // the indexing after it finds definitions by exact tag. Both work on lengths already scaled, so
  // the texts that matching adds to the drawing need no further conversion.
  matchDwgAttributeTags(out);
  indexDwgDefinitionTags(out);
  return true;
}

}  // namespace kv
