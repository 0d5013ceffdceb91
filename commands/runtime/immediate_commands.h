// The commands that finish at their start, grouped by what they work on. Each answers the reply
// that ends (or, for a refusal, leaves running) the command, or nothing when the command is not
// immediate in the document's present state and goes on to its prompt.
#pragma once

#include <optional>
#include <string>

#include "commands/runtime/command_reply.h"

namespace kv {

class CommandRuntime;

using ImmediateReply = std::optional<CommandReply>;

// Layers, plot-style display, FU, PURGE, selections, isolation, locks, DELETE and
// MATCHPROPERTIES.
ImmediateReply runDrawingStateCommand(CommandRuntime& runtime, const std::string& name);
// CMDSTATS, BLOCKTREE, AREA, SECTIONMOMENT and SUCH.
ImmediateReply runReportCommand(CommandRuntime& runtime, const std::string& name);
// EXPLODE.
ImmediateReply runExplode(CommandRuntime& runtime);
// The geometry commands with preloaded entities: PLANARSRF, HATCH, HATCHGENERATEBOUNDARY,
// EDGESRF, JOIN and BOUNDINGBOX.
ImmediateReply runPreloadedGeometryCommand(CommandRuntime& runtime, const std::string& name);
// The bodies JOIN and PLANARSRF share with their token steps, over the command's collected
// entities.
CommandReply joinSelectedEntities(CommandRuntime& runtime);
CommandReply planarSurfaceFromSelected(CommandRuntime& runtime, const char* refusal);
// The same for HATCH, HATCHGENERATEBOUNDARY (the first entity must be a surface), BOUNDINGBOX
// and EDGESRF; the refusal names what the command needs.
CommandReply hatchHeld(CommandRuntime& runtime, const char* refusal);
CommandReply hatchBoundaryOfHeld(CommandRuntime& runtime, const char* refusal);
CommandReply boundingBoxOfHeld(CommandRuntime& runtime);
CommandReply edgeSurfaceFromHeld(CommandRuntime& runtime, const char* refusal);
// AREA of one closed object: the measured area is kept for pasting and ends the command.
CommandReply objectArea(CommandRuntime& runtime, std::uint64_t id);
// SECTIONMOMENT of the command's one collected entity: the summary, with the text to place held
// for the next step.
CommandReply heldSectionMoment(CommandRuntime& runtime);
// LOCK, UNLOCK or ISOLATE (by name) of the command's collected entities and instances, which
// become the document's selection; the body the token steps share.
CommandReply lockOrIsolateHeld(CommandRuntime& runtime, const std::string& name);
// BLOCKEDIT, XREFEDIT, XRCLOSE, XCLIP, BCLOSE and EXG.
ImmediateReply runEditContextCommand(CommandRuntime& runtime, const std::string& name);
// The imported-block guard of BLOCKEDIT, XREFEDIT, XCLIP and EXPLODE: with imported objects
// selected, the one selected becomes the selected native block instance first. The refusal,
// the command word before the reason, when that fails; nothing when the command goes on.
ImmediateReply promoteImportedBlockFor(CommandRuntime& runtime, const std::string& command);

}  // namespace kv
