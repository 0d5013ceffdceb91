#include "commands/runtime/command_classes.h"

#include <algorithm>
#include <array>

namespace kv {
namespace {

constexpr std::array<std::string_view, 18> kPromotesImportedDwg = {
    "LINE",     "POLYLINE",  "RECTANGLE", "CIRCLE", "ARC",        "CURVE",
    "REVCLOUD", "TEXT",      "MTEXT",     "DIM",    "DIMANGLE",   "POINT",
    "HATCH",    "PLANARSRF", "EDGESRF",   "MAKE2D", "TWEENCURVE", "BOUNDINGBOX",
};

constexpr std::array<std::string_view, 31> kEditsSelection = {
    "MOVE",       "COPY",       "STRETCH",     "ROTATE",          "SCALE",
    "MIRROR",     "DELETE",     "LOCK",        "UNLOCK",          "ARRAY",
    "ARRAYCURVE", "OFFSET",     "SPLIT",       "FILLET",          "CHAMFER",
    "TRIM",       "EXTEND",     "JOIN",        "MATCHPROPERTIES", "HATCH",
    "HATCHEDIT",  "HATCHSCALE", "HATCHROTATE", "HATCHMATCH",      "SURFPATTERN",
    "SURFPBR",    "BLOCK",      "BLOCKEDIT",   "EXPLODE",         "ISOLATE",
    "UNISOLATE",
};

constexpr std::array<std::string_view, 19> kAllowedInBlockEdit = {
    "LINE",   "POLYLINE",  "BLOCKEDIT",       "BCLOSE",      "EXG",       "BLOCKTREE", "MOVE",
    "COPY",   "STRETCH",   "ROTATE",          "SCALE",       "MIRROR",    "DELETE",    "LOCK",
    "UNLOCK", "UNISOLATE", "MATCHPROPERTIES", "BLOCKRENAME", "BLOCKBASE",
};

constexpr std::array<std::string_view, 7> kSketchCommands = {
    "LINE", "POLYLINE", "CURVE", "REVCLOUD", "RECTANGLE", "CIRCLE", "ARC",
};

constexpr std::array<std::string_view, 7> kSolarCommandNames = {
    "SOLARCACHE", "SUNLOCATION", "SUNTIME", "SETNORTH", "SUNSTATUS", "SHADOW", "SHADOWS",
};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

bool commandPromotesImportedDwg(std::string_view name) {
  return contains(kPromotesImportedDwg, name);
}

bool commandEditsSelection(std::string_view name) {
  return contains(kEditsSelection, name);
}

bool commandAllowedInBlockEdit(std::string_view name) {
  return contains(kAllowedInBlockEdit, name);
}

bool isSketchCommand(std::string_view name) {
  return contains(kSketchCommands, name);
}

bool isSolarCommandName(std::string_view name) {
  return contains(kSolarCommandNames, name);
}

}  // namespace kv
