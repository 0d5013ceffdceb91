// The parsed model of one DXF file: entity records with their runs and property columns, blocks,
// layers, text and dimension styles and the header variables the import uses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/geometry/point_figure.h"
#include "core/store/dimension_metadata.h"
#include "dxf/decoded_dxf_entity.h"
#include "dxf/dxf_group.h"
#include "dxf/dxf_property_db.h"
#include "dxf/dxf_record_table.h"
#include "platform/fs/large_file_read.h"

namespace kv {

struct DxfLayerRecord {
  std::string name = "0";
  std::int32_t flags = 0;       // 1 frozen, 4 locked
  std::int32_t colorIndex = 7;  // negative: the layer is off
  std::uint32_t trueColor = 0;  // 24 bits
  bool hasTrueColor = false;
  std::string linetype = "Continuous";
  bool plottable = true;
  std::int32_t lineweight = -3;
  std::int32_t transparency = 0;  // one byte
  std::string plotStyle;          // plot-style handle
};

struct DxfTextStyle {
  std::string name;
  std::string font;     // "ttf:NAME.TTF", "shape.shx" or "shape.shx,bigfont.shx"
  double height = 0.0;  // millimetres; 0 = no fixed height
  double widthFactor = 1.0;
};

struct ParsedDxfBlock {
  double baseX = 0.0;  // millimetres
  double baseY = 0.0;
  double baseZ = 0.0;
  DxfRecordTable records;
  DxfGeometryBuffers geometryBuffers;
  DxfPropertyDb propertyDb;
  // One per run, filled by the decode.
  std::vector<DecodedDxfEntity> decodedEntities;
  bool isXref = false;     // group 70 flag 4
  bool isOverlay = false;  // group 70 flag 8
  std::string xrefPath;    // group 1
  std::string handle;      // group 5
};

// The key of the paper-space layout's block, which also holds the paper-space records of the
// ENTITIES section.
inline constexpr std::string_view kDxfPaperSpaceBlock = "*PAPER_SPACE";

// Built once by parseDxfSections and then only read, except decodedEntities here and in every
// block, which the decode fills. Map keys are upper-cased (a-z only).
struct ParsedDxf {
  // The file's bytes, which the group values here and in every block borrow: record views and
  // records copied out of the model stay readable only while it lives. The record tables share
  // one array of the file's groups.
  std::shared_ptr<const platform::FileBytes> text;
  DxfRecordTable records;  // the ENTITIES section
  DxfGeometryBuffers geometryBuffers;
  DxfPropertyDb propertyDb;
  std::vector<DecodedDxfEntity> decodedEntities;  // one per run, filled by the decode
  std::unordered_map<std::string, ParsedDxfBlock> blocks;
  std::vector<DxfLayerRecord> layers;                            // file order, duplicates kept
  std::unordered_map<std::string, std::string> styleFonts;       // by style name
  std::unordered_map<std::string, DxfTextStyle> stylesByHandle;  // by style handle
  // By DIMSTYLE name; lengths in millimetres, already multiplied by the style's scale.
  std::unordered_map<std::string, DimensionMetadata> dimStyles;
  // By DIMSTYLE name: the DIMSCALE that scaled those lengths (1 where the style's is not positive).
  std::unordered_map<std::string, double> dimScales;
  // By DIMSTYLE name: the record's groups, which a DIMENSION's own overrides are read over.
  std::unordered_map<std::string, std::vector<DxfGroup>> dimStyleRecords;
  // By BLOCK_RECORD handle (upper-cased): the block's name, as a dimension style names its arrows.
  std::unordered_map<std::string, std::string> blockRecordNames;
  // $DIMDEC: the decimal places of a dimension whose style sets none; -1 when the file has none.
  std::int32_t dimdec = -1;
  std::int32_t insunits = 4;
  bool metric = false;  // $MEASUREMENT 1; it picks the defaults of the DIMSTYLE sizes
  double ltscale = 1.0;
  double celtscale = 1.0;
  // $PDMODE and $PDSIZE as the file gives them.
  PointDisplay pointDisplay;
  // Set when the file stops inside a section or lacks its EOF: a file cut short still imports,
  // with this warning.
  std::string truncationWarning;
};

}  // namespace kv
