/*
 * Carries out the hatch commands that need no further picks: typed HATCH, HATCHINFO and the words
 * that edit existing hatches. runHatchInPlace chooses the path from the first token, and an empty
 * result gives the line back to its caller. All paths refuse while a block or reference edit is
 * open. The changing paths check the typed arguments first, then promote imported selections, and
 * touch hatches last, so a typing error changes nothing. Edits are computed for every target
 * before the first is stored, and lastName and lastLine are set only after success.
 */
#include "commands/runtime/hatch_commands.h"

#include <cmath>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "commands/runtime/command_input.h"
#include "commands/runtime/command_runtime.h"
#include "commands/runtime/edit_contexts.h"
#include "commands/runtime/hatch_selection.h"
#include "commands/runtime/number_text.h"
#include "core/store/entity_records.h"
#include "core/text/ascii_upper.h"
#include "document/document.h"
#include "text/hatch/hatch_edits.h"
#include "text/hatch/hatch_pattern_library.h"

namespace kv {
namespace {

// HATCHINFO lists this many surfaces and counts the rest.
constexpr std::size_t kHatchInfoListedSurfaces = 16;
// Scale and rotation HATCHEDIT accepts in size.
constexpr double kMaxHatchEditValue = 1e9;

// One target of an edit. Holding both states lets the new hatches be worked out before any write,
// and lets finished writes be put back if a later one fails.
struct HatchEditRecord {
  std::uint64_t surfaceId = 0;
  SurfaceMaterial before;
  SurfaceMaterial after;
};

bool isSurface(const Document& document, std::uint64_t id) {
  return document.store.entityKind(id) == static_cast<std::uint8_t>(EntityKind::kSurface);
}

// Selected imported roots become native before a hatch touches them; the refusal otherwise. A
// promotion stays when a later check fails.
std::optional<CommandReply> promoteImportedHatchTargets(Document& document) {
  // An empty result means carry on, either because no imported root is selected or because the
  // promotion below succeeded.
  if (!document.semanticStore || document.selectedSemantic.empty()) return std::nullopt;
  std::string error;
  try {
    if (document.promoteSelectedDwgRoots(&error, false)) return std::nullopt;
  } catch (const std::exception& thrown) {
    error = thrown.what();
  }
  // Reached both when the promotion returns false, with its reason in error, and when it throws,
  // with the exception's text.
  return CommandReply::failure("Imported DWG edit: " + error);
}

std::string hatchInfoLine(std::uint64_t id, const SurfaceMaterial& hatch) {
  std::string line = "\n#" + std::to_string(id) + " ";
  // A surface without a pattern hatch still gets its line, so the listing matches the selection
  // count in the heading.
  if (!isPatternHatch(hatch)) return line + "no editable procedural hatch";
  line += hatch.patternName.empty() ? std::string("IMPORTED") : hatch.patternName;
  line += " scale=" + generalNumberText(hatch.patternScale, 6);
  line += " rotation=" + generalNumberText(hatch.patternAngle, 6) + " deg";
  line += " families=" + std::to_string(hatch.patternLines.size());
  return line;
}

CommandReply hatchInfo(const Document& document, const std::vector<std::string>& tokens) {
  // The command word itself is the first token, so a size of 1 means no arguments.
  if (tokens.size() > 1) return CommandReply::failure("HATCHINFO takes no arguments");
  const std::vector<std::uint64_t>& selected = document.selectedEntities;
  if (selected.empty()) return CommandReply::failure("HATCHINFO: select a Surface first");
  std::string payload = "HATCHINFO / " + std::to_string(selected.size()) + " selected";
  // Runs over the whole selection even though the listing is short: an entity at position 20 that
  // is not a surface must still refuse the command.
  for (std::size_t i = 0; i < selected.size(); ++i) {
    const std::uint64_t id = selected[i];
    if (!isSurface(document, id)) {
      return CommandReply::failure("HATCHINFO: selected entity is not a Surface #" +
                                   std::to_string(id));
    }
    const std::optional<SurfaceMaterial> hatch = document.store.findSurfaceHatch(id);
    if (!hatch) return CommandReply::failure("HATCHINFO: missing Surface appearance");
    if (i < kHatchInfoListedSurfaces) payload += hatchInfoLine(id, *hatch);
  }
  // With 20 surfaces selected, 16 are listed and the last line reads "... 4 more"; with exactly 16
  // there is no such line.
  if (selected.size() > kHatchInfoListedSurfaces)
    payload += "\n... " + std::to_string(selected.size() - kHatchInfoListedSurfaces) + " more";
  CommandReply reply;
  reply.kind = kReplyListOverlay;
  reply.message = "HATCHINFO \xC2\xB7 wheel to inspect selected hatches";
  reply.payload = std::move(payload);
  return reply;
}

// What one edit word does to each target's hatch, read from its arguments before any target
// is looked at.
struct HatchEditArguments {
  double value = 0.0;  // HATCHSCALE factor, HATCHROTATE degrees
  double scale = 1.0;  // HATCHEDIT
  double rotation = 0.0;
  std::string patternName;
  std::vector<HatchLineFamily> families;
  SurfaceMaterial source;  // HATCHMATCH
};

// The arguments, or the refusal.
std::optional<CommandReply> readHatchEditArguments(const Document& document,
                                                   const std::string& word,
                                                   const std::vector<std::string>& tokens,
                                                   HatchEditArguments& arguments) {
  // The code below reads tokens[1] unchecked, so the caller must have made sure that there are at
  // least two tokens; editSelectedHatches does.
  const CommandReply usage = CommandReply::failure(std::string(hatchEditUsage(word)));
  if (word == "HATCHEDIT") {
    // The default applies only when the argument is left out. One that is present but unreadable
    // gives an empty value and so the usage text, not a silent 1.0.
    const std::optional<double> scale =
        tokens.size() > 2 ? parseFiniteDouble(tokens[2]) : std::optional<double>(1.0);
    const std::optional<double> rotation =
        tokens.size() > 3 ? parseFiniteDouble(tokens[3]) : std::optional<double>(0.0);
    // The order counts: both values are known to exist before they are dereferenced. A scale of
    // zero or below is refused, while the rotation may be negative down to the same limit.
    if (!scale || !rotation || !(*scale > 0.0) || *scale > kMaxHatchEditValue ||
        std::abs(*rotation) > kMaxHatchEditValue) {
      return usage;
    }
    arguments.scale = *scale;
    arguments.rotation = *rotation;
    arguments.patternName = normalizePatternName(tokens[1]);
    // Built once, with scale and rotation already applied, and then used for every target. The
    // validation that follows also catches a name for which no usable families were found.
    arguments.families = patternFamiliesByName(tokens[1], *scale, *rotation);
    if (!validateHatchFamilies(arguments.families))
      return CommandReply::failure("HATCHEDIT: unknown or invalid PAT pattern: " + tokens[1]);
    return std::nullopt;
  }
  if (word == "HATCHMATCH") {
    const std::optional<std::uint64_t> source = parseEntityId(tokens[1]);
    if (!source || !isSurface(document, *source))
      return CommandReply::failure("HATCHMATCH: source must be a Surface ID");
    const std::optional<SurfaceMaterial> hatch = document.store.findSurfaceHatch(*source);
    if (!hatch || !isPatternHatch(*hatch))
      return CommandReply::failure("HATCHMATCH: source has no editable procedural hatch");
    // A copy of the source hatch, so all targets get the same values even if the source surface is
    // itself among them.
    arguments.source = *hatch;
    return std::nullopt;
  }
  // HATCHSCALE and HATCHROTATE arrive here. A readable number is enough at this point; whether it
  // suits a given hatch shows later, when editedHatch returns empty for that surface.
  const std::optional<double> value = parseFiniteDouble(tokens[1]);
  if (!value) return usage;
  arguments.value = *value;
  return std::nullopt;
}

// Works out the new hatch without writing it; an empty result makes the caller refuse the whole
// edit. Any word not tested here is treated as HATCHMATCH, so a new edit word needs its own branch
// before the last return, and likewise in hatchEditUsage.
std::optional<SurfaceMaterial> editedHatch(const std::string& word, const SurfaceMaterial& old,
                                           const HatchEditArguments& arguments) {
  if (word == "HATCHEDIT") {
    return hatchWithPattern(old, arguments.patternName, arguments.scale, arguments.rotation,
                            arguments.families);
  }
  if (word == "HATCHSCALE") return hatchScaled(old, arguments.value);
  if (word == "HATCHROTATE") return hatchRotated(old, arguments.value);
  return hatchMatched(old, arguments.source);
}

}  // namespace

std::string_view hatchEditUsage(std::string_view word) {
  if (word == "HATCHEDIT") return "HATCHEDIT <PAT name> [scale] [rotation degrees]";
  if (word == "HATCHSCALE") return "HATCHSCALE <multiplier>";
  if (word == "HATCHROTATE") return "HATCHROTATE <delta degrees>";
  return "HATCHMATCH (legacy) <source Surface ID>; use MATCHPROPERTIES instead";
}

// Needs at least one token. The word is upper-cased before it is compared, so "hatchscale 2" works
// too. HATCH without a pattern name is not handled here and yields an empty result.
std::optional<CommandReply> CommandRuntime::runHatchInPlace(const std::vector<std::string>& tokens,
                                                            std::string_view line) {
  const std::string word = asciiUpperCopy(tokens.front());
  if (word == "HATCH" && tokens.size() >= 2) return applyTypedHatch(tokens, line);
  if (word == "HATCHINFO") {
    if (editContextOpen(*document))
      return CommandReply::failure("HATCHINFO: exit BLOCKEDIT/XREFEDIT first");
    return hatchInfo(*document, tokens);
  }
  if (word == "HATCHEDIT" || word == "HATCHSCALE" || word == "HATCHROTATE" ||
      word == "HATCHMATCH") {
    return editSelectedHatches(word, tokens, line);
  }
  return std::nullopt;
}

// "HATCH ANSI31 2 45" has the full four tokens and gives scale 2 and rotation 45; "HATCH ANSI31"
// alone gives 1 and 0.
CommandReply CommandRuntime::applyTypedHatch(const std::vector<std::string>& tokens,
                                             std::string_view line) {
  if (tokens.size() > 4)
    return CommandReply::failure("HATCH <PAT name> [scale] [rotation degrees]");
  Document& drawing = *document;
  if (editContextOpen(drawing))
    return CommandReply::failure("HATCH: exit BLOCKEDIT/XREFEDIT first");
  const std::optional<double> scale =
      tokens.size() > 2 ? parseFiniteDouble(tokens[2]) : std::optional<double>(1.0);
  const std::optional<double> rotation =
      tokens.size() > 3 ? parseFiniteDouble(tokens[3]) : std::optional<double>(0.0);
  if (!scale || !rotation || !(*scale > 0.0))
    return CommandReply::failure("HATCH: positive scale and finite rotation required");
  // The families are built here only to test the name and values and are then dropped. Doing it
  // before the promotion matters, because a promotion is not undone when a later check refuses.
  if (patternFamiliesByName(tokens[1], *scale, *rotation).empty())
    return CommandReply::failure("HATCH: unknown/invalid PAT pattern: " + tokens[1]);
  if (std::optional<CommandReply> refusal = promoteImportedHatchTargets(drawing))
    return std::move(*refusal);
  std::optional<std::uint64_t> surface;
  try {
    // Passes a copy of the selection, so the list being read stays the same whatever happens to
    // the drawing's own selection during the call.
    surface = applyHatchToSelection(drawing, std::vector<std::uint64_t>(drawing.selectedEntities),
                                    tokens[1], *scale, *rotation);
  } catch (const std::exception& thrown) {
    // The store refuses a new surface by throwing; applyHatchToSelection added nothing then.
    return CommandReply::failure(std::string("HATCH: ") + thrown.what());
  }
  if (!surface)
    return CommandReply::failure("HATCH: select an editable Surface or closed paths first");
  drawing.setEntitySelection({*surface});
  // Set only now, so a refused line leaves the previous lastName and lastLine in place.
  lastName = "HATCH";
  lastLine = std::string(line);
  CommandReply reply;
  reply.changed = true;
  reply.message = "HATCH " + normalizePatternName(tokens[1]) + " applied to Surface #" +
                  std::to_string(*surface);
  return reply;
}

CommandReply CommandRuntime::editSelectedHatches(const std::string& word,
                                                 const std::vector<std::string>& tokens,
                                                 std::string_view line) {
  Document& drawing = *document;
  if (editContextOpen(drawing))
    return CommandReply::failure(word + ": exit BLOCKEDIT/XREFEDIT first");
  // The counts include the word itself: HATCHEDIT takes a name and up to two numbers, the other
  // words exactly one argument.
  const std::size_t maxTokens = word == "HATCHEDIT" ? 4 : 2;
  if (tokens.size() < 2 || tokens.size() > maxTokens)
    return CommandReply::failure(std::string(hatchEditUsage(word)));
  const CommandReply noTargets =
      CommandReply::failure(word + ": select one or more target Surfaces");
  // One selected block instance is enough to refuse, even when surfaces are selected beside it.
  if (!drawing.selectedInstances.empty()) return noTargets;
  HatchEditArguments arguments;
  if (std::optional<CommandReply> refusal =
          readHatchEditArguments(drawing, word, tokens, arguments)) {
    return std::move(*refusal);
  }
  if (std::optional<CommandReply> refusal = promoteImportedHatchTargets(drawing))
    return std::move(*refusal);
  // Tested after the promotion and not together with the instances above, so that a selection of
  // imported roots alone can first become native entities.
  if (drawing.selectedEntities.empty()) return noTargets;

  std::vector<HatchEditRecord> records;
  records.reserve(drawing.selectedEntities.size());
  // Nothing is written in this loop. If the third of five surfaces is locked or its new hatch is
  // invalid, the command stops with all five hatches as they were.
  for (const std::uint64_t id : drawing.selectedEntities) {
    if (!isSurface(drawing, id) || !drawing.isEntityEditable(id)) {
      return CommandReply::failure(word + ": selection includes a locked/non-Surface entity #" +
                                   std::to_string(id));
    }
    std::optional<SurfaceMaterial> before = drawing.store.findSurfaceHatch(id);
    if (!before) return CommandReply::failure(word + ": missing Surface appearance");
    std::optional<SurfaceMaterial> after = editedHatch(word, *before, arguments);
    if (!after) {
      return CommandReply::failure(word + ": invalid hatch or transform on Surface #" +
                                   std::to_string(id));
    }
    records.push_back({id, std::move(*before), std::move(*after)});
  }

  // surfaceHatchStore, when set, takes the place of the store's own write for the new hatches.
  // Putting old ones back goes to the store directly.
  const auto store = [&](std::uint64_t id, const SurfaceMaterial& hatch) {
    return surfaceHatchStore ? surfaceHatchStore(id, hatch)
                             : drawing.store.setSurfaceHatch(id, hatch);
  };
  for (std::size_t k = 0; k < records.size(); ++k) {
    if (store(records[k].surfaceId, records[k].after)) continue;
    // Undoes the finished writes, latest first: a failure at k = 2 restores records 1 and 0, and
    // one at k = 0 restores none. The test comes before the decrement, so the unsigned index never
    // wraps inside the loop. Record k is left out because its own write reported failure.
    for (std::size_t back = k; back-- > 0;)
      drawing.store.setSurfaceHatch(records[back].surfaceId, records[back].before);
    return CommandReply::failure(word + ": update failed; reverted all targets");
  }
  lastName = word;
  lastLine = std::string(line);
  CommandReply reply;
  reply.changed = true;
  reply.message = word + ": updated " + std::to_string(records.size()) + " Surface(s)";
  return reply;
}

}  // namespace kv
