// The prompt of each step, chosen by the running command and its step state, with the
// remembered number offered on Space.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "commands/runtime/command_runtime.h"
#include "document/document.h"

namespace kv {
namespace {

using Arrange = std::function<void(CommandRuntime&)>;

// Appends points at x = 0, 1, 2 and so on, so a count of 3 gives (0,0), (1,0) and (2,0). It adds
// to what is there and does not clear first. The prompt rows use it for the number of points: LINE
// offers Close with three points but not with two.
void points(CommandRuntime& r, int count) {
  for (int i = 0; i < count; ++i)
    r.points.push_back({static_cast<double>(i), 0.0});
}

// A row is a command name, a function that brings the runtime into the wanted state and the exact
// prompt expected. Comparing the whole string also pins the option list, the default in angle
// brackets and the ending that offers a remembered number on Space. Commands differ in what drives
// the prompt: step, number of points, selection, pending option or words already typed.
TEST(CommandPrompts, FollowTheCommandAndItsStepState) {
  struct Case {
    const char* name;
    Arrange arrange;
    const char* prompt;
  };
  // Leaves the runtime as constructed, so these rows show the prompt at step 0 with no points and
  // nothing selected.
  const Arrange none = [](CommandRuntime&) {};
  const Case cases[] = {
      {"LINE", none, "Specify first point:"},
      {"LINE", [](CommandRuntime& r) { points(r, 1); },
       "Specify next point [Undo] <Enter/Space to finish>:"},
      {"LINE", [](CommandRuntime& r) { points(r, 2); },
       "Specify next point [Undo] <Enter/Space to finish>:"},
      {"LINE", [](CommandRuntime& r) { points(r, 3); },
       "Specify next point [Undo/Close] <Enter/Space to finish>:"},
      {"POLYLINE", none, "Specify first point [Width]:"},
      {"POLYLINE", [](CommandRuntime& r) { r.widthPending = true; },
       "Specify non-negative polyline width:"},
      {"POLYLINE", [](CommandRuntime& r) { points(r, 1); },
       "Specify next point [Close/Undo/Arc/Width] <Enter to finish>:"},
      {"POLYLINE",
       [](CommandRuntime& r) {
         points(r, 1);
         // Arc mode changes the request and swaps the option Arc for Line, the way back to
         // straight segments.
         r.arcMode = true;
       },
       "Arc through point [Close/Undo/Line/Width] <Enter to finish>:"},
      {"POLYLINE",
       [](CommandRuntime& r) {
         points(r, 1);
         r.arcMode = true;
         // Once the arc has its through point, the next point is the endpoint, and Close and Width
         // are no longer offered.
         r.arcMidPoint = Vec2{1.0, 1.0};
       },
       "Arc endpoint [Undo/Line]:"},
      {"CURVE", [](CommandRuntime& r) { points(r, 1); },
       "Specify next point or [Close] <Enter to finish>:"},
      {"FILLET", [](CommandRuntime& r) { r.pendingOption = "RADIUS"; },
       "Fillet radius <1>: <Space=1>"},
      {"FILLET",
       [](CommandRuntime& r) {
         r.pendingOption = "RADIUS";
         // The same radius appears in two precisions: twelve digits in the angle brackets and
         // fifteen in the text for Space. The second is the recalled text, so the two must not be
         // merged into one format.
         r.numericMemory["FILLET.radius"] = 1.0 / 3.0;
       },
       "Fillet radius <0.333333333333>: <Space=0.333333333333333>"},
      {"FILLET", [](CommandRuntime& r) { r.pendingOption = "TRIM"; },
       "Trim input curves [Yes/No] <Yes>:"},
      {"FILLET",
       [](CommandRuntime& r) {
         r.pendingOption = "JOIN";
         // The default in the brackets follows the current setting, so turning joining on makes it
         // Yes.
         r.filletJoin = true;
       },
       "Join fillet result [Yes/No] <Yes>:"},
      {"FILLET", none, "Select first LINE/ARC near retained end [Radius=1 Trim=Yes Join=No]:"},
      {"FILLET",
       [](CommandRuntime& r) {
         r.step = 1;
         // The option list reports the current settings: Trim changes to No while Join keeps its
         // initial No.
         r.filletTrim = false;
         r.numericMemory.erase("FILLET.radius");  // none remembered still shows 1
       },
       "Select second LINE/ARC near retained end [Radius=1 Trim=No Join=No]:"},
      {"GRID", none, "GRID:"},
      {"CIRCLE",
       [](CommandRuntime& r) {
         r.step = 1;
         // Step 1 of CIRCLE has the key CIRCLE.radius, so the stored 2.5 is offered. The next row
         // has the same step without a stored number, and the ending disappears together with its
         // space.
         r.numericMemory["CIRCLE.radius"] = 2.5;
       },
       "Specify radius or point on circle: <Space=2.5>"},
      {"CIRCLE", [](CommandRuntime& r) { r.step = 1; }, "Specify radius or point on circle:"},
      {"RECTANGLE",
       [](CommandRuntime& r) {
         r.step = 2;
         // The key depends on the step: step 2 reads RECTANGLE.height, so a number stored as the
         // width would not be offered here.
         r.numericMemory["RECTANGLE.height"] = 3.0;
       },
       "Specify height point or enter vertical length: <Space=3>"},
      {"ARC", [](CommandRuntime& r) { r.step = 2; }, "Specify end point:"},
      {"REVCLOUD", [](CommandRuntime& r) { r.step = 1; },
       "Specify opposite revision-cloud corner:"},
      {"STRETCH", [](CommandRuntime& r) { r.step = -3; },
       "Specify crossing polygon point or Enter to close:"},
      {"STRETCH", [](CommandRuntime& r) { r.step = 4; },
       "Specify displacement <last displacement>:"},
      {"STRETCH", [](CommandRuntime& r) { r.step = 2; },
       "Specify second point or Enter to use first point as displacement:"},
      {"MOVE", none, "Select objects:"},
      {"MOVE", [](CommandRuntime& r) { r.selectedBlockIds = {4}; }, "Specify base point:"},
      {"COPY",
       [](CommandRuntime& r) {
         r.selectedEntityIds = {4};
         // COPY names Exit as an option and as the default at this step, where STRETCH at step 2
         // falls back to using the first point as displacement.
         r.step = 2;
       },
       "Specify second point or [Exit] <Exit>:"},
      {"MIRROR",
       [](CommandRuntime& r) {
         r.selectedEntityIds = {4};
         r.step = 1;
       },
       "Specify first point of mirror line:"},
      {"ROTATE",
       [](CommandRuntime& r) {
         r.selectedEntityIds = {4};
         r.step = 2;
         // The remembered angle is shown as the plain number 90; whole numbers get no decimal
         // point.
         r.numericMemory["ROTATE.angle"] = 90.0;
       },
       "Specify rotation angle: <Space=90>"},
      {"OFFSET", [](CommandRuntime& r) { r.step = 2; }, "Pick side with mouse:"},
      {"EXTEND", [](CommandRuntime& r) { r.step = 2; }, "Pick endpoint to extend [Next]:"},
      {"TRIM", [](CommandRuntime& r) { r.step = 3; }, "Pick side to trim [Next]:"},
      {"CHAMFER", [](CommandRuntime& r) { r.step = 3; }, "Second chamfer distance:"},
      {"ARRAY", [](CommandRuntime& r) { r.selectedBlockIds = {4}; }, "Select objects:"},
      {"ARRAY", [](CommandRuntime& r) { r.selectedEntityIds = {4}; }, "Rows:"},
      {"ARRAY",
       [](CommandRuntime& r) {
         // ARRAY needs an entity in its selection: the earlier row with just a block still asks
         // for objects, while one entity id moves on to the rows with the step still at 0.
         r.selectedEntityIds = {4};
         r.step = 3;
       },
       "Spacing x,y:"},
      {"ARRAYCURVE",
       [](CommandRuntime& r) {
         // Unlike ARRAY, ARRAYCURVE goes on with a block as its selection.
         r.selectedBlockIds = {4};
         r.step = 2;
         // The alignment flag is visible in the prompt as Align(On).
         r.tangentAlignment = true;
       },
       "Item count [Count/Spacing/Base/Align(On)]:"},
      {"ARRAYCURVE",
       [](CommandRuntime& r) {
         r.selectedEntityIds = {4};
         // Step 4 has the key ARRAYCURVE.spacing, but nothing is stored under it, so no number is
         // offered.
         r.step = 4;
       },
       "Distance between items:"},
      {"XCLIP", none, "Select XREF to clip (click or instance ID):"},
      {"XCLIP",
       [](CommandRuntime& r) {
         r.selectedBlockIds = {4};
         // With an XREF chosen, step 1 asks how the boundary is given and shows Rectangular as the
         // default.
         r.step = 1;
       },
       "Specify clipping boundary [Select polyline/Polygonal/Rectangular/Invert] <Rectangular>:"},
      {"XCLIP",
       [](CommandRuntime& r) {
         r.selectedBlockIds = {4};
         // The steps from here depend on the kind of boundary: 5 asks for a rectangle's second
         // corner and 6, in the next row, for an existing polyline.
         r.step = 5;
       },
       "Specify opposite rectangular corner:"},
      {"XCLIP",
       [](CommandRuntime& r) {
         r.selectedBlockIds = {4};
         r.step = 6;
       },
       "Select a closed polyline boundary:"},
      {"BLOCKRENAME", none, "Select BLOCK/INSERT:"},
      {"BLOCKRENAME", [](CommandRuntime& r) { r.document->selectedInstances = {4}; },
       "New block definition name:"},
      {"BLOCKBASE", [](CommandRuntime& r) { r.document->blockEditStack = {4}; },
       "Specify definition base point x,y:"},
      {"LAYER", none,
       "Layer option [?/New/Make/Set/Rename/ON/OFF/Freeze/Thaw/Lock/Unlock/Color/Ltype/Plot/"
       "NoPlot/Delete]:"},
      {"LAYER",
       [](CommandRuntime& r) {
         // The first typed word becomes the prompt; the second, Walls, does not appear. DIMSTYLE
         // uses the same word list, so TICK gives "TICK:".
         r.layerWords = {"RENAME", "Walls"};
       },
       "RENAME:"},
      {"DIMSTYLE", [](CommandRuntime& r) { r.layerWords = {"TICK"}; }, "TICK:"},
      {"DIMSTYLE", none,
       "DIMSTYLE [Show/Text/Arrow/Type/Tick/TickAngle/Precision/Color/ExtOffset/ExtOver]:"},
      {"LEAKSIM", [](CommandRuntime& r) { r.step = 2; }, "Cell size mm <100>:"},
      {"LEAKSIM", [](CommandRuntime& r) { r.step = 3; }, "Iterations <400>:"},
      {"MATCHPROPERTIES", [](CommandRuntime& r) { r.selectedEntityIds = {4}; },
       "Select target object:"},
      {"AREA", [](CommandRuntime& r) { points(r, 2); }, "Specify next point <Enter to calculate>:"},
      {"TWEENCURVE", [](CommandRuntime& r) { r.selectedEntityIds = {4}; }, "Select two curve ids:"},
      {"ANGLE",
       [](CommandRuntime& r) {
         // ANGLE has what it needs with two entities and waits for Enter. DIMANGLE, with the same
         // two, still needs a place for its text.
         r.selectedEntityIds = {4, 5};
       },
       "Press Enter:"},
      {"DIMANGLE",
       [](CommandRuntime& r) {
         r.selectedEntityIds = {4, 5};
       },
       "Specify angular dimension text point:"},
      {"SECTIONMOMENT", [](CommandRuntime& r) { r.textBuffer = "A=1"; },
       "Specify section-properties text insertion point:"},
      {"MTEXT", [](CommandRuntime& r) { r.step = 1; }, "Enter multiline text (\\P = paragraph):"},
      {"SURFPATTERN",
       [](CommandRuntime& r) {
         r.selectedEntityIds = {4};
         // The 1.0 in brackets is fixed prompt text and not a remembered number; a stored
         // SURFPATTERN.scale would be added after the colon.
         r.step = 2;
       },
       "Pattern scale <1.0>:"},
      {"SURFPBR",
       [](CommandRuntime& r) {
         r.selectedEntityIds = {4};
         // Step 3 asks for roughness, which matches the key SURFPBR.roughness; step 2 belongs to
         // the metallic value.
         r.step = 3;
       },
       "Roughness 0..1:"},
      {"MAKE2D", [](CommandRuntime& r) { r.selectedEntityIds = {4}; }, "Press Enter:"},
      {"BOOLEAN2", none, "Select operands:"},
      {"DELETE", none, "Select objects [CURRENT]:"},
      {"SUCH", none, "Select one reference object or BLOCK:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " -> " + c.prompt);
    // A new document and runtime for each row are needed because rows change the selection, the
    // block edit stack and the numeric memory, including erasing the seeded fillet radius.
    Document document;
    CommandRuntime runtime(document);
    runtime.commandActive = 1;
    runtime.activeName = c.name;
    // Runs after the common fields are set, so a row can override the step or any other state.
    c.arrange(runtime);
    // Writing the fields does not refresh the stored prompt, so it has to be recomputed before the
    // comparison.
    runtime.updatePrompt();
    EXPECT_EQ(runtime.prompt, c.prompt);
  }
}

}  // namespace
}  // namespace kv
