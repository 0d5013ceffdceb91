// Starting a command by name: the table and edit-context checks, the record of the start, the
// reset of its scratch, host requests, selection preloads and the first prompt.
#include <array>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "commands/runtime/block_edit_inverse.h"
#include "commands/runtime/command_classes.h"
#include "commands/runtime/command_line_text.h"
#include "commands/runtime/command_name_lists.h"
#include "commands/runtime/command_runtime.h"
#include "commands/runtime/command_tables.h"
#include "core/store/entity_records.h"
#include "document/document.h"

namespace kv {
namespace {

// One row ties a command name to the reply kind and text that startCommand passes to requestHost.
// The views point at string literals, so a row owns nothing.
struct HostRequest {
  std::string_view name;
  std::int32_t kind;
  std::string_view description;
};

// Two spellings may share a kind, as IMPORTPDF and PDFIMPORT do with 9. A name also has to pass
// isRuntimeCommand, or startCommand refuses it before this table is searched. Keep the array size
// equal to the row count, because a spare row would be value-initialised with an empty name.
constexpr std::array<HostRequest, 21> kHostRequests = {{
    {"EXPORTPDF", 2, "Export PDF"},
    {"EXPORTDWG", 3, "Export DWG"},
    {"IMPORTPDF", 9, "Import PDF"},
    {"PDFIMPORT", 9, "Import PDF"},
    {"IMPORTAI", 10, "Import Illustrator AI"},
    {"AIIMPORT", 10, "Import Illustrator AI"},
    {"IMPORTDWG", 4, "Import DWG (validated)"},
    {"XATTACH", 5, "Attach an external DWG/DXF reference"},
    {"LAYERIMPORT", 6, "Import DWG layer properties (keep existing names)"},
    {"LAYERIMPORTREPLACE", 7, "Import DWG layer properties (replace matching names)"},
    {"LAYERIMPORTRENAME", 8, "Import DWG layer properties (rename conflicts)"},
    {"PLOT", 11, "Plot"},
    {"AREACSV", 1, "Export areas of selected/all selectable closed polylines to CSV"},
    {"CTBIMPORT", 12, "Import CTB"},
    {"IMPORT3DM", 13, "Import 3DM"},
    {"EXPORT3DM", 14, "Export 3DM"},
    {"ORTHO5", 15, "Create five orthographic views from Rhino 3DM"},
    {"IMPORTSVG", 16, "Import SVG"},
    {"EXPORTSVG", 17, "Export SVG"},
    {"IMPORTIMAGE", 18, "Map image to selected closed boundary"},
    {"REVIEWARCHIVE", 20, "Open Review Archive"},
}};

// Compared after alias resolution, so the names here must be the full command names.
constexpr std::array<std::string_view, 4> kAllowedInXrefEdit = {"XCLIP", "XRCLOSE", "XREFEDIT",
                                                                "BLOCKTREE"};

// Makes native what the command needs of an imported DWG drawing: the whole graph for drawing
// commands and STRETCH, the selected roots for the commands that edit a selection. The refusal
// when that fails; the drawing is then as it was.
std::optional<CommandReply> promoteImportedDwgFor(Document& drawing, const std::string& name) {
  std::string error;
  // Captures error by reference, so the text is read when a refusal is made and includes what the
  // failed promotion wrote.
  const auto refuse = [&](const char* prefix) {
    return std::optional<CommandReply>(CommandReply::failure(prefix + error));
  };
  try {
    if (drawing.semanticStore && commandPromotesImportedDwg(name) &&
        !drawing.promoteDwgSemanticGraph(&error, {})) {
      return refuse("Imported DWG native edit: ");
    }
    // BLOCKEDIT and EXPLODE are left out by name, so they start with their imported selection not
    // promoted here.
    if (drawing.semanticStore && !drawing.selectedSemantic.empty() && commandEditsSelection(name) &&
        name != "BLOCKEDIT" && name != "EXPLODE" &&
        !drawing.promoteSelectedDwgRoots(&error, false)) {
      return refuse("Imported DWG edit: ");
    }
    if (drawing.semanticStore && name == "STRETCH" &&
        !drawing.promoteDwgSemanticGraph(&error, {})) {
      return refuse("STRETCH native edit: ");
    }
  } catch (const std::exception& thrown) {
    // The geometry store signals exhausted capacity by throwing.
    error = thrown.what();
    // A throw does not tell which of the promotions raised it, so the prefix follows the command
    // name alone.
    return refuse(name == "STRETCH" ? "STRETCH native edit: " : "Imported DWG native edit: ");
  }
  // Reached when no promotion was needed or when those that ran succeeded; startCommand then goes
  // on.
  return std::nullopt;
}

// The pointer refers to the static table and stays valid for the whole run. Null means the command
// does not belong to the front end.
const HostRequest* findHostRequest(std::string_view name) {
  for (const HostRequest& request : kHostRequests) {
    if (request.name == name) return &request;
  }
  return nullptr;
}

}  // namespace

// The checks come first and return before the runtime's own fields are written, so a refused name
// never becomes the one an empty line repeats. After the record and the reset, the command may
// finish at several points, and what is left ends at its first prompt.
CommandReply CommandRuntime::startCommand(std::string name) {
  // Resolved before anything else, since the tables, the comparisons below and lastName all work
  // with full names.
  name = resolveCommandAlias(name);
  if (!isRuntimeCommand(name)) return CommandReply::failure("Unknown command: " + name);
  Document& drawing = *document;
  if (drawing.activeBlockEditInstance() != 0) {
    if (!commandAllowedInBlockEdit(name)) {
      return CommandReply::failure("BLOCKEDIT: " + name +
                                   " is disabled until its definition/world coordinate adapter "
                                   "is transactional.");
    }
    // Drawing inside a block definition needs the inverse of the instance transform to bring
    // points back from drawing coordinates. An instance scaled to zero along one axis has no
    // inverse.
    if ((name == "LINE" || name == "POLYLINE") && !blockEditInverse(drawing)) {
      return CommandReply::failure(
          "BLOCKEDIT: current instance transform is singular; cannot create definition "
          "geometry.");
    }
  }
  if (drawing.editScopeRoot != 0 && !isOneOf(name, kAllowedInXrefEdit)) {
    return CommandReply::failure("XREFEDIT: " + name +
                                 " is disabled until referenced-file writeback is transactional.");
  }
  // Checked before the imported-DWG promotion so that a refused start never follows a change
  // of the drawing.
  if (name == "TWEENCURVE" && drawing.selectedEntities.size() > 2) {
    // Three or more are refused here. None, one or two pass, and applySelectionPreload later hands
    // over what is selected.
    return CommandReply::failure(
        "TWEENCURVE: select exactly two curves before running the command.");
  }

  // Runs after the other refusals because it can change the drawing, and before the record so that
  // its own refusal leaves no trace in the command history.
  if (std::optional<CommandReply> refusal = promoteImportedDwgFor(drawing, name)) {
    return std::move(*refusal);
  }

  // With LINE as the former command and MOVE starting now, lastName becomes MOVE, previousName
  // becomes LINE and the count for LINE to MOVE rises by one. The first start has no former name
  // and counts nothing.
  const std::string formerName = std::exchange(lastName, name);
  previousName = formerName;
  currentLine = name;
  if (!formerName.empty()) ++drawing.commandUsage.transitions[formerName][name];
  activeName = name;
  commandActive = 1;
  // Must come before the selection is copied below, because the reset would drop those copies
  // again.
  resetStepState();

  // Cleared ahead of applySelectionPreload, so a sketch command finds no selection to take over.
  if (isSketchCommand(name)) drawing.clearSelection();
  // LEAKSIM takes imported leaves as well as entities and instances, which applySelectionPreload
  // does not do.
  if (name == "LEAKSIM") {
    selectedEntityIds = drawing.selectedEntities;
    selectedBlockIds = drawing.selectedInstances;
    selectedLeaves = drawing.selectedSemantic;
  }
  // The remembered end point survives into a new LINE; starting any other command forgets it.
  if (name != "LINE") drawing.lastLinePoint.reset();

  if (name == "MAKE2D") return runMake2DSelection();
  // requestHost ends the command, so these names never reach the preload or a prompt.
  if (const HostRequest* request = findHostRequest(name)) {
    return requestHost(request->kind, std::string(request->description));
  }
  if (std::optional<CommandReply> reply = runImmediateCommand(name)) return std::move(*reply);
  applySelectionPreload();
  // Has to follow the preload, since these commands finish at once on the objects it has just put
  // into the scratch.
  if (std::optional<CommandReply> reply = runPreloadedCommand(name)) return std::move(*reply);
  // One entity or one imported leaf, with no block instance, answers the object question by
  // itself, so the token CURRENT is fed in without a prompt. Two objects sum to 2 and lead to the
  // prompt.
  if (name == "SELCOLOR" && drawing.selectedInstances.empty() &&
      drawing.selectedEntities.size() + drawing.selectedSemantic.size() == 1) {
    return handleToken("CURRENT");
  }
  // Made last because the preload may have moved step on from 0.
  updatePrompt();
  CommandReply reply;
  reply.message = prompt;
  return reply;
}

// Copies the drawing's selection into the scratch and leaves the drawing untouched. At most one
// branch applies; where the selection already answers the first question, step moves to 1. A
// selection that fits no branch is ignored, and the command starts at step 0 with nothing held.
void CommandRuntime::applySelectionPreload() {
  const Document& drawing = *document;
  const std::vector<std::uint64_t>& entities = drawing.selectedEntities;
  const std::vector<std::uint64_t>& instances = drawing.selectedInstances;
  const std::string& name = activeName;
  static constexpr std::array<std::string_view, 6> kTransforms = {"MOVE",  "COPY",   "ROTATE",
                                                                  "SCALE", "MIRROR", "STRETCH"};
  static constexpr std::array<std::string_view, 13> kTakeSelectedEntities = {
      "ARRAY",    "ARRAYCURVE", "JOIN",  "BOUNDINGBOX",           "BLOCK",   "DIM",       "ANGLE",
      "DIMANGLE", "PLANARSRF",  "HATCH", "HATCHGENERATEBOUNDARY", "EDGESRF", "TWEENCURVE"};
  const bool oneEntity = entities.size() == 1;
  if (name == "MATCHPROPERTIES" && oneEntity) {
    // The single entity becomes the source. runDrawingStateCommand handles a selection of two or
    // more as a whole.
    selectedEntityIds = entities;
    step = 1;
  } else if (isOneOf(name, kTransforms) && (!entities.empty() || !instances.empty())) {
    selectedEntityIds = entities;
    selectedBlockIds = instances;
    // The other transforms stay at step 0 with their objects held, a state in which
    // collectSelectionToken returns true at once.
    if (name == "STRETCH") step = 1;
  } else if (isOneOf(name, kTakeSelectedEntities) && !entities.empty()) {
    selectedEntityIds = entities;
    // Instances come along when at least one entity is selected too; the other commands in this
    // list take the entities alone.
    if (name == "ARRAYCURVE") selectedBlockIds = instances;
  } else if (name == "SPLIT" && oneEntity) {
    selectedEntityIds = entities;
  } else if (name == "OFFSET" && oneEntity) {
    selectedEntityIds = entities;
    step = 1;
  } else if ((name == "SURFPBR" || name == "SURFPATTERN") && oneEntity &&
             drawing.store.entityKind(entities.front()) ==
                 static_cast<std::uint8_t>(EntityKind::kSurface)) {
    // Taken when the one selected entity is a surface. The single-entity test stands first in the
    // condition, so front() is never called on an empty list.
    selectedEntityIds = entities;
    step = 1;
  }
}

}  // namespace kv
