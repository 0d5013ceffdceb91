// The solar commands typed while no command runs: which layers cast, which objects stand how
// high, where generated shadows go, the shadow switch, and the site and time words. While
// shadows are live every change regenerates them, and a failed regeneration takes the change
// back.
#include <exception>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "commands/runtime/command_classes.h"
#include "commands/runtime/command_input.h"
#include "commands/runtime/command_runtime.h"
#include "commands/runtime/solar_commands.h"
#include "compute/solar_shadow/shadow_output.h"
#include "compute/solar_shadow/shadow_pipeline.h"
#include "core/store/entity_records.h"
#include "core/text/ascii_upper.h"
#include "document/document.h"

namespace kv {
namespace {

// The solar cast and height commands keep the generated output out of the analysis by this
// fixed name, whatever SHADOWLAYER chose.
constexpr std::string_view kDefaultShadowLayer = "SOLAR_SHADOW";
// Heights beyond this are not drawing-unit heights.
constexpr double kMaxSolarHeight = 1e12;
// At or below this elevation in degrees the sun casts no shadow.
constexpr double kHorizonElevation = 0.5;

// For accepted commands; changed tells the caller whether the drawing or the solar settings were
// altered, which a listing leaves false.
CommandReply solarReply(std::string message, bool changed) {
  CommandReply reply;
  reply.changed = changed;
  reply.message = std::move(message);
  return reply;
}

// The constant is in capitals already, so folding the given name is enough to ignore case.
bool isDefaultShadowLayerName(std::string_view name) {
  return asciiUpperCopy(name) == kDefaultShadowLayer;
}

// Ignores ASCII case, so "Walls" finds "WALLS". Returns an iterator into the caller's list for
// erasing; it must be used before that list is changed in another way.
std::vector<std::string>::iterator findCasterLayer(std::vector<std::string>& names,
                                                   std::string_view name) {
  const std::string upper = asciiUpperCopy(name);
  for (auto it = names.begin(); it != names.end(); ++it)
    if (asciiUpperCopy(*it) == upper) return it;
  return names.end();
}

std::string casterLayerList(const Document& document) {
  std::string list;
  for (const std::string& name : document.solarCasterLayers) {
    // A listed name without a layer in the drawing is left out of the text but stays in the
    // document's list.
    if (!document.layers.findIdByName(name)) continue;
    if (!list.empty()) list += ", ";
    list += name;
  }
  return list;
}

// What SOLARHEIGHT applies to: entities and block instances, and the texts it passed over.
struct SolarHeightTargets {
  std::vector<std::uint64_t> entities;
  std::vector<std::uint64_t> instances;
  std::size_t skippedTexts = 0;
};

// The targets, or the refusal.
std::optional<CommandReply> collectSolarHeightTargets(const Document& document,
                                                      SolarHeightTargets& targets) {
  const GeometryStore& store = document.store;
  for (const std::uint64_t id : document.selectedEntities) {
    if (!store.containsEntity(id)) return CommandReply::failure("Invalid selected entity");
    const auto kind = static_cast<EntityKind>(store.entityKind(id));
    // Text is counted and passed over instead of refused, so a selection of walls with their
    // labels still works.
    if (kind == EntityKind::kText) {
      ++targets.skippedTexts;
      continue;
    }
    if (kind != EntityKind::kLine && kind != EntityKind::kPolyline && kind != EntityKind::kCurve &&
        kind != EntityKind::kSurface) {
      return CommandReply::failure(
          "SOLARHEIGHT supports Line/Polyline/Curve/Surface and Block only");
    }
    const EntityStyle style = store.entityStyleOrDefault(id);
    // An entity with this flag is shared by the instances of its block; a height belongs on an
    // instance, under its own id.
    if ((style.flags & kStyleNotShownAlone) != 0)
      return CommandReply::failure("Edit the BLOCK instance, not its shared prototype");
    const LayerRecord* layer = document.layers.findById(static_cast<std::uint32_t>(style.layerId));
    // An entity whose layer record is missing passes this test.
    if (layer && isDefaultShadowLayerName(layer->name))
      return CommandReply::failure("SOLARHEIGHT cannot target the generated shadow layer");
    targets.entities.push_back(id);
  }
  for (const std::uint64_t id : document.selectedInstances) {
    const BlockInstance* instance = document.blocks.findInstance(id);
    if (!instance) return CommandReply::failure("Invalid selected BLOCK");
    const BlockDefinition* definition = document.blocks.findDefinition(instance->definitionId);
    // A missing definition is refused with the same message as a title block.
    if (!definition || definition->titleBlock != 0)
      return CommandReply::failure("SOLARHEIGHT: title blocks cannot cast architectural shadows");
    targets.instances.push_back(id);
  }
  if (!targets.entities.empty() || !targets.instances.empty()) return std::nullopt;
  // Tells a selection of nothing but texts apart from an empty one, so the user learns why nothing
  // was taken.
  if (targets.skippedTexts != 0) {
    return CommandReply::failure(
        "SOLARHEIGHT: TEXT/MTEXT/ATTRIB/ATTDEF excluded from Solar; select architectural geometry "
        "or BLOCK");
  }
  return CommandReply::failure("SOLARHEIGHT: select entities or BLOCK instances first");
}

}  // namespace

// Brings the shadow surfaces in line with the present sun. Returns the error text, or no value on
// success, and success includes having no shadow to draw. On failure the switch flags and the
// revision keep their values and lastShadowError holds the reason.
std::optional<std::string> CommandRuntime::regenerateShadows() {
  const SunSample sun = solar.sunSample(scheduler());
  // A low sun is a normal state: old surfaces go and the function still succeeds. An elevation of
  // exactly 0.5 counts as low, 0.6 is computed.
  if (sun.elevation <= kHorizonElevation) {
    document->removeGeneratedShadowSurfaces();
  } else {
    const PreparedShadow shadow = computeSolarShadows(*document, sun.azimuth, sun.elevation);
    if (!shadow.ok) {
      lastShadowError = shadow.message;
      return shadow.message;
    }
    // Without loops there is nothing to commit, so surfaces from an earlier sun or caster set have
    // to be removed here.
    if (shadow.empty || shadow.loops.empty()) {
      document->removeGeneratedShadowSurfaces();
    } else {
      const ShadowCommitResult commit = commitShadowSurfaces(*document, shadow, shadowLayerName);
      if (!commit.ok) {
        lastShadowError = commit.message;
        return commit.message;
      }
    }
  }
  // Reached with or without surfaces on the drawing, so shadows switched on at night are live and
  // return when a later change raises the sun.
  shadowOn = true;
  shadowLive = true;
  ++solarRevision;
  lastShadowError.clear();
  return std::nullopt;
}

// No value means that nothing failed, not that shadows were made: with live shadows off it returns
// at once. Callers change their setting first and call this afterwards, because the computation
// reads the new state.
std::optional<std::string> CommandRuntime::regenerateLiveShadows() {
  if (!shadowLive) return std::nullopt;
  return regenerateShadows();
}

// Expects at least one token. No value means the word is not a solar command and the caller may
// try it elsewhere.
std::optional<CommandReply> CommandRuntime::runSolarInPlace(const std::vector<std::string>& tokens,
                                                            std::string_view line) {
  const std::string word = asciiUpperCopy(tokens.front());
  if (word == "SOLARCASTLAYER") return solarCasterLayerCommand(tokens);
  if (word == "SOLARHEIGHT") return solarHeightCommand(tokens, line);
  if (word == "SHADOWLAYER") return shadowLayerCommand(tokens, line);
  if (word == "SHADOW" || word == "SHADOWS") return shadowSwitchCommand(tokens);
  // The words handled above must be tested before this, so they run even if isSolarCommandName
  // does not know them.
  if (!isSolarCommandName(word)) return std::nullopt;

  CommandReply reply = runSolarCommand(tokens, solar, scheduler());
  // A refused command is not remembered in lastName and lastLine.
  if (!reply.ok) return reply;
  if (reply.changed) {
    // Unlike the layer and height commands, a site or time change stays in force when its shadows
    // fail; the reply remains a success and carries the error in its message.
    if (const std::optional<std::string> error = regenerateLiveShadows())
      reply.message += "; shadow update unavailable: " + *error + "; previous shadow preserved";
    // With live shadows regenerateShadows has raised the revision as well, so one command can move
    // it by two. Compare it for difference; do not count with it.
    ++solarRevision;
  }
  lastName = word;
  lastLine = std::string(line);
  return reply;
}

// Edits the list first, regenerates, and puts the saved list back on failure. CLEAR and LIST must
// stand alone, ADD and REMOVE take exactly one layer name.
CommandReply CommandRuntime::solarCasterLayerCommand(const std::vector<std::string>& tokens) {
  const CommandReply usage =
      CommandReply::failure("SOLARCASTLAYER ADD <layer> | REMOVE <layer> | CLEAR | LIST");
  if (tokens.size() < 2) return usage;
  const std::string sub = asciiUpperCopy(tokens[1]);
  // A reference to the document's own list, so the edits and the rollback below act on the drawing
  // directly.
  std::vector<std::string>& casters = document->solarCasterLayers;
  if (sub == "LIST" && tokens.size() == 2) {
    const std::string list = casterLayerList(*document);
    return solarReply(list.empty()
                          ? std::string("Solar caster layers: AUTO (single-layer blocks only)")
                          : "Solar caster layers: " + list,
                      false);
  }
  const std::vector<std::string> saved = casters;
  // Yields the failure to return, or no value when the edit may stand.
  const auto regenerate = [&]() -> std::optional<CommandReply> {
    const std::optional<std::string> error = regenerateLiveShadows();
    if (!error) return std::nullopt;
    casters = saved;
    return CommandReply::failure("SOLARCASTLAYER: " + *error +
                                 "; previous caster scope/shadow preserved");
  };
  if (sub == "CLEAR" && tokens.size() == 2) {
    casters.clear();
    // Clearing an empty list still succeeds but is reported as unchanged and does not recompute
    // shadows.
    const bool changed = !saved.empty();
    if (changed) {
      if (std::optional<CommandReply> refusal = regenerate()) return std::move(*refusal);
    }
    ++solarRevision;
    return solarReply(
        "Solar caster layer filter cleared; mixed-layer BLOCKs require explicit scope", changed);
  }
  if ((sub != "ADD" && sub != "REMOVE") || tokens.size() != 3) return usage;

  const std::optional<std::uint32_t> layerId = document->layers.findIdByName(tokens[2]);
  const LayerRecord* layer = layerId ? document->layers.findById(*layerId) : nullptr;
  if (!layer) return CommandReply::failure("Solar caster layer does not exist: " + tokens[2]);
  if (isDefaultShadowLayerName(layer->name))
    return CommandReply::failure("Shadow output cannot be a solar caster source");
  // Takes the spelling of the layer record instead of the typed one, and copies it so that it no
  // longer depends on the record during regeneration.
  const std::string name = layer->name;
  const auto listed = findCasterLayer(casters, name);
  bool changed = false;
  // Adding a listed layer or removing an unlisted one falls through both branches: the reply is a
  // success with changed false and no regeneration.
  if (sub == "ADD" && listed == casters.end()) {
    casters.push_back(name);
    changed = true;
  } else if (sub == "REMOVE" && listed != casters.end()) {
    casters.erase(listed);
    changed = true;
  }
  if (changed) {
    if (std::optional<CommandReply> refusal = regenerate()) return std::move(*refusal);
  }
  ++solarRevision;
  return solarReply("Solar caster layer " + name + (sub == "ADD" ? " included" : " excluded"),
                    changed);
}

// Gives the selected objects a height or takes it away. The order matters: the value is checked
// first, imported objects are promoted next, targets are collected, and the heights are written
// last.
CommandReply CommandRuntime::solarHeightCommand(const std::vector<std::string>& tokens,
                                                std::string_view line) {
  if (tokens.size() != 2) {
    return CommandReply::failure(
        "Select Line/Polyline/Curve/Surface/BLOCK first; SOLARHEIGHT <height> | CLEAR");
  }
  const std::string word = asciiUpperCopy(tokens[1]);
  const bool clearing = word == "CLEAR" || word == "OFF";
  double newHeight = 0.0;
  if (!clearing) {
    const std::optional<double> height = parseFiniteDouble(tokens[1]);
    // Zero and negative values are refused, while 1e12 itself is accepted. The negated comparison
    // would also refuse a value that is not a number.
    if (!height || !(*height > 0.0) || *height > kMaxSolarHeight)
      return CommandReply::failure("SOLARHEIGHT requires a positive drawing-unit height (<=1e12)");
    newHeight = *height;
  }

  Document& drawing = *document;
  // Comes before the targets are collected, because those are read from the native selection lists
  // and imported objects are held in selectedSemantic.
  if (drawing.semanticStore && !drawing.selectedSemantic.empty()) {
    std::string error;
    try {
      if (!drawing.promoteSelectedDwgRoots(&error, false))
        return CommandReply::failure("SOLARHEIGHT DWG selection: " + error);
    } catch (const std::exception& thrown) {
      return CommandReply::failure(std::string("SOLARHEIGHT DWG selection: ") + thrown.what());
    }
  }
  SolarHeightTargets targets;
  if (std::optional<CommandReply> refusal = collectSolarHeightTargets(drawing, targets))
    return std::move(*refusal);

  // Whole maps are saved rather than single values, so a rollback also removes entries that did
  // not exist before the command.
  const std::unordered_map<std::uint64_t, double> savedHeights = drawing.solarHeights;
  const std::unordered_map<std::uint64_t, double> savedBlockHeights = drawing.blockSolarHeights;
  for (const std::uint64_t id : targets.entities) {
    if (clearing) {
      // Erasing an id without a height does nothing, so the count in the message is of objects
      // addressed, not of heights removed.
      drawing.solarHeights.erase(id);
    } else {
      drawing.solarHeights[id] = newHeight;
    }
  }
  // Instances have a map of their own, keyed by instance id, so one placement can have a different
  // height from another of the same block.
  for (const std::uint64_t id : targets.instances) {
    if (clearing) {
      drawing.blockSolarHeights.erase(id);
    } else {
      drawing.blockSolarHeights[id] = newHeight;
    }
  }
  // The new heights must be in the maps by now, since the computation works from the document.
  if (const std::optional<std::string> error = regenerateLiveShadows()) {
    drawing.solarHeights = savedHeights;
    drawing.blockSolarHeights = savedBlockHeights;
    return CommandReply::failure("SOLARHEIGHT: " + *error + "; previous shadow preserved");
  }
  ++solarRevision;
  lastName = "SOLARHEIGHT";
  lastLine = std::string(line);
  std::string message = std::string("Solar height ") + (clearing ? "cleared" : "set") + " for " +
                        std::to_string(targets.entities.size() + targets.instances.size()) +
                        " selected object(s)";
  if (targets.skippedTexts != 0)
    message += "; ignored " + std::to_string(targets.skippedTexts) + " text annotation(s)";
  return solarReply(std::move(message), true);
}

// Chooses the layer for generated surfaces; without a name it goes back to the default one.
CommandReply CommandRuntime::shadowLayerCommand(const std::vector<std::string>& tokens,
                                                std::string_view line) {
  if (tokens.size() > 2)
    return CommandReply::failure("SHADOWLAYER [name] (new layer defaults to non-plot)");
  const std::string name = tokens.size() == 2 ? tokens[1] : std::string(kDefaultShadowLayer);
  // Runs before shadowLayerName changes, so a refused name leaves the old choice in force.
  const ShadowLayerResult layer = ensureShadowOutputLayer(document->layers, name);
  if (!layer.ok) return CommandReply::failure("SHADOWLAYER: " + layer.message);
  // The new name has to be in place before regenerating, because regenerateShadows passes
  // shadowLayerName to the commit; the old one is kept for the rollback.
  std::string previous = std::exchange(shadowLayerName, name);
  if (const std::optional<std::string> error = regenerateLiveShadows()) {
    shadowLayerName = std::move(previous);
    return CommandReply::failure("SHADOWLAYER: " + *error + "; previous shadow preserved");
  }
  lastName = "SHADOWLAYER";
  lastLine = std::string(line);
  // Changed is true just for a newly created layer; choosing an existing one reports false even if
  // live shadows were regenerated onto it.
  if (layer.created) return solarReply("Shadow layer " + name + " created with Plot OFF", true);
  return solarReply("Shadow layer " + name + " selected; plot preference preserved", false);
}

CommandReply CommandRuntime::shadowSwitchCommand(const std::vector<std::string>& tokens) {
  if (tokens.size() > 2) return CommandReply::failure("SHADOW [ON|OFF]");
  // Without a word the command toggles: shadows that are on go off, and the reverse.
  bool on = !shadowOn;
  if (tokens.size() == 2) {
    const std::string word = asciiUpperCopy(tokens[1]);
    // UPDATE takes the same path as ON, so either recomputes shadows that are already on.
    if (word == "ON" || word == "1" || word == "UPDATE") {
      on = true;
    } else if (word == "OFF" || word == "0" || word == "CLEAR") {
      on = false;
    } else {
      return CommandReply::failure("SHADOW [ON|OFF|UPDATE|CLEAR]");
    }
  }
  if (on) {
    // Calls regenerateShadows directly, since the live variant would do nothing while shadows are
    // still off.
    if (const std::optional<std::string> error = regenerateShadows())
      return CommandReply::failure("SHADOW: " + *error);
    // regenerateShadows reports success for a low sun too, so the sun is sampled again to choose
    // the right message. The limit matches the one used there.
    if (solar.sunSample(scheduler()).elevation <= kHorizonElevation) {
      return solarReply(
          "Solar active; sun below horizon, shadows will regenerate when daylight returns", true);
    }
    return solarReply("Solar shadow regenerated in " + shadowLayerName +
                          " (native SURFACE; text excluded; new layer Plot OFF)",
                      true);
  }
  // Clearing shadowLive along with the surfaces matters: otherwise the next layer, height or time
  // change would bring them back.
  const std::uint64_t removed = document->removeGeneratedShadowSurfaces();
  shadowOn = false;
  shadowLive = false;
  ++solarRevision;
  lastShadowError.clear();
  // Switching off when no surface existed still succeeds and reports unchanged, as after a
  // night-time ON.
  return solarReply("Removed " + std::to_string(removed) +
                        " generated shadow surface(s); source geometry preserved",
                    removed != 0);
}

}  // namespace kv
