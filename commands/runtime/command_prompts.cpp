// The prompt of every step of every command, with the remembered number offered on Space.
#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "commands/runtime/command_runtime.h"
#include "commands/runtime/number_text.h"
#include "document/document.h"

namespace kv {
namespace {

// One row of the fixed table: the exact command name and its whole prompt. Both are views, so the
// table relies on string literals.
struct FixedPrompt {
  std::string_view name;
  std::string_view prompt;
};

// Commands whose prompt never changes with their state.
constexpr FixedPrompt kFixedPrompts[] = {
    {"DELETE", "Select objects [CURRENT]:"},
    {"LOCK", "Select objects [CURRENT]:"},
    {"UNLOCK", "Select objects [CURRENT]:"},
    {"ISOLATE", "Select objects [CURRENT]:"},
    {"JOIN", "Select objects [CURRENT]:"},
    {"BOUNDINGBOX", "Select objects [CURRENT]:"},
    {"LAYERADDMULTI", "Layer names separated by comma/semicolon:"},
    {"LAYERDELETEMULTI", "Empty layer names/ids separated by comma/semicolon:"},
    {"SELCOLOR", "Select reference object:"},
    {"PLANARSRF", "Select closed curves [CURRENT]:"},
    {"HATCH", "Select Surface or closed curves [CURRENT]:"},
    {"HATCHGENERATEBOUNDARY", "Select Surface [CURRENT]:"},
    {"EDGESRF", "Select connected edges [CURRENT]:"},
    {"LENGTH", "Select entity:"},
    {"BLOCKEDIT", "Select one BLOCK/INSERT to edit:"},
    {"XREFEDIT", "Select one XREF BLOCK to edit:"},
    {"EXPLODE", "Select BLOCK/INSERT or polyline to explode:"},
    {"BGCOLOR", "Background [Dark/Black/White/Paper/#RRGGBB]:"},
    {"FIND", "Find object/layer/block/text:"},
    {"GRIDCENTER", "Specify new grid center:"},
    {"LTSCALE", "Enter global linetype scale:"},
    {"CELTSCALE", "Enter current object linetype scale:"},
    {"SUCH", "Select one reference object or BLOCK:"},
};

// Picks the text for the step: steps below 0 take the first, steps past the list the last.
std::string byStep(int step, std::initializer_list<std::string_view> prompts) {
  // With three prompts last is 2, so step 5 shows the third text and step -1 the first. The list
  // must hold at least one text, since clamp needs its upper bound to be no less than 0.
  const int last = static_cast<int>(prompts.size()) - 1;
  return std::string(*(prompts.begin() + std::clamp(step, 0, last)));
}

const char* capitalYesNo(bool value) {
  return value ? "Yes" : "No";
}

// The key is the one numericMemoryKey gives while the radius is being asked for, so the prompt
// shows the radius typed last. It is spelled out here because the radius is also shown while
// picking, when numericMemoryKey returns an empty key. Before any radius is typed the text shows
// 1.
std::string filletRadiusText(const CommandRuntime& runtime) {
  const auto remembered = runtime.numericMemory.find("FILLET.radius");
  const double radius = remembered == runtime.numericMemory.end() ? 1.0 : remembered->second;
  return generalNumberText(radius, 12);
}

// A pending option is asked first, whatever the step, and the pick prompt returns once the option
// is no longer pending.
std::string filletPrompt(const CommandRuntime& runtime) {
  // Once a radius is remembered, updatePrompt also adds its Space offer after this text; before
  // that, only the default of 1 in the angle brackets is shown.
  if (runtime.pendingOption == "RADIUS") {
    return "Fillet radius <" + filletRadiusText(runtime) + ">:";
  }
  if (runtime.pendingOption == "TRIM") {
    return std::string("Trim input curves [Yes/No] <") + capitalYesNo(runtime.filletTrim) + ">:";
  }
  if (runtime.pendingOption == "JOIN") {
    return std::string("Join fillet result [Yes/No] <") + capitalYesNo(runtime.filletJoin) + ">:";
  }
  const char* pick = runtime.step == 0 ? "Select first LINE/ARC near retained end"
                                       : "Select second LINE/ARC near retained end";
  // The parentheses make the right-hand side a std::string before the plain pointer is joined to
  // it; two character pointers could not be added.
  return pick +
         (" [Radius=" + filletRadiusText(runtime) + " Trim=" + capitalYesNo(runtime.filletTrim) +
          " Join=" + capitalYesNo(runtime.filletJoin) + "]:");
}

std::string polylinePrompt(const CommandRuntime& runtime) {
  // A pending width comes before the other states, because it can be asked for both before the
  // first point and between later ones.
  if (runtime.widthPending) return "Specify non-negative polyline width:";
  if (runtime.points.empty()) return "Specify first point [Width]:";
  // An arc segment takes two picks. Once the through point is set only the endpoint is missing, so
  // Close and Width are not offered until it is placed.
  if (runtime.arcMode && runtime.arcMidPoint) return "Arc endpoint [Undo/Line]:";
  if (runtime.arcMode) return "Arc through point [Close/Undo/Line/Width] <Enter to finish>:";
  return "Specify next point [Close/Undo/Arc/Width] <Enter to finish>:";
}

std::string linePrompt(const CommandRuntime& runtime) {
  const std::size_t count = runtime.points.size();
  if (count == 0) return "Specify first point:";
  // Close needs three points: with two it would only run back over the first segment. So two
  // points offer Undo alone, and the third adds Close.
  if (count < 3) return "Specify next point [Undo] <Enter/Space to finish>:";
  return "Specify next point [Undo/Close] <Enter/Space to finish>:";
}

// The negative steps belong to the crossing selection: -1 and -2 take the two corners of a box and
// -3 the vertices of a polygon. previewGeometry tests the same -2 and -3 for its band, so the
// numbers must change together.
std::string stretchPrompt(int step) {
  switch (step) {
    case 0:
      return "Select objects [Crossing/CPolygon/Add/Remove], Enter to finish:";
    case 1:
      return "Specify base point or [Displacement]:";
    case -1:
      return "Specify first crossing corner:";
    case -2:
      return "Specify opposite crossing corner:";
    case -3:
      return "Specify crossing polygon point or Enter to close:";
    case 4:
      return "Specify displacement <last displacement>:";
    default:
      return "Specify second point or Enter to use first point as displacement:";
  }
}

// MOVE, COPY, ROTATE, SCALE and MIRROR: objects, then a base point, then the command's value.
std::optional<std::string> transformPrompt(const CommandRuntime& runtime) {
  const std::string& name = runtime.activeName;
  std::string_view later;
  if (name == "MOVE") {
    later = "Specify second point:";
  } else if (name == "COPY") {
    later = "Specify second point or [Exit] <Exit>:";
  } else if (name == "ROTATE") {
    later = "Specify rotation angle:";
  } else if (name == "SCALE") {
    later = "Specify scale factor:";
  } else if (name == "MIRROR") {
    later = "Specify second point of mirror line:";
  } else {
    // An empty result means the command is not one of the five, and stepPrompt goes on to its
    // other cases.
    return std::nullopt;
  }
  // The selection is tested before the step, so with nothing selected the prompt asks for objects
  // at any step. Selected blocks count as well as entities.
  if (runtime.selectedEntityIds.empty() && runtime.selectedBlockIds.empty()) {
    return "Select objects:";
  }
  // Steps 0 and 1 share the base point prompt, because a selection made beforehand can leave the
  // command at step 0 with its objects already known.
  if (runtime.step <= 1) {
    return name == "MIRROR" ? "Specify first point of mirror line:" : "Specify base point:";
  }
  return std::string(later);
}

std::string arrayCurvePrompt(const CommandRuntime& runtime) {
  // As with the transform commands, an empty selection of both entities and blocks overrides the
  // step.
  if (runtime.selectedEntityIds.empty() && runtime.selectedBlockIds.empty()) {
    return "Select source objects:";
  }
  switch (runtime.step) {
    case 0:
    case 1:
      return "Select reference LINE/ARC/PLINE/CURVE:";
    case 3:
      return "Source base point x,y:";
    case 4:
      return "Distance between items:";
    case 5:
      return "Item count:";
    // Step 2 lands here and is the main prompt: it takes the count directly or one of the options,
    // and shows the current alignment. numericMemoryKey gives it the same count key as step 5.
    default:
      return std::string("Item count [Count/Spacing/Base/Align(") +
             (runtime.tangentAlignment ? "On" : "Off") + ")]:";
  }
}

std::string xclipPrompt(const CommandRuntime& runtime) {
  // Without a selected block the step is ignored, since no clipping option makes sense before the
  // reference is known.
  if (runtime.selectedBlockIds.empty()) return "Select XREF to clip (click or instance ID):";
  switch (runtime.step) {
    case 0:
      return "Enter clipping option [ON/OFF/Delete/New/Invert] <New>:";
    case 1:
      return "Specify clipping boundary [Select polyline/Polygonal/Rectangular/Invert] "
             "<Rectangular>:";
    case 2:
      return "Specify first rectangular corner:";
    case 3:
    // Steps 3 and 5 both wait for the second corner, and xclipPreview draws the same box for both.
    case 5:
      return "Specify opposite rectangular corner:";
    case 4:
      return "Specify next polygon vertex or [Close] <Close>:";
    default:
      return "Select a closed polyline boundary:";
  }
}

// BLOCKRENAME and BLOCKBASE work on the edited block or the selected instance.
std::string blockTargetPrompt(const CommandRuntime& runtime) {
  const Document& drawing = *runtime.document;
  // An open block edit is enough by itself; otherwise at least one instance must be selected
  // before the name or base point is asked for.
  if (drawing.activeBlockEditInstance() == 0 && drawing.selectedInstances.empty()) {
    return "Select BLOCK/INSERT:";
  }
  return runtime.activeName == "BLOCKRENAME" ? "New block definition name:"
                                             : "Specify definition base point x,y:";
}

// The option word typed so far, else the list of options.
std::string optionPrompt(const CommandRuntime& runtime, std::string_view options) {
  // Once a word is stored, the prompt echoes the first one: with RENAME held, the user sees
  // RENAME: until the stored words are cleared.
  if (runtime.layerWords.empty()) return std::string(options);
  return runtime.layerWords.front() + ":";
}

// The order of the tests decides the prompt. Commands with their own function come first, then
// those with short step lists, then the BOOLEAN prefix and the fixed table. A command with no case
// still gets a usable prompt, its name and a colon.
std::string stepPrompt(const CommandRuntime& runtime) {
  const std::string& name = runtime.activeName;
  const int step = runtime.step;
  const bool noEntities = runtime.selectedEntityIds.empty();
  // Used by commands that work on a pair; one selected entity still leaves the selection prompt
  // up.
  const bool fewerThanTwo = runtime.selectedEntityIds.size() < 2;

  if (std::optional<std::string> transform = transformPrompt(runtime)) return *transform;
  if (name == "LINE") return linePrompt(runtime);
  if (name == "POLYLINE") return polylinePrompt(runtime);
  if (name == "FILLET") return filletPrompt(runtime);
  if (name == "STRETCH") return stretchPrompt(step);
  if (name == "ARRAYCURVE") return arrayCurvePrompt(runtime);
  if (name == "XCLIP") return xclipPrompt(runtime);
  if (name == "BLOCKRENAME" || name == "BLOCKBASE") return blockTargetPrompt(runtime);
  if (name == "LEAKSIM") {
    return byStep(step, {"Select wall objects [All/Done] <Enter to continue>:",
                         "Specify leak source point:", "Cell size mm <100>:", "Iterations <400>:"});
  }
  if (name == "CURVE") {
    return runtime.points.empty() ? "Specify first point:"
                                  : "Specify next point or [Close] <Enter to finish>:";
  }
  if (name == "REVCLOUD") {
    return byStep(
        step, {"Specify first revision-cloud corner:", "Specify opposite revision-cloud corner:"});
  }
  if (name == "RECTANGLE") {
    return byStep(step, {"Specify first corner:", "Specify width point or enter horizontal length:",
                         "Specify height point or enter vertical length:"});
  }
  if (name == "CIRCLE") {
    return byStep(step, {"Specify center point:", "Specify radius or point on circle:"});
  }
  if (name == "ARC") {
    return byStep(step,
                  {"Specify start point:", "Specify second point on arc:", "Specify end point:"});
  }
  if (name == "OFFSET") {
    return byStep(
        step, {"Select object to offset:", "Specify offset distance:", "Pick side with mouse:"});
  }
  if (name == "TRIM" || name == "EXTEND") {
    if (step == 0) return "Select finite boundary LINE or native ARC:";
    if (step == 1) return "Select next target LINE or PLINE [Enter/Space to finish]:";
    // Each step above 1 shows the pick prompt, and only its wording differs between the two
    // commands.
    return name == "EXTEND" ? "Pick endpoint to extend [Next]:" : "Pick side to trim [Next]:";
  }
  if (name == "CHAMFER") {
    return byStep(step, {"Select first LINE/ARC:", "Select second LINE/ARC:",
                         "First chamfer distance:", "Second chamfer distance:"});
  }
  if (name == "ARRAY") {
    if (noEntities) return "Select objects:";
    // Rows stands twice because steps 0 and 1 both ask for it once objects are selected, as in
    // numericMemoryKey; dropping one would shift Columns and Spacing by a step.
    return byStep(step, {"Rows:", "Rows:", "Columns:", "Spacing x,y:"});
  }
  if (name == "MATCHPROPERTIES")
    return noEntities ? "Select source object:" : "Select target object:";
  if (name == "AREA") {
    // The first pick may be an object or a point, so the prompt follows the points placed and not
    // the step.
    return runtime.points.empty() ? "Select closed object or specify first point:"
                                  : "Specify next point <Enter to calculate>:";
  }
  if (name == "LAYER") {
    return optionPrompt(runtime,
                        "Layer option [?/New/Make/Set/Rename/ON/OFF/Freeze/Thaw/Lock/"
                        "Unlock/Color/Ltype/Plot/NoPlot/Delete]:");
  }
  if (name == "DIMSTYLE") {
    return optionPrompt(runtime,
                        "DIMSTYLE [Show/Text/Arrow/Type/Tick/TickAngle/Precision/Color/"
                        "ExtOffset/ExtOver]:");
  }
  if (name == "TWEENCURVE")
    return fewerThanTwo ? "Select two curve ids:" : "Number of tween curves:";
  if (name == "SPLIT") return noEntities ? "Select curve:" : "Specify split point:";
  // The selection decides here, and numericMemoryKey uses the same test, so the segment count is
  // offered only while this prompt asks for it.
  if (name == "DIVIDE") return noEntities ? "Select curve:" : "Number of segments:";
  if (name == "SECTIONMOMENT") {
    // A filled text buffer marks the second stage, the same sign awaitsSectionMomentInput goes by.
    return runtime.textBuffer.empty() ? "Select one closed section [CURRENT]:"
                                      : "Specify section-properties text insertion point:";
  }
  if (name == "DIM") return noEntities ? "Select entity:" : "Specify dimension placement point:";
  if (name == "ANGLE") return fewerThanTwo ? "Select two LINE ids:" : "Press Enter:";
  if (name == "DIMANGLE") {
    return fewerThanTwo ? "Select two LINE ids:" : "Specify angular dimension text point:";
  }
  if (name == "TEXT") return byStep(step, {"Specify text insertion point:", "Enter text:"});
  if (name == "MTEXT") {
    // The doubled backslash is a C++ escape; the user sees a single one before the P.
    return byStep(step,
                  {"Specify MTEXT insertion point:", "Enter multiline text (\\P = paragraph):"});
  }
  if (name == "BLOCK") {
    return byStep(step, {"Select objects for BLOCK [Enter to name]:", "Block name:"});
  }
  if (name == "PLANE")
    return byStep(step, {"Select line id or specify origin:", "Specify X-axis point:"});
  if (name == "CLIPPINGPLANE") {
    return byStep(step, {"Specify clipping origin or [OFF]:", "Specify visible-side direction:"});
  }
  if (name == "SURFPATTERN") {
    if (noEntities) return "Select Surface:";
    // The 1.0 is fixed text; a scale typed earlier is shown separately, in the Space offer that
    // updatePrompt adds.
    return step == 1 ? "Pattern image path:" : "Pattern scale <1.0>:";
  }
  if (name == "SURFPBR") {
    if (noEntities) return "Select Surface:";
    if (step == 1) return "Base color #RRGGBB:";
    if (step == 2) return "Metallic 0..1:";
    if (step == 3) return "Roughness 0..1:";
    // Step 0 also lands on this prompt, as does each step past 3.
    return "Base-color texture path <none>:";
  }
  if (name == "MAKE2D") return noEntities ? "Select objects:" : "Press Enter:";
  // One prefix test serves the whole family, so a new command whose name starts with BOOLEAN gets
  // this prompt without a row of its own.
  if (name.starts_with("BOOLEAN")) return "Select operands:";
  for (const FixedPrompt& row : kFixedPrompts) {
    if (row.name == name) return std::string(row.prompt);
  }
  return name + ":";
}

}  // namespace

// Reads the command state and writes only the prompt, so it must run after the step, points or
// selection have changed; stepReply does this for the branches.
void CommandRuntime::updatePrompt() {
  if (commandActive == 0) {
    prompt = kIdlePrompt;
    return;
  }
  prompt = stepPrompt(*this);
  // The offer follows the step's own text: a remembered factor of 0.1 gives "Specify scale factor:
  // <Space=0.1>". A text that already holds "Space=" is left alone, so the offer never appears
  // twice.
  if (hasRecalledNumber() && prompt.find("Space=") == std::string::npos) {
    prompt += " <Space=" + recalledNumberText() + ">";
  }
}

}  // namespace kv
