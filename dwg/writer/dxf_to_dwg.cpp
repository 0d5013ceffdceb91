#include "dwg/writer/dxf_to_dwg.h"

#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "dwg/writer/dwg_file_writer.h"
#include "dwg/writer/internal/dxf_entity_reader.h"
#include "dxf/dxf_group.h"
#include "dxf/dxf_numbers.h"
#include "dxf/dxf_record_table.h"
#include "dxf/dxf_text_loader.h"

namespace kv::dwg {

namespace {

constexpr double kTableRadiansPerDegree = std::numbers::pi / 180.0;

enum class Section { kNone, kHeader, kTables, kBlocks, kEntities, kObjects };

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

double tableNumber(const DxfGroup& g) {
  return parseFiniteDxfNumberOr(g.value.view(), g.code, 0.0);
}

// The HEADER section is one record: its groups are $NAME (code 9) and value pairs.
void readHeader(DxfRecordView section, Drawing& drawing) {
  std::string_view variable;
  for (const DxfGroup& g : section.groups) {
    if (g.code == 9) {
      variable = g.value.view();
    } else if (variable == "$LTSCALE" && g.code == 40) {
      drawing.linetypeScale = tableNumber(g);
    } else if (variable == "$CELTSCALE" && g.code == 40) {
      drawing.entityLinetypeScale = tableNumber(g);
    } else if (variable == "$INSUNITS" && g.code == 70) {
      drawing.insertionUnits = static_cast<std::int16_t>(parseIntOr(g.value.view(), 4));
    }
  }
}

Layer readLayer(DxfRecordView record) {
  Layer layer;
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
        const std::int32_t color = parseIntOr(g.value.view(), 7);
        layer.off = color < 0;
        const std::int32_t index = color < 0 ? -color : color;
        layer.color = static_cast<std::int16_t>(index >= 1 && index <= 255 ? index : 7);
        break;
      }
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
        linetype.patternLength = tableNumber(g);
        break;
      case 49:
        linetype.dashes.push_back(tableNumber(g));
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
        style.fixedHeight = tableNumber(g);
        break;
      case 41:
        style.widthFactor = tableNumber(g);
        break;
      case 50:
        style.oblique = tableNumber(g) * kTableRadiansPerDegree;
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
  if (shapeFile) style.name.clear();  // a shape file entry, not a text style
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
        block.base.x = tableNumber(g);
        break;
      case 20:
        block.base.y = tableNumber(g);
        break;
      case 30:
        block.base.z = tableNumber(g);
        break;
      case 70:
        if (parseIntOr(g.value.view(), 0) & (4 | 8))
          throw std::runtime_error("DWG export cannot carry external reference block " +
                                   block.name);
        break;
      default:
        break;
    }
  }
  return block;
}

bool inPaperSpace(DxfRecordView record) {
  const std::optional<std::string_view> flag = findDxfGroup(record.groups, 67);
  return flag && parseIntOr(*flag, 0) == 1;
}

void readDrawing(const DxfRecordTable& records, Drawing& drawing) {
  Section section = Section::kNone;
  std::vector<Entity>* blockTarget = nullptr;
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
          if (!style.name.empty()) drawing.styles.push_back(std::move(style));
        }
        ++at;
        break;
      case Section::kBlocks:
        if (type == "BLOCK") {
          Block head = readBlockHead(record);
          const std::string key = head.name;
          ++at;
          if (key == "*Model_Space" || key == "*MODEL_SPACE") {
            blockTarget = &drawing.modelSpace;
          } else if (key.size() >= 12 &&
                     (key.starts_with("*Paper_Space") || key.starts_with("*PAPER_SPACE"))) {
            blockTarget = &drawing.paperSpace;
          } else {
            drawing.blocks.push_back(std::move(head));
            blockTarget = &drawing.blocks.back().entities;
          }
        } else if (type == "ENDBLK") {
          blockTarget = nullptr;
          ++at;
        } else if (blockTarget) {
          blockTarget->push_back(readDxfEntity(records, at));
        } else {
          ++at;
        }
        break;
      case Section::kEntities: {
        const bool paper = inPaperSpace(record);
        (paper ? drawing.paperSpace : drawing.modelSpace).push_back(readDxfEntity(records, at));
        break;
      }
      case Section::kObjects:
        if (type == "SPATIAL_FILTER")
          throw std::runtime_error("DWG export cannot carry XCLIP boundaries");
        ++at;
        break;
      default:
        ++at;
        break;
    }
  }
}

}  // namespace

bool readDxfForDwg(const std::filesystem::path& dxf, Drawing& drawing, std::string* reason) {
  try {
    auto pairs = std::make_shared<std::vector<DxfGroup>>();
    std::shared_ptr<const std::string> bytes;
    if (!loadDxfText(dxf, *pairs, bytes, reason)) return false;
    const DxfRecordTable records = DxfRecordTable::cut(pairs, 0, pairs->size());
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
  return readDxfForDwg(dxf, drawing, reason) && writeDwgR2000File(drawing, dwg, reason);
}

}  // namespace kv::dwg
