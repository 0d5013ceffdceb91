/*
 * Holds the ribbon's fixed data and answers lookups on it: the command rows as a span, the columns
 * a tile size takes and the icon number of a command. The command text links the two tables, since
 * a row carries no icon number itself: its kind goes to one lookup and its command to the other.
 * Both tables are constexpr, so no call changes state and the functions can be called in any
 * order.
 */
#include "app/shell/layout/ribbon_tables.h"

#include <algorithm>

namespace kv::ui {
namespace {

// The enum is unscoped, so its values convert to std::int32_t without a cast. The unnamed
// namespace keeps these one-letter names inside this translation unit.
constexpr std::int32_t L = kRibbonLarge;
constexpr std::int32_t M = kRibbonMedium;
constexpr std::int32_t S = kRibbonSmall;

// The command tells rows apart, not the label: BOUNDARY stands for HATCHGENERATEBOUNDARY in group
// 2 and for $PLOTBOUNDARY in group 7. The group text may differ from the name at groupId: LAYERS
// IN says Layers but has id 7, Output. Rows stand in rising groupId order; a row that leaves out
// the last value is a tile.
constexpr RibbonCommandRow kCommandRows[] = {
    {"SELECT", "$SELECT", "Selection", L, 0},
    {"SELCRV", "SELCRV", "Selection", S, 0},
    {"SELXREF", "SELXREF", "Selection", S, 0},
    {"SELSRF", "SELSRF", "Selection", S, 0},
    {"SELTXT", "SELTXT", "Selection", S, 0},
    {"SELDIM", "SELDIM", "Selection", S, 0},
    {"SELHATCH", "SELHATCH", "Selection", S, 0},
    {"SELCOLOR", "SELCOLOR", "Selection", S, 0},
    {"LINE", "LINE", "Draw", L, 1},
    {"POLYLINE", "POLYLINE", "Draw", L, 1},
    {"RECTANGLE", "RECTANGLE", "Draw", L, 1},
    {"CIRCLE", "CIRCLE", "Draw", L, 1},
    {"ARC", "ARC", "Draw", M, 1},
    {"CURVE", "CURVE", "Draw", M, 1},
    {"PLANARSRF", "PLANARSRF", "Surface", L, 2},
    {"EDGESRF", "EDGESRF", "Surface", M, 2},
    {"HATCH", "HATCH", "Surface", M, 2},
    {"HATCH INFO", "HATCHINFO", "Surface", S, 2},
    {"BOUNDARY", "HATCHGENERATEBOUNDARY", "Surface", S, 2},
    {"PATTERN", "SURFPATTERN", "Surface", S, 2},
    {"PBR", "SURFPBR", "Surface", S, 2},
    {"TRIM", "TRIM", "Modify", L, 3},
    {"EXTEND", "EXTEND", "Modify", L, 3},
    {"OFFSET", "OFFSET", "Modify", L, 3},
    {"MOVE", "MOVE", "Modify", L, 3},
    {"ROTATE", "ROTATE", "Modify", L, 3},
    {"SCALE", "SCALE", "Modify", L, 3},
    {"MIRROR", "MIRROR", "Modify", M, 3},
    {"STRETCH", "STRETCH", "Modify", M, 3},
    {"CHAMFER", "CHAMFER", "Modify", M, 3},
    {"FILLET", "FILLET", "Modify", M, 3},
    {"DELETE", "DELETE", "Modify", M, 3},
    {"MATCH", "MATCHPROPERTIES", "Modify", M, 3},
    {"ARRAY", "ARRAY", "Modify", M, 3},
    {"ARRAYPATH", "ARRAYCURVE", "Modify", S, 3},
    {"TWEEN", "TWEENCURVE", "Curve", M, 4},
    {"SPLIT", "SPLIT", "Curve", M, 4},
    {"DIVIDE", "DIVIDE", "Curve", S, 4},
    {"JOIN", "JOIN", "Curve", M, 4},
    {"DIM", "DIM", "Measure", L, 5},
    {"DIMANGLE", "DIMANGLE", "Measure", M, 5},
    {"ANGLE", "ANGLE", "Measure", M, 5},
    {"AREA", "AREA", "Measure", L, 5},
    {"LENGTH", "LENGTH", "Measure", M, 5},
    {"PLANE", "PLANE", "Measure", M, 5},
    {"CLIP", "CLIPPINGPLANE", "Measure", S, 5},
    {"LAYER", "LAYER", "Layers", L, 6},
    {"LAYER +", "LAYERADD", "Layers", M, 6},
    {"LAYER -", "LAYERDELETE", "Layers", M, 6},
    {"PLOT", "PLOT", "Output", L, 7, false},
    {"SCALE 1:N", "$PLOTSCALE", "Output", S, 7},
    {"BOUNDARY", "$PLOTBOUNDARY", "Output", S, 7},
    {"PDF", "EXPORTPDF", "Output", M, 7},
    {"DWG OUT", "EXPORTDWG", "Output", M, 7},
    {"XREF +", "XATTACH", "Output", M, 7},
    {"PDF IN", "IMPORTPDF", "Output", M, 7},
    {"AI IN", "IMPORTAI", "Output", M, 7},
    {"IMAGE", "IMPORTIMAGE", "Output", M, 7},
    {"DWG IN", "IMPORTDWG", "Output", M, 7},
    {"LAYERS IN", "LAYERIMPORT", "Layers", M, 7},
    {"MAKE2D", "MAKE2D", "Output", S, 7},
    {"CTB", "CTBIMPORT", "Output", S, 7},
    {"NEW CTB", "CTBCREATE", "Output", S, 7},
    {"AREA CSV", "AREACSV", "Output", S, 7},
    {"RFA IN \u00B7 LATER", "$RFA_IMPORT_PLANNED", "Output", S, 7},
    {"RFA OUT \u00B7 LATER", "$RFA_EXPORT_PLANNED", "Output", S, 7},
    {"CTB ON/OFF", "CTBTOGGLE", "Output", S, 7, false},
    {"3DM IN", "IMPORT3DM", "Output", S, 7},
    {"3DM OUT", "EXPORT3DM", "Output", S, 7},
    {"LEAKSIM", "LEAKSIM", "Output", M, 8},
    {"PURGE", "PURGE", "Tools", M, 8},
    {"GRID", "GRID", "Tools", M, 8, false},
    {"GUMBALL", "GUMBALL", "Tools", M, 8},
    {"REFRESH", "$REFRESH", "Tools", S, 8},
};

// The view does not own its text, so an entry must point at something that outlives the table, as
// a string literal does.
struct IconEntry {
  std::string_view command;
  std::uint32_t icon;
};

// Keyed by command, not label: LAYERADD finds 22, the label LAYER + finds nothing. Commands may
// share an icon, as TRIM, EXTEND and SPLIT do. The numbers end at 49, which keeps the fallback 50
// distinct.
constexpr IconEntry kIcons[] = {
    {"$SELECT", 0},        {"SELCRV", 0},
    {"SELXREF", 0},        {"SELSRF", 0},
    {"SELCOLOR", 0},       {"LINE", 1},
    {"POLYLINE", 2},       {"RECTANGLE", 3},
    {"CIRCLE", 4},         {"ARC", 5},
    {"CURVE", 6},          {"TWEENCURVE", 6},
    {"MOVE", 7},           {"ROTATE", 8},
    {"SCALE", 9},          {"$PLOTSCALE", 9},
    {"MIRROR", 10},        {"TRIM", 11},
    {"EXTEND", 11},        {"SPLIT", 11},
    {"OFFSET", 12},        {"FILLET", 13},
    {"CHAMFER", 14},       {"STRETCH", 15},
    {"ARRAY", 16},         {"ARRAYCURVE", 16},
    {"DIVIDE", 16},        {"PLANARSRF", 17},
    {"EDGESRF", 17},       {"SURFPATTERN", 17},
    {"SURFPBR", 17},       {"MAKE2D", 17},
    {"HATCH", 18},         {"HATCHGENERATEBOUNDARY", 18},
    {"PLANE", 19},         {"CLIPPINGPLANE", 19},
    {"DIM", 20},           {"DIMANGLE", 20},
    {"ANGLE", 20},         {"LENGTH", 20},
    {"AREA", 21},          {"LAYER", 22},
    {"LAYERADD", 22},      {"LAYERDELETE", 22},
    {"CTBIMPORT", 23},     {"CTBTOGGLE", 23},
    {"PLOT", 31},          {"$PLOTBOUNDARY", 31},
    {"SAVE", 33},          {"$SHARE", 34},
    {"$FILELOCATION", 35}, {"$SETTINGS", 36},
    {"GRID", 37},          {"$REFRESH", 38},
    {"DELETE", 39},        {"PURGE", 39},
    {"JOIN", 40},          {"IMPORTPDF", 41},
    {"IMPORTAI", 41},      {"EXPORTDWG", 42},
    {"EXPORTPDF", 43},     {"IMPORTDWG", 44},
    {"IMPORT3DM", 45},     {"EXPORT3DM", 45},
    {"GUMBALL", 46},       {"SUNSTATUS", 47},
    {"$MULTIVIEW", 48},    {"IMPORTIMAGE", 49},
};

}  // namespace

// The span views the static table without a copy, so it stays valid for the whole run. It includes
// the rows whose tile is false, such as PLOT and GRID; a caller that wants tiles only must filter
// them.
std::span<const RibbonCommandRow> ribbonCommandRows() {
  return kCommandRows;
}

// 6, 4 and 3 all divide twelve, so a full grid row holds two large, three medium or four small
// tiles. Small shares the default branch with unknown kinds, which therefore also give 3.
int ribbonSpanForKind(std::int32_t kind) {
  switch (kind) {
    case kRibbonLarge:
      return 6;
    case kRibbonMedium:
      return 4;
    default:
      return 3;
  }
}

// Scans from the front, so the earlier of two equal entries would win. MIRROR gives 10; SELTXT,
// which has no entry, gives 50.
std::uint32_t ribbonIconForCommand(std::string_view command) {
  const auto* found =
      std::find_if(std::begin(kIcons), std::end(kIcons),
                   [&](const IconEntry& entry) { return entry.command == command; });
  return found == std::end(kIcons) ? kRibbonFallbackIcon : found->icon;
}

}  // namespace kv::ui
