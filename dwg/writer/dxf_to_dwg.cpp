/*
 * Reads a DXF file into a Drawing and can pass it straight on to the DWG writer. readDrawing walks
 * the record table once and lets the current section decide how a record is read: table entries
 * and block heads go to readers that loop over the record's groups, entities go to the list of
 * model space, paper space or the open block. Links held by handle, the clip boundaries of INSERTs
 * and the text styles of dimension styles, are only noted on the way and joined after the walk,
 * when their targets have been read.
 */
#include "dwg/writer/dxf_to_dwg.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/geometry/angles.h"
#include "dwg/writer/dwg_file_writer.h"
#include "dwg/writer/internal/dxf_entity_reader.h"
#include "dxf/aci_color.h"
#include "dxf/dxf_group.h"
#include "dxf/dxf_numbers.h"
#include "dxf/dxf_record_table.h"
#include "dxf/dxf_text_loader.h"
#include "dxf/internal/dxf_group_values.h"

namespace kv::dwg {

using dxf_internal::dxfValue;

namespace {

enum class Section { kNone, kHeader, kTables, kBlocks, kEntities, kObjects };

// Names must match exactly; the records of a section not listed here, such as CLASSES, are
// skipped.
Section sectionNamed(std::string_view name) {
  if (name == "HEADER") return Section::kHeader;
  if (name == "TABLES") return Section::kTables;
  if (name == "BLOCKS") return Section::kBlocks;
  if (name == "ENTITIES") return Section::kEntities;
  if (name == "OBJECTS") return Section::kObjects;
  return Section::kNone;
}

std::string groupText(const DxfGroup& g) {
  return std::string(g.value.view());
}

// The HEADER section is one record: its groups are $NAME (code 9) and value pairs.
void readHeader(DxfRecordView section, Drawing& drawing) {
  // Holds the last $NAME until the next code 9. A value counts only if its group code fits too;
  // variables that are not found leave the Drawing's defaults.
  std::string_view variable;
  for (const DxfGroup& g : section.groups) {
    if (g.code == 9) {
      variable = g.value.view();
    } else if (variable == "$LTSCALE" && g.code == 40) {
      drawing.linetypeScale = dxfValue(g);
    } else if (variable == "$CELTSCALE" && g.code == 40) {
      drawing.entityLinetypeScale = dxfValue(g);
    } else if (variable == "$INSUNITS" && g.code == 70) {
      drawing.insertionUnits = static_cast<std::int16_t>(parseIntOr(g.value.view(), 4));
    }
  }
}

Layer readLayer(DxfRecordView record) {
  Layer layer;
  // Set aside until the loop ends, so it wins over the index of code 62 whichever comes first.
  std::optional<std::uint32_t> trueColor;
  for (const DxfGroup& g : record.groups) {
    switch (g.code) {
      case 2:
        layer.name = groupText(g);
        break;
      case 70: {
        const std::int32_t flags = parseIntOr(g.value.view(), 0);
        layer.frozen = (flags & 1) != 0;
        layer.locked = (flags & 4) != 0;
        break;
      }
      case 62: {
        // The sign is the on/off state: -3 means colour 3 with the layer off. 0, 256 and other
        // indexes outside 1..255 become 7.
        const std::int32_t color = parseIntOr(g.value.view(), 7);
        layer.off = color < 0;
        const std::int32_t index = color < 0 ? -color : color;
        layer.color = static_cast<std::int16_t>(index >= 1 && index <= 255 ? index : 7);
        break;
      }
      case 420:
        trueColor = parseU32(g.value.view());
        break;
      case 6:
        layer.linetype = groupText(g);
        break;
      case 290:
        layer.plotted = parseIntOr(g.value.view(), 1) != 0;
        break;
      case 370:
        layer.lineweight =
            static_cast<std::int16_t>(parseIntOr(g.value.view(), kLineweightDefault));
        break;
      default:
        break;
    }
  }
  // R2000 keeps only a colour index; a true colour, which writers may give beside a placeholder
  // index, becomes the nearest index (the same colour when it is one of the indexed ones).
  if (trueColor) layer.color = nearestAci(*trueColor & 0xFFFFFF);
  return layer;
}

Linetype readLinetype(DxfRecordView record) {
  Linetype linetype;
  for (const DxfGroup& g : record.groups) {
    switch (g.code) {
      case 2:
        linetype.name = groupText(g);
        break;
      case 3:
        linetype.description = groupText(g);
        break;
      case 40:
        linetype.patternLength = dxfValue(g);
        break;
      case 49:
        linetype.dashes.push_back(dxfValue(g));
        break;
      default:
        break;
    }
  }
  return linetype;
}

TextStyle readStyle(DxfRecordView record) {
  TextStyle style;
  bool shapeFile = false;
  for (const DxfGroup& g : record.groups) {
    switch (g.code) {
      case 2:
        style.name = groupText(g);
        break;
      case 70:
        shapeFile = (parseIntOr(g.value.view(), 0) & 1) != 0;
        break;
      case 40:
        style.fixedHeight = dxfValue(g);
        break;
      case 41:
        style.widthFactor = dxfValue(g);
        break;
      case 50:
        style.oblique = dxfValue(g) * kRadiansPerDegree;
        break;
      case 3:
        style.font = groupText(g);
        break;
      case 4:
        style.bigFont = groupText(g);
        break;
      default:
        break;
    }
  }
  // The empty name is the signal: readDrawing then leaves the entry out of both the styles and the
  // handle map.
  if (shapeFile) style.name.clear();  // a shape file entry, not a text style
  return style;
}

// A DIMSTYLE record: its name, postfixes and numeric variables; its text style by the handle
// the record names, resolved once every STYLE is read.
DimensionStyle readDimensionStyle(DxfRecordView record) {
  constexpr std::size_t kMaxVariables = 256;
  DimensionStyle style;
  for (const DxfGroup& g : record.groups) {
    if (g.code == 2) {
      style.name = groupText(g);
    } else if (g.code == 3) {
      style.postfix = groupText(g);
    } else if (g.code == 4) {
      style.alternatePostfix = groupText(g);
    } else if (g.code == 340) {
      // A handle for now, not a name; readDrawing replaces it at the end.
      style.textStyle = groupText(g);
    } else if (((g.code >= 40 && g.code <= 79) || (g.code >= 140 && g.code <= 289)) &&
               style.values.size() < kMaxVariables) {
      // Integer variables are stored as doubles too. Past 256 values the rest are dropped without
      // an error.
      style.values.emplace_back(static_cast<std::int16_t>(g.code), dxfValue(g));
    }
  }
  return style;
}

Block readBlockHead(DxfRecordView record) {
  Block block;
  for (const DxfGroup& g : record.groups) {
    switch (g.code) {
      case 2:
        block.name = groupText(g);
        break;
      case 10:
        block.base.x = dxfValue(g);
        break;
      case 20:
        block.base.y = dxfValue(g);
        break;
      case 30:
        block.base.z = dxfValue(g);
        break;
      case 70: {
        const std::int32_t flags = parseIntOr(g.value.view(), 0);
        // Bit 8 alone also makes an external reference: 4 gives an attached one, 8 or 12 an
        // overlaid one.
        block.externalReference = (flags & (4 | 8)) != 0;
        block.overlay = (flags & 8) != 0;
        break;
      }
      case 1:
        block.referencePath = groupText(g);
        break;
      default:
        break;
    }
  }
  // Done after the loop because the path may come before or after the flags; an ordinary block
  // keeps none.
  if (!block.externalReference) block.referencePath.clear();
  return block;
}

bool inPaperSpace(DxfRecordView record) {
  const std::optional<std::string_view> flag = findDxfGroup(record.groups, 67);
  return flag && parseIntOr(*flag, 0) == 1;
}

// The OBJECTS that clip an INSERT: its extension dictionary names an "ACAD_FILTER" dictionary,
// whose "SPATIAL" entry is the SPATIAL_FILTER. Handles are kept as the DXF text gives them.
struct ClipGraph {
  // By dictionary handle, then entry name; the value is the handle the entry points to.
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> dictionaries{};
  std::unordered_map<std::string, ClipBoundary> filters{};
};

// A code 3 names the entry and the 350 or 360 after it gives its handle, so a handle seen before
// any name is not an entry. A repeated name keeps the last handle, and a dictionary without a
// handle of its own is dropped, since nothing could look it up.
void readDictionary(DxfRecordView record, ClipGraph& graph) {
  std::string handle;
  std::string name;
  std::unordered_map<std::string, std::string> entries;
  for (const DxfGroup& g : record.groups) {
    if (g.code == 5) handle = groupText(g);
    if (g.code == 3) name = groupText(g);
    if ((g.code == 350 || g.code == 360) && !name.empty()) entries[name] = groupText(g);
  }
  if (!handle.empty()) graph.dictionaries[handle] = std::move(entries);
}

void readSpatialFilter(DxfRecordView record, ClipGraph& graph) {
  constexpr std::size_t kMaxClipVertices = 100'000;
  ClipBoundary clip;
  std::string handle;
  std::vector<double> matrices;
  for (const DxfGroup& g : record.groups) {
    switch (g.code) {
      case 5:
        handle = groupText(g);
        break;
      case 10:
        if (clip.polygon.size() >= kMaxClipVertices)
          throw std::runtime_error("DWG export: XCLIP boundary has too many points");
        // A code 10 opens a vertex and the code 20 after it fills in y; a 20 with no vertex yet is
        // ignored.
        clip.polygon.push_back({dxfValue(g), 0.0, 0.0});
        break;
      case 20:
        if (!clip.polygon.empty()) clip.polygon.back().y = dxfValue(g);
        break;
      case 210:
        clip.normal.x = dxfValue(g);
        break;
      case 220:
        clip.normal.y = dxfValue(g);
        break;
      case 230:
        clip.normal.z = dxfValue(g);
        break;
      case 11:
        clip.origin.x = dxfValue(g);
        break;
      case 21:
        clip.origin.y = dxfValue(g);
        break;
      case 31:
        clip.origin.z = dxfValue(g);
        break;
      case 71:
        clip.displayed = parseIntOr(g.value.view(), 1) != 0;
        break;
      case 72:
        clip.frontClip = parseIntOr(g.value.view(), 0) != 0;
        break;
      case 73:
        clip.backClip = parseIntOr(g.value.view(), 0) != 0;
        break;
      case 40:
        // Code 40 is used for the front distance and for both matrices; only after the loop, with
        // code 72 known, can they be told apart.
        matrices.push_back(dxfValue(g));
        break;
      case 41:
        clip.backDistance = dxfValue(g);
        break;
      default:
        break;
    }
  }
  // The front distance, when the front is clipped, comes first among the code 40 values.
  std::size_t next = 0;
  if (clip.frontClip && !matrices.empty()) clip.frontDistance = matrices[next++];
  // With a front distance, value 0 is that distance, 1 to 12 are the first matrix and 13 to 24 the
  // second. With fewer than 24 values left, both matrices stay empty, which stands for identity.
  if (matrices.size() >= next + 24) {
    clip.inverseBlockTransform.assign(matrices.begin() + next, matrices.begin() + next + 12);
    clip.clipBoundTransform.assign(matrices.begin() + next + 12, matrices.begin() + next + 24);
  }
  // Checked for every SPATIAL_FILTER read, whether or not an INSERT leads to it; the throw ends
  // the whole conversion.
  if (clip.polygon.size() < 2)
    throw std::runtime_error("DWG export cannot carry an XCLIP boundary of fewer than 2 points");
  if (!handle.empty()) graph.filters[handle] = std::move(clip);
}

// Null when the dictionary or the entry is missing. The pointer leads into graph, so it must not
// be kept across changes to graph.
const std::string* dictionaryEntry(const ClipGraph& graph, const std::string& dictionary,
                                   std::string_view name) {
  const auto found = graph.dictionaries.find(dictionary);
  if (found == graph.dictionaries.end()) return nullptr;
  const auto entry = found->second.find(std::string(name));
  return entry == found->second.end() ? nullptr : &entry->second;
}

// Where an entity sits while the drawing is read: model space (-1), paper space (-2) or a block
// by its index, and its index there. Blocks still move while they are being read.
struct EntitySlot {
  std::ptrdiff_t list = -1;
  std::size_t index = 0;
  std::string dictionary{};
};

// list must be -1, -2 or the index of an existing block; readDrawing's kNoList would be cast to a
// huge index. The reference must not be kept while drawing.blocks may grow.
std::vector<Entity>& listOf(Drawing& drawing, std::ptrdiff_t list) {
  if (list == -1) return drawing.modelSpace;
  if (list == -2) return drawing.paperSpace;
  return drawing.blocks[static_cast<std::size_t>(list)].entities;
}

// Follows the handles step by step: the INSERT's dictionary, its ACAD_FILTER dictionary, that
// one's SPATIAL entry and the filter itself. If a link is missing, the INSERT is left unclipped,
// with no error. Slots must still be valid, so no entity may be removed or reordered before this
// runs.
void attachClips(const ClipGraph& graph, const std::vector<EntitySlot>& clipped, Drawing& drawing) {
  for (const EntitySlot& slot : clipped) {
    const std::string* filters = dictionaryEntry(graph, slot.dictionary, "ACAD_FILTER");
    const std::string* spatial = filters ? dictionaryEntry(graph, *filters, "SPATIAL") : nullptr;
    if (spatial == nullptr) continue;
    const auto filter = graph.filters.find(*spatial);
    if (filter != graph.filters.end())
      listOf(drawing, slot.list)[slot.index].clip =
          std::make_shared<const ClipBoundary>(filter->second);
  }
}

// Reads the entity at records[at] into a list, noting an INSERT's extension dictionary.
void readListedEntity(const DxfRecordTable& records, std::size_t& at, Drawing& drawing,
                      std::ptrdiff_t list, std::vector<EntitySlot>& clipped) {
  const DxfRecordView record = records[at];
  std::optional<std::string_view> dictionary;
  if (record.type == "INSERT") dictionary = findDxfGroup(record.groups, 360);
  std::vector<Entity>& entities = listOf(drawing, list);
  // This call must move at past the entity and the records that belong to it: readDrawing does not
  // step on afterwards, so its loop would otherwise never end.
  entities.push_back(readDxfEntity(records, at));
  if (dictionary) clipped.push_back({list, entities.size() - 1, std::string(*dictionary)});
}

// The entities the ENTITIES section starts (vertices, attributes and their ends belong to the
// entity before them): model space is sized once rather than grown, since an entity is large.
std::size_t countSectionEntities(const DxfRecordTable& records) {
  std::size_t count = 0;
  bool inEntities = false;
  for (std::size_t at = 0; at < records.size(); ++at) {
    const std::string_view type = records[at].type;
    if (type == "SECTION") {
      const std::optional<std::string_view> name = findDxfGroup(records[at].groups, 2);
      inEntities = name && *name == "ENTITIES";
    } else if (type == "ENDSEC") {
      inEntities = false;
    } else if (inEntities && type != "VERTEX" && type != "ATTRIB" && type != "SEQEND") {
      // Paper space entities are counted too, so the reserve can be larger than model space needs;
      // a wrong count costs memory or a regrowth, not correctness.
      ++count;
    }
  }
  return count;
}

void readDrawing(const DxfRecordTable& records, Drawing& drawing) {
  drawing.modelSpace.reserve(countSectionEntities(records));
  Section section = Section::kNone;
  // The list a BLOCK's entities go to; none outside a block.
  constexpr std::ptrdiff_t kNoList = -3;
  std::ptrdiff_t blockTarget = kNoList;
  ClipGraph graph;
  std::vector<EntitySlot> clipped;
  std::unordered_map<std::string, std::string> styleNames;  // by the STYLE record's handle
  // No step here: each branch moves at itself, since an entity may take up several records.
  for (std::size_t at = 0; at < records.size();) {
    const DxfRecordView record = records[at];
    const std::string_view type = record.type;
    if (type == "SECTION") {
      const std::optional<std::string_view> name = findDxfGroup(record.groups, 2);
      section = name ? sectionNamed(*name) : Section::kNone;
      if (section == Section::kHeader) readHeader(record, drawing);
      ++at;
      continue;
    }
    if (type == "ENDSEC" || type == "EOF") {
      section = Section::kNone;
      ++at;
      continue;
    }
    switch (section) {
      case Section::kTables:
        if (type == "LAYER" && findDxfGroup(record.groups, 2)) {
          drawing.layers.push_back(readLayer(record));
        } else if (type == "LTYPE" && findDxfGroup(record.groups, 2)) {
          drawing.linetypes.push_back(readLinetype(record));
        } else if (type == "STYLE" && findDxfGroup(record.groups, 2)) {
          TextStyle style = readStyle(record);
          const std::optional<std::string_view> handle = findDxfGroup(record.groups, 5);
          // Keyed by the handle's text as the file has it, so a DIMSTYLE's code 340 must match it
          // character for character.
          if (handle && !style.name.empty()) styleNames[std::string(*handle)] = style.name;
          if (!style.name.empty()) drawing.styles.push_back(std::move(style));
        } else if (type == "DIMSTYLE" && findDxfGroup(record.groups, 2)) {
          drawing.dimensionStyles.push_back(readDimensionStyle(record));
        }
        ++at;
        break;
      case Section::kBlocks:
        if (type == "BLOCK") {
          Block head = readBlockHead(record);
          const std::string key = head.name;
          ++at;
          // Layout blocks do not become Blocks: their entities go straight to the list of their
          // space and the head is dropped. *Paper_Space0 ends up in the same list as *Paper_Space.
          if (key == "*Model_Space" || key == "*MODEL_SPACE") {
            blockTarget = -1;
          } else if (key.size() >= 12 &&
                     (key.starts_with("*Paper_Space") || key.starts_with("*PAPER_SPACE"))) {
            blockTarget = -2;
          } else {
            drawing.blocks.push_back(std::move(head));
            // An index, as a pointer would dangle when a later push_back moves the blocks.
            blockTarget = static_cast<std::ptrdiff_t>(drawing.blocks.size() - 1);
          }
        } else if (type == "ENDBLK") {
          blockTarget = kNoList;
          ++at;
        } else if (blockTarget != kNoList) {
          // Inside a block the target list alone decides where the entity goes; code 67 is not
          // looked at.
          readListedEntity(records, at, drawing, blockTarget, clipped);
        } else {
          ++at;
        }
        break;
      case Section::kEntities: {
        const bool paper = inPaperSpace(record);
        readListedEntity(records, at, drawing, paper ? -2 : -1, clipped);
        break;
      }
      case Section::kObjects:
        if (type == "DICTIONARY") readDictionary(record, graph);
        if (type == "SPATIAL_FILTER") readSpatialFilter(record, graph);
        ++at;
        break;
      default:
        ++at;
        break;
    }
  }
  // Has to wait for the end of the walk, since the OBJECTS section usually comes after the INSERTs
  // whose boundaries it holds.
  attachClips(graph, clipped, drawing);
  for (DimensionStyle& style : drawing.dimensionStyles) {
    const auto found = styleNames.find(style.textStyle);
    // A handle that matches no STYLE, or none at all, ends as an empty name, which means
    // "Standard". With STYLE 11 named ROMANS, a code 340 of 11 becomes ROMANS.
    style.textStyle = found == styleNames.end() ? std::string() : found->second;
  }
}

}  // namespace

bool readDxfForDwg(const std::filesystem::path& dxf, Drawing& drawing, std::string* reason) {
  try {
    auto pairs = std::make_shared<std::vector<DxfGroup>>();
    std::shared_ptr<const platform::FileBytes> bytes;
    if (!loadDxfText(dxf, *pairs, bytes, reason)) return false;
    const DxfRecordTable records = DxfRecordTable::cut(pairs, 0, pairs->size());
    // Filled here and moved out only on success, so a failed read leaves the caller's drawing as
    // it was.
    Drawing read;
    readDrawing(records, read);
    drawing = std::move(read);
    return true;
  } catch (const std::exception& e) {
    if (reason) *reason = e.what();
    return false;
  }
}

bool convertDxfToDwg(const std::filesystem::path& dxf, const std::filesystem::path& dwg,
                     std::string* reason) {
  Drawing drawing;
  // If reading fails, && stops before the writer, so no DWG file is created or truncated; reason
  // is then the reader's.
  return readDxfForDwg(dxf, drawing, reason) && writeDwgR2000File(drawing, dwg, reason);
}

}  // namespace kv::dwg
