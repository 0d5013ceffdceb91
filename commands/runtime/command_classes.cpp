/*
 * Answers yes-or-no questions about a command from its name alone, each by looking the name up in
 * a fixed table. The tables are independent and overlap, so one command can belong to several
 * classes, and a name found in none gets false from each function.
 */
#include "commands/runtime/command_classes.h"

#include <array>

#include "commands/runtime/command_name_lists.h"

namespace kv {
namespace {

// The size must equal the number of names: one too many doesn't compile, and one too few leaves an
// empty name at the end of the table.
constexpr std::array<std::string_view, 18> kPromotesImportedDwg = {
    "LINE",     "POLYLINE",  "RECTANGLE", "CIRCLE", "ARC",        "CURVE",
    "REVCLOUD", "TEXT",      "MTEXT",     "DIM",    "DIMANGLE",   "POINT",
    "HATCH",    "PLANARSRF", "EDGESRF",   "MAKE2D", "TWEENCURVE", "BOUNDINGBOX",
};

// HATCH stands here and in the table above, so a yes to one question doesn't rule out the other.
constexpr std::array<std::string_view, 31> kEditsSelection = {
    "MOVE",       "COPY",       "STRETCH",     "ROTATE",          "SCALE",
    "MIRROR",     "DELETE",     "LOCK",        "UNLOCK",          "ARRAY",
    "ARRAYCURVE", "OFFSET",     "SPLIT",       "FILLET",          "CHAMFER",
    "TRIM",       "EXTEND",     "JOIN",        "MATCHPROPERTIES", "HATCH",
    "HATCHEDIT",  "HATCHSCALE", "HATCHROTATE", "HATCHMATCH",      "SURFPATTERN",
    "SURFPBR",    "BLOCK",      "BLOCKEDIT",   "EXPLODE",         "ISOLATE",
    "UNISOLATE",
};

// This is a list of what is allowed, so a new command stays out until it is added. Of the sketch
// commands only LINE and POLYLINE are in it.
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

}  // namespace

bool commandPromotesImportedDwg(std::string_view name) {
  return isOneOf(name, kPromotesImportedDwg);
}

bool commandEditsSelection(std::string_view name) {
  return isOneOf(name, kEditsSelection);
}

bool commandAllowedInBlockEdit(std::string_view name) {
  return isOneOf(name, kAllowedInBlockEdit);
}

bool isSketchCommand(std::string_view name) {
  return isOneOf(name, kSketchCommands);
}

bool isSolarCommandName(std::string_view name) {
  return isOneOf(name, kSolarCommandNames);
}

}  // namespace kv
