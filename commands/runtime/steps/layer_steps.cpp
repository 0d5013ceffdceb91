// LAYER (one operation chosen by an option word), LAYERADDMULTI and LAYERDELETEMULTI.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "commands/runtime/command_line_text.h"
#include "commands/runtime/layer_lookup.h"
#include "commands/runtime/steps/step_families.h"
#include "core/layers/layer_color_text.h"
#include "core/text/ascii_upper.h"
#include "document/document.h"

namespace kv {
namespace {

using Reply = CommandReply;

// These commands edit the drawing's layer table from typed tokens. LAYER keeps its progress in
// r.layerWords: the first token becomes the upper-cased option word and the next one names a
// layer. RENAME, COLOR and LTYPE then store that layer's id as a second word and wait for one more
// token, the value. The two list commands need a single token, which they split into several
// names; the deleting one works on a copy of the table and puts it back only when every step has
// succeeded.
constexpr const char* kLayerOptions =
    "Layer option: NEW MAKE SET RENAME ON OFF FREEZE THAW LOCK UNLOCK COLOR LTYPE PLOT NOPLOT "
    "DELETE";

Reply newOrMake(CommandRuntime& r, const std::string& option, const std::string& name) {
  if (name.empty()) return Reply::failure("Layer name required.");
  LayerTable& layers = r.document->layers;
  std::optional<std::uint32_t> id = layers.findIdByName(name);
  // The lookup comes first, so ensureLayer runs only for a name that was not found. This is what
  // lets MAKE switch to a layer that already exists.
  if (!id) id = layers.ensureLayer(name);
  if (!id) return Reply::failure("Cannot create layer.");
  if (option == "MAKE") {
    if (!layers.setCurrentLayer(*id)) return Reply::failure("Cannot make layer current.");
    return r.finishCommand("Current layer: " + name, true);
  }
  return r.finishCommand("Layer created: " + name, true);
}

// ON, OFF, FREEZE, THAW, LOCK, UNLOCK, PLOT and NOPLOT; empty for any other word.
std::optional<bool> applyLayerState(LayerTable& layers, const std::string& option,
                                    std::uint32_t id) {
  // Each pair of words shares one setter, and the comparison supplies the flag: FREEZE passes
  // true, THAW passes false. The bool handed back is the setter's own result and not the layer's
  // new state.
  if (option == "ON" || option == "OFF") return layers.setLayerOn(id, option == "ON");
  if (option == "FREEZE" || option == "THAW") return layers.setLayerFrozen(id, option == "FREEZE");
  if (option == "LOCK" || option == "UNLOCK") return layers.setLayerLocked(id, option == "LOCK");
  if (option == "PLOT" || option == "NOPLOT") return layers.setLayerPlottable(id, option == "PLOT");
  return std::nullopt;
}

// RENAME, COLOR and LTYPE: the layer first, then the value.
Reply layerValue(CommandRuntime& r, const std::string& option, const std::string& token) {
  Document& drawing = *r.document;
  // One word means only the option is known, so this token must be the layer. Two words mean the
  // layer is settled and this token is the value.
  if (r.layerWords.size() < 2) {
    const std::optional<std::uint32_t> id = drawing.resolveLayerRef(token);
    if (!id) return Reply::failure("Layer not found.");
    // The resolved id is kept rather than the typed text, so the value step works on the same
    // layer without resolving it again. It is stored as decimal text because layerWords holds
    // strings.
    r.layerWords.push_back(std::to_string(*id));
    return r.stepReply(false);
  }
  const auto id = static_cast<std::uint32_t>(std::stoul(r.layerWords[1]));
  LayerTable& layers = drawing.layers;
  if (option == "RENAME") {
    if (!layers.renameLayer(id, token)) return Reply::failure("Cannot rename layer.");
    return r.finishCommand("Layer renamed: " + token, true);
  }
  if (option == "COLOR") {
    // An unreadable colour and one the table refuses end in the same reply. The test on color
    // comes first, so an empty result is not dereferenced.
    const std::optional<std::uint32_t> color = parseColorHex(token);
    if (!color || !layers.setLayerColor(id, *color)) {
      return Reply::failure("Color must be #RRGGBB.");
    }
  } else if (!layers.setLayerLinetype(id, token)) {
    return Reply::failure("Invalid linetype.");
  }
  return r.finishCommand("Layer " + option + " updated", true);
}

Reply layerToken(CommandRuntime& r, const std::string& token) {
  Document& drawing = *r.document;
  if (r.layerWords.empty()) {
    // Enter or "?" as the very first token lists the layers and ends the command with no change to
    // them.
    if (token.empty() || token == "?") return r.finishCommand(layerListText(drawing), false);
    // The word is stored in capitals because the later comparisons are all against capital words.
    // It is not checked here but when the next token arrives.
    r.layerWords.push_back(asciiUpperCopy(token));
    return r.stepReply(false);
  }
  const std::string option = r.layerWords.front();
  if (option == "NEW" || option == "MAKE") return newOrMake(r, option, token);
  if (option == "RENAME" || option == "COLOR" || option == "LTYPE") {
    return layerValue(r, option, token);
  }
  static const std::string kKnown[] = {"SET",  "DELETE", "ON",     "OFF",  "FREEZE",
                                       "THAW", "LOCK",   "UNLOCK", "PLOT", "NOPLOT"};
  // Words handled above never reach this list. What passes it is SET, DELETE or one of the eight
  // state words, so applyLayerState below is not asked about a word it does not know.
  if (std::find(std::begin(kKnown), std::end(kKnown), option) == std::end(kKnown)) {
    return Reply::failure(kLayerOptions);
  }
  // The id may be empty here. SET tests it together with its own step to give its own message, and
  // the other options share the test after it.
  const std::optional<std::uint32_t> id = drawing.resolveLayerRef(token);
  LayerTable& layers = drawing.layers;
  if (option == "SET") {
    if (!id || !layers.setCurrentLayer(*id)) return Reply::failure("Cannot set current layer.");
    return r.finishCommand("Current layer: " + layers.currentLayer().name, true);
  }
  if (!id) return Reply::failure("Layer not found.");
  if (option == "DELETE") {
    if (drawing.isLayerInUse(*id)) return Reply::failure("Layer is not empty.");
    if (!layers.deleteLayer(*id)) return Reply::failure("Cannot delete layer 0/current layer.");
    return r.finishCommand("Layer deleted", true);
  }
  // value_or(false) folds two cases into one refusal: a word without a setter and a setter that
  // returned false.
  if (!applyLayerState(layers, option, *id).value_or(false)) {
    return Reply::failure("Layer state change rejected.");
  }
  return r.finishCommand("Layer " + option + ": " + token, true);
}

Reply layerAddMultiToken(CommandRuntime& r, const std::string& token) {
  const std::vector<std::string> names = splitNameList(token);
  if (names.empty()) return Reply::failure("Enter layer names separated by comma/semicolon:");
  LayerTable& layers = r.document->layers;
  const std::vector<std::uint32_t> ids = layers.addLayers(names);
  // Success is judged by count: three names must give three ids. Any shortfall is reported as a
  // failure before the current layer is touched.
  if (ids.size() != names.size()) {
    return Reply::failure("LAA failed: empty, duplicate, or existing layer name.");
  }
  // ids.back() exists because names is not empty and both lists have the same length. It belongs
  // to the last name in the list.
  layers.setCurrentLayer(ids.back());
  return r.finishCommand(
      "LAA added " + std::to_string(ids.size()) + " layer(s); current: " + names.back(), true);
}

// All parts are resolved and checked before anything is deleted, so one bad name in the list stops
// the command with the layer table as it was.
Reply layerDeleteMultiToken(CommandRuntime& r, const std::string& token) {
  const std::vector<std::string> parts = splitNameList(token);
  if (parts.empty()) return Reply::failure("Enter layer names/ids separated by comma/semicolon:");
  Document& drawing = *r.document;
  std::vector<std::uint32_t> ids;
  for (const std::string& part : parts) {
    const std::optional<std::uint32_t> id = drawing.resolveLayerRef(part);
    if (!id) return Reply::failure("LAD: layer not found: " + part);
    if (*id == 0) return Reply::failure("Layer 0 cannot be deleted.");
    if (drawing.isLayerInUse(*id)) return Reply::failure("LAD: layer is not empty: " + part);
    // A layer can be given twice, for example by name and by id. It is kept once, so the final
    // count is of layers and not of typed parts.
    if (std::find(ids.begin(), ids.end(), *id) == ids.end()) ids.push_back(*id);
  }
  LayerTable staged = drawing.layers;
  // If the current layer is among those to go, the copy first switches to layer 0, which cannot be
  // in the list because it was refused above.
  if (std::find(ids.begin(), ids.end(), staged.currentLayerId()) != ids.end() &&
      !staged.setCurrentLayer(0)) {
    return Reply::failure("LAD could not stage current layer switch to 0.");
  }
  if (!staged.deleteLayers(ids)) return Reply::failure("LAD failed.");
  // The drawing gets the new table only here, so a failed switch or deletion leaves its layers and
  // its current layer unchanged.
  drawing.layers = std::move(staged);
  return r.finishCommand("LAD deleted " + std::to_string(ids.size()) + " empty layer(s).", true);
}

}  // namespace

void addLayerSteps(BranchTable& table) {
  table["LAYER"].handleToken = layerToken;
  table["LAYERADDMULTI"].handleToken = layerAddMultiToken;
  table["LAYERDELETEMULTI"].handleToken = layerDeleteMultiToken;
}

}  // namespace kv
