// The command engine bound to one drawing. The desktop window, the console program and the MCP
// server each drive one with typed lines and canvas input; every call answers with a
// CommandReply, and what only a window can do comes back as the reply's kind.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "commands/runtime/command_reply.h"
#include "commands/runtime/command_step_state.h"
#include "commands/selection/bounds_selection.h"
#include "commands/selection/grid_snap_result.h"
#include "compute/solar/sun_position.h"
#include "core/geometry/vec2.h"

namespace kv {

class Document;
class CommandRuntime;
struct SurfaceMaterial;
namespace compute {
class ComputeScheduler;
}  // namespace compute

// How one command takes its tokens. The command families fill the runtime's table; a running
// command without a row answers every token with a state error.
struct CommandBranch {
  std::function<CommandReply(CommandRuntime& runtime, const std::string& token)> handleToken;
};

inline constexpr std::string_view kIdlePrompt = "Command:";

// Used from one thread; holds no lock.
class CommandRuntime : public CommandStepState {
 public:
  explicit CommandRuntime(Document& document);

  // One typed line: in-place commands, tokens for the running command, a command start, or
  // repetition on an empty line.
  CommandReply execute(std::string_view line);
  // Afterwards either no command runs or the named command runs at its first step.
  CommandReply startCommand(std::string name);
  // One token (empty: Enter) for the running command's current step. A store error thrown by
  // the branch comes back as a failure with its text.
  CommandReply handleToken(const std::string& token);
  // The reply of a step that was taken and does not end the command: the new step's prompt.
  CommandReply stepReply(bool changed);
  // Ends the running command and asks the front end for `kind`; the scratch stays until the
  // next start.
  CommandReply requestHost(std::int32_t kind, std::string description);
  CommandReply finishCommand(std::string message, bool changed);
  // Ends the running command without committing its line; cannot fail.
  CommandReply cancel();
  void resetStepState();
  // Takes back the last LINE segment, or the last POLYLINE width prompt, arc point or vertex.
  // With noteInCommandLine the running line gets "U", so a repeat replays the undo.
  CommandReply undoStep(bool noteInCommandLine);
  // Objects for the running command from a typed word: ALL, CURRENT (or Enter) or an entity id.
  // True when the command holds objects afterwards; true at once when it already does.
  bool collectSelectionToken(const std::string& token);
  // TRIM or EXTEND of one target at the pick point against the boundary held first in the
  // selected entities; the reply of the step.
  CommandReply applyTrimExtend(std::uint64_t targetId, Vec2 pick);
  // XCLIP's boundary, in drawing coordinates, stored on the target instance in its own
  // coordinates; the command ends with "XCLIP <label> boundary updated". A polygon that bounds
  // no area is refused and the stored clip stays.
  CommandReply applyXclipBoundary(std::span<const Vec2> polygon, const std::string& label);
  // Canvas input. A clicked point is rounded to the coordinate step in place and handed on as
  // the token "x,y" (17 significant digits); a refused point leaves the running line as it was.
  CommandReply acceptPoint(Vec2& point, const std::optional<GridSnapResult>& snap = std::nullopt);
  CommandReply acceptEntityPick(std::uint64_t id, std::optional<Vec2> pick = std::nullopt);
  CommandReply acceptBlockPick(std::uint64_t id);
  // An imported DWG leaf: SUCH starts again on it, LEAKSIM at its first step collects it as a
  // wall.
  CommandReply acceptSemanticPick(const DwgSemanticSelectionRef& ref);
  CommandReply acceptSelectionWindow(const BoundsSelection& selection, std::uint8_t mode);
  // Whether a drag, a click on a block instance or a click on an entity goes to the running
  // command at its current step.
  bool wantsSelection() const;
  // With no command running and one editable LINE selected: the LINE end (in world
  // coordinates) a click at point would continue from, the nearer one, the start on a tie.
  std::optional<Vec2> quickLineAnchor(Vec2 point) const;
  // Adds a LINE from that end to the click (rounded in place) in the source LINE's style.
  CommandReply continueLine(Vec2& point);
  bool acceptsBlockPick() const;
  bool acceptsEntityPick() const;
  // STRETCH's objects from a selection made at another step: applied at step 0, and the step
  // goes back when they are refused.
  CommandReply applyStretchSelection(BoundsSelection selection);
  // STRETCH's step for one token (empty: Enter).
  CommandReply stretchToken(const std::string& token);
  void noteCommandText(std::string_view token);
  void commitCommandText();
  void updatePrompt();
  // Where the window starts its rubber band; empty when the command draws none.
  std::optional<Vec2> previewBasePoint() const;
  // The polyline the window draws under the cursor. Rounds the cursor to the coordinate step
  // and writes it back (not for STRETCH's crossing window and polygon); empty when nothing is
  // drawn or the cursor is not finite.
  std::vector<Vec2> previewGeometry(Vec2& cursor,
                                    const std::optional<GridSnapResult>& cursorSnap) const;
  // A typed point from the last point, else a typed distance from the last point toward the
  // cursor point (not rounded; the store rounds). Empty for anything else.
  std::optional<Vec2> readPoint(const std::string& token) const;

  // Numeric memory: the last number typed at a prompt, per key COMMAND.option.
  std::string numericMemoryKey() const;
  void rememberNumber(double value);
  std::optional<double> recallNumber() const;
  bool hasRecalledNumber() const;
  // 15 significant digits, trailing zeros dropped; empty when nothing is recalled.
  std::string recalledNumberText() const;

  // 0 no free text, 1 a LAYER rename, 2 the text of TEXT or MTEXT.
  int textEntryState() const;
  bool awaitsLeakSimSource() const;
  bool isLineOrPolylineActive() const;
  bool isMtextAwaitingText() const;
  bool awaitsSectionMomentInput() const;
  bool isTakingText() const;
  const std::string& activeCommandName() const { return activeName; }
  void setCursorPoint(Vec2 point) { cursorPoint = point; }
  // Stored only inside the open range 1 to 4096.
  void setDpi(double value);

  Document* document;  // not owned

  // The compute back ends of the solar analysis, probed on first use: runtimes that never ask
  // for the sun (an MCP preview makes one per preview) do not pay for the probe. Copies of the
  // runtime share it.
  compute::ComputeScheduler& scheduler();

  // The generated shadows recomputed for the sun at the current settings and put in place of
  // the earlier ones; the error text on failure, which also stays in lastShadowError. Success
  // switches shadows on and live and raises solarRevision.
  std::optional<std::string> regenerateShadows();
  // The leak screen from source over walls from the selection (the running LEAKSIM's picks, or
  // the drawing's for the typed form) or, with allWalls, the whole drawing; its result drawn on
  // a new VQM_LEAKSIM_<n> layer and the selection cleared. Ends a running LEAKSIM with the
  // report; a refusal leaves the drawing and the command as they were.
  CommandReply runLeakSimulation(Vec2 source, double cellSize, int iterations, bool allWalls);

  // State that outlives commands.
  // The site and civil time of the solar analysis; the solar commands change them.
  SolarSettings solar;
  bool shadowOn = false;
  bool shadowLive = false;
  std::string shadowLayerName = "SOLAR_SHADOW";
  bool solarEnabled = true;
  std::uint64_t solarRevision = 0;
  std::string lastShadowError;
  std::int32_t commandActive = 0;  // 1 while a command runs
  std::string activeName;
  std::string lastName;      // an empty line starts it again
  std::string previousName;  // lastName before the last start
  std::string prompt{kIdlePrompt};
  std::string currentLine;  // the command name and each accepted token
  std::string lastLine;     // the last completed command line
  bool repeatDetailed = true;
  std::int32_t step = 0;

  // Kept across commands: written by the window, read by the step engine.
  std::optional<Vec2> cursorPoint;
  std::unordered_map<std::string, double> numericMemory{{"FILLET.radius", 1.0}};
  bool filletTrim = true;
  bool filletJoin = false;
  double dpi = 96.0;

  std::unordered_map<std::string, CommandBranch> branches;
  // Stores one hatch of a multi-surface hatch edit in place of the geometry store. Empty in the
  // programs; tests set it to make a store fail part way.
  std::function<bool(std::uint64_t surfaceId, const SurfaceMaterial& hatch)> surfaceHatchStore;

 private:
  std::shared_ptr<compute::ComputeScheduler> scheduler_;

  CommandReply feedTokens(const std::vector<std::string>& tokens, std::size_t first,
                          CommandReply reply);
  CommandReply repeatLastCommand();
  std::optional<CommandReply> runInPlace(const std::vector<std::string>& tokens,
                                         std::string_view line);
  // LEAKSIM with arguments; nothing for LEAKSIM alone.
  std::optional<CommandReply> runTypedLeakSimulation(const std::vector<std::string>& tokens);
  // The hatch words typed with arguments; nothing for a line they do not take.
  std::optional<CommandReply> runHatchInPlace(const std::vector<std::string>& tokens,
                                              std::string_view line);
  CommandReply applyTypedHatch(const std::vector<std::string>& tokens, std::string_view line);
  // HATCHEDIT, HATCHSCALE, HATCHROTATE and HATCHMATCH: every target checked and its new hatch
  // made before the first is stored; a failed store puts the earlier ones back.
  CommandReply editSelectedHatches(const std::string& word, const std::vector<std::string>& tokens,
                                   std::string_view line);
  // SOLARCASTLAYER, SOLARHEIGHT, SHADOWLAYER, SHADOW(S) and the solar words; nothing for any
  // other word.
  std::optional<CommandReply> runSolarInPlace(const std::vector<std::string>& tokens,
                                              std::string_view line);
  CommandReply solarCasterLayerCommand(const std::vector<std::string>& tokens);
  CommandReply solarHeightCommand(const std::vector<std::string>& tokens, std::string_view line);
  CommandReply shadowLayerCommand(const std::vector<std::string>& tokens, std::string_view line);
  CommandReply shadowSwitchCommand(const std::vector<std::string>& tokens);
  // regenerateShadows while shadows are live; success at once otherwise.
  std::optional<std::string> regenerateLiveShadows();
  // MAKE2D with a view word or FROM3DM and its file; nothing for any other line.
  std::optional<CommandReply> runMake2DInPlace(const std::vector<std::string>& tokens,
                                               std::string_view line);
  // MAKE2D alone: the selection in isometric view; a refusal resets the command.
  CommandReply runMake2DSelection();
  void applySelectionPreload();
  // The commands that finish at their start; empty when the command goes on to its prompt.
  std::optional<CommandReply> runImmediateCommand(const std::string& name);
  // The same for the commands that are immediate once the selection preloaded them.
  std::optional<CommandReply> runPreloadedCommand(const std::string& name);
  CommandReply acceptStretchWindow(const BoundsSelection& selection, std::uint8_t mode);
  CommandReply stretchPolygonToken(const std::string& word);
  CommandReply stretchCornerToken(const std::string& token);
  CommandReply stretchSelectToken(const std::string& token, const std::string& word);
  // Checks everything first, then stretches the picked objects by the displacement and ends
  // the command.
  CommandReply applyStretch(Vec2 displacement);
};

// False for an empty name and for the commands an empty line never repeats (imports, exports,
// plotting, APPLOAD, SHX and the file commands).
bool isRepeatableCommand(std::string_view name);

}  // namespace kv
