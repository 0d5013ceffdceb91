// The parsed model of one DXF file: entity records with their runs and property columns, blocks,
// layers, text and dimension styles, layouts and block records, and the header variables the
// import uses.
#pragma once

#include <cstdint>
#include <filesystem>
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

// An IMAGEDEF: the picture file an IMAGE shows, as the drawing names it, and its size in pixels.
struct DxfImageDefinition {
  std::string fileName;
  double width = 0.0;
  double height = 0.0;
};

struct ParsedDxfBlock {
  std::string name;    // group 2 as written; the blocks are found by it upper-cased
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

// A LAYOUT object of the OBJECTS section: one sheet's tab and the block record of its content.
struct DxfLayoutRecord {
  std::string name;  // as written
  std::int32_t tabOrder = 0;
  std::string handle;             // group 5, upper-cased
  std::string blockRecordHandle;  // group 330 of the AcDbLayout part, upper-cased
};

// A BLOCK_RECORD table record: the block it names and the LAYOUT of a layout's record.
struct DxfBlockRecord {
  std::string name;          // as written, as a dimension style names its arrowheads
  std::string blockKey;      // upper-cased, as the parsed block map is keyed
  std::string layoutHandle;  // group 340, upper-cased; empty for a plain block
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
  std::vector<DxfLayoutRecord> layouts;                          // file order, duplicates kept
  std::unordered_map<std::string, DxfBlockRecord> blockRecords;  // by upper-cased handle
  std::unordered_map<std::string, std::string> styleFonts;       // by style name
  std::unordered_map<std::string, DxfTextStyle> stylesByHandle;  // by style handle
  // The shape files of its STYLE table (flag 1), by file name, in table order: what its SHAPE
  // entities are drawn from.
  std::vector<std::string> shapeFiles;
  // The tags of the blocks' ATTDEFs by the ATTDEF's handle (upper-cased), which outlive the
  // blocks' records: a multileader names the attributes it fills in by handle.
  std::unordered_map<std::string, std::string> attributeTagsByHandle;
  // By DIMSTYLE name; lengths in millimetres, already multiplied by the style's scale.
  std::unordered_map<std::string, DimensionMetadata> dimStyles;
  // By DIMSTYLE name: the DIMSCALE that scaled those lengths (1 where the style's is not positive).
  std::unordered_map<std::string, double> dimScales;
  // By DIMSTYLE name: the record's groups, which a DIMENSION's own overrides are read over.
  std::unordered_map<std::string, std::vector<DxfGroup>> dimStyleRecords;
  // $DIMDEC: the decimal places of a dimension whose style sets none; -1 when the file has none.
  std::int32_t dimdec = -1;
  std::int32_t insunits = 4;
  bool metric = false;  // $MEASUREMENT 1; it picks the defaults of the DIMSTYLE sizes
  double ltscale = 1.0;
  double celtscale = 1.0;
  // $PDMODE and $PDSIZE as the file gives them.
  PointDisplay pointDisplay;
  // Whether any SECTION opens in the file: a bare run of entity records is no DXF drawing.
  bool hasSections = false;
  // Records found between sections (after an ENDSEC, before the next SECTION), which no reader
  // takes.
  std::uint64_t recordsOutsideSections = 0;
  // By handle, in the canonical form normalizeHexDigits gives.
  std::unordered_map<std::string, DxfImageDefinition> imageDefinitions;
  // The file it was read from, beside which the files it names are looked for.
  std::filesystem::path sourcePath;
  // Set when the file stops inside a section or lacks its EOF: a file cut short still imports,
  // with this warning.
  std::string truncationWarning;
  // Set when the text was read as ANSI_1252 in place of a $DWGCODEPAGE the reader does not know.
  std::string codePageWarning;
};

}  // namespace kv
