// The typed commands only the main window runs: their table and dispatch, and the rows that
// switch the theme, the view, the snaps, the gumball, the rulers and the grid.
#include <array>
#include <cmath>
#include <functional>
#include <string>

#include "app/app_window.h"
#include "app/shell/window_status_text.h"
#include "commands/runtime/command_classes.h"
#include "commands/runtime/command_input.h"
#include "commands/runtime/command_line_text.h"
#include "commands/runtime/number_text.h"
#include "core/text/ascii_upper.h"
#include "core/text/parse_double.h"
#include "core/time/local_time_with_zone.h"

namespace kv::ui {
namespace {

// GUMBALLSTEP clamps a larger step to this instead of rejecting it, so 2500000 is stored as
// 1000000. The bound also keeps the rounded double well inside std::int32_t before the cast.
constexpr std::int32_t kMaxGumballStepMm = 1000000;
// A step this close to a whole number counts as that number (3.0000000001 is 3).
constexpr double kGumballStepTolerance = 1e-9;

// Expects the word already in upper case, since it compares exactly; runThemeCommand converts it
// first. Several words can lead to one theme, and an unknown word gives an empty result rather
// than a default, so the caller can leave the current theme alone.
std::optional<UiTheme> themeByName(std::string_view word) {
  if (word == "LIGHT" || word == "OFFWHITE") return UiTheme::Light;
  if (word == "DARK" || word == "CHARCOAL") return UiTheme::Dark;
  if (word == "LAVENDER" || word == "LILAC") return UiTheme::Lavender;
  if (word == "CORAL") return UiTheme::Coral;
  return std::nullopt;
}

// The split mode a SPLITVIEW word asks for; empty for a word it does not know.
std::optional<int> splitModeByName(std::string_view word, int lastMode) {
  // OFF is a real answer and differs from the empty result below, which means the word was not
  // understood.
  if (word == "OFF" || word == "SINGLE" || word == "0") return SplitViewState::kOff;
  // ON names no direction, so it brings back the mode the caller remembers as the last one.
  if (word == "ON") return lastMode;
  if (word == "VERTICAL" || word == "V" || word == "2V") return SplitViewState::kVertical;
  if (word == "HORIZONTAL" || word == "H" || word == "2H") return SplitViewState::kHorizontal;
  return std::nullopt;
}

}  // namespace

// Offers the line to three handlers in turn: the version-store commands, the table below, then the
// solar commands. True means the line was consumed, even when the command only answered with a
// usage text; false means that none of them recognised it. The first two and the table share the
// full line or its tokens, so a name added to the table is never reached if runKalvGitCommand
// already accepts it.
bool AppWindow::runGuiCommand(std::string_view line) {
  using Run = void (*)(AppWindow&, const GuiTokens&);
  // Lambdas without captures convert to plain function pointers, so the window has to be passed in
  // as an argument. This also lets the table be static and built once, on the first call.
  struct Row {
    // Aliases of one command. Slots a row does not fill stay empty string views, and the lookup
    // skips them. A row with more than seven names does not compile until this size grows.
    std::array<std::string_view, 7> names;
    Run run;
  };
  // In the order of comparison.
  static const Row kRows[] = {
      {{"ZOOMEXTENTS"}, [](AppWindow& w, const GuiTokens&) { w.zoomExtents(); }},
      {{"LINETYPE", "LINLOAD"}, [](AppWindow& w, const GuiTokens&) { w.loadLinetypeLibrary(); }},
      {{"SAVE", "QSAVE"}, [](AppWindow& w, const GuiTokens&) { w.save(); }},
      {{"REFRESH", "REGEN"}, [](AppWindow& w, const GuiTokens&) { w.refreshDerivedState(); }},
      {{"DARKMODE"},
       [](AppWindow& w, const GuiTokens&) {
         w.applyTheme(UiTheme::Dark, true);
         w.statusText = "Dark mode #454545";
       }},
      {{"LIGHTMODE"},
       [](AppWindow& w, const GuiTokens&) {
         w.applyTheme(UiTheme::Light, true);
         w.statusText = "Light mode #F6F3EB";
       }},
      {{"THEME", "MODE"}, [](AppWindow& w, const GuiTokens& t) { w.runThemeCommand(t); }},
      {{"ABOUT"}, [](AppWindow& w, const GuiTokens&) { w.runAboutCommand(); }},
      {{"EULA", "PRIVACY", "PRIVACYPOLICY"},
       [](AppWindow& w, const GuiTokens& t) { w.runLegalCommand(t); }},
      {{"KEYBIND", "KEYUNBIND", "KEYLIST", "KEYRESET"},
       [](AppWindow& w, const GuiTokens& t) { w.runKeyCommandRow(t); }},
      {{"REALTIME"}, [](AppWindow& w, const GuiTokens& t) { w.runRealtimeCommand(t); }},
      {{"MULTIVIEW", "SPLITVIEW"},
       [](AppWindow& w, const GuiTokens& t) { w.runSplitViewCommand(t); }},
      {{"CTBCREATE"}, [](AppWindow& w, const GuiTokens&) { w.runCtbAuthoringCommand(true); }},
      {{"CTBEDIT"}, [](AppWindow& w, const GuiTokens&) { w.runCtbAuthoringCommand(false); }},
      {{"PLOTPRESET", "PLOTPRESETS"},
       [](AppWindow& w, const GuiTokens& t) { w.runPlotPresetCommand(t); }},
      {{"PLOTMARGIN"}, [](AppWindow& w, const GuiTokens& t) { w.runPlotMarginCommand(t); }},
      {{"PLOTSCALE"}, [](AppWindow& w, const GuiTokens& t) { w.runPlotScaleCommand(t); }},
      {{"PLOTAUTOREDUCE"}, [](AppWindow& w, const GuiTokens& t) { w.runPlotAutoReduceCommand(t); }},
      {{"PLOTBOUNDARY"}, [](AppWindow& w, const GuiTokens& t) { w.runPlotBoundaryCommand(t); }},
      {{"PLOTSTATUS"}, [](AppWindow& w, const GuiTokens&) { w.runPlotStatusCommand(); }},
      {{"SAVEAS"}, [](AppWindow& w, const GuiTokens&) { w.saveAs(); }},
      {{"OPEN"}, [](AppWindow& w, const GuiTokens&) { w.openWithDialog(); }},
      {{"SNAP"}, [](AppWindow& w, const GuiTokens& t) { w.runSnapCommand(t); }},
      {{"SNAPSTATS", "OSNAPSTATS"},
       [](AppWindow& w, const GuiTokens& t) { w.runSnapStatsCommand(t); }},
      {{"GUMBALL"}, [](AppWindow& w, const GuiTokens& t) { w.runGumballCommand(t); }},
      {{"GUMBALLSTEP"}, [](AppWindow& w, const GuiTokens& t) { w.runGumballStepCommand(t); }},
      {{"UIBUTTON", "UIBUTTONSCALE", "UISPACING", "UIPADDING", "UITRACKING", "UICHARSPACE"},
       [](AppWindow& w, const GuiTokens& t) { w.runInterfaceMetricCommand(t); }},
      {{"UISTATUS"}, [](AppWindow& w, const GuiTokens&) { w.runInterfaceStatusCommand(); }},
      {{"UIRESET"}, [](AppWindow& w, const GuiTokens&) { w.runInterfaceResetCommand(); }},
      {{"ALLEY"}, [](AppWindow& w, const GuiTokens&) { w.runAlleyCommand(); }},
      {{"RULER"}, [](AppWindow& w, const GuiTokens& t) { w.runRulerCommand(t); }},
      {{"GUIDECLEAR", "RULERRESET"},
       [](AppWindow& w, const GuiTokens&) { w.runGuideClearCommand(); }},
      {{"GRID"}, [](AppWindow& w, const GuiTokens& t) { w.runGridCommand(t); }},
      {{"GRIDSPACING", "SNAPSPACING"},
       [](AppWindow& w, const GuiTokens& t) { w.runGridSpacingCommand(t); }},
      {{"REVIEWARCHIVE", "REVARCHIVE", "RVA"},
       [](AppWindow& w, const GuiTokens&) { w.openReviewArchive(); }},
  };

  // Gets the untouched line before any tokenizing. When it takes the line, this function returns
  // without calling invalidate() itself.
  if (runKalvGitCommand(line)) return true;
  GuiTokens tokens = tokenizeCommandLine(line);
  // A line without tokens is not a command, and the test must come before tokens[0] is read.
  if (tokens.empty()) return false;
  // Only the command word is converted, so commands match in any letter case. Arguments reach the
  // handlers as typed, and a handler that compares words converts them itself.
  tokens[0] = asciiUpperCopy(tokens[0]);
  for (const Row& row : kRows) {
    for (const std::string_view name : row.names) {
      if (name.empty() || name != tokens[0]) continue;
      // The handler sees the name that was typed as tokens[0], which lets one handler serve
      // several names and still tell them apart, as runThemeCommand does with MODE.
      row.run(*this, tokens);
      // Repaints after every row, including one that only set an error text, so the handlers in
      // the table need no invalidate() for their status line.
      invalidate();
      return true;
    }
  }
  // Solar commands are recognised by name here but receive the original line, not the upper-cased
  // tokens.
  if (!isSolarCommandName(tokens[0])) return false;
  runSolarCommandLine(line);
  invalidate();
  return true;
}

// THEME or MODE alone steps to the theme after the current one. THEME with a word picks that
// theme, while MODE refuses any argument. Both refusals return early, so the theme stays and the
// usage text is not overwritten by the final status line.
void AppWindow::runThemeCommand(const GuiTokens& tokens) {
  if (tokens.size() == 1) {
    applyTheme(nextTheme(theme), true);
  } else if (tokens[0] == "MODE") {
    statusText = "MODE has no arguments";
    return;
  } else {
    const std::optional<UiTheme> chosen = themeByName(asciiUpperCopy(tokens[1]));
    if (!chosen) {
      statusText = "THEME [LIGHT/LAVENDER/CORAL/DARK]";
      return;
    }
    applyTheme(*chosen, true);
  }
  // Read back from the theme member after applyTheme, so one line serves both the stepped and the
  // chosen theme.
  statusText = "Theme: " + std::string(themeName(theme));
}

// Stores the switch and saves the settings at once, then reports the sun's present elevation
// whether the switch ended up on or off.
void AppWindow::runRealtimeCommand(const GuiTokens& tokens) {
  preferenceState.realtimeTheme = parseOnOffArgument(tokens, preferenceState.realtimeTheme);
  saveUiSettings();
  // The sun now at the drawing's site, in the local time and zone.
  SolarSettings site = runtime.solar;
  const LocalTimeWithZone now = localTimeWithZone();
  // The site is a copy of the runtime's solar settings, so putting the current time into it leaves
  // the time chosen for the drawing unchanged. Place and time must both be set before the sample
  // is taken.
  site.time =
      CivilTime{now.year, now.month, now.day, now.hour, now.minute, now.second, now.utcOffsetHours};
  const SunSample sun = site.sunSample(runtime.scheduler());
  // Runs after the switch has been stored, so the fade is updated under the new setting.
  updateSunHorizonFade();
  statusText = std::string("REALTIME ") + (preferenceState.realtimeTheme ? "ON" : "OFF") +
               " · solar elevation " + fixedNumberText(sun.elevation, 1) +
               "° · lavender/coral twilight UI";
}

// Without an argument the command toggles: an open split closes, and a closed one returns in its
// last mode. With an argument the toggle result is discarded for the mode the word names, so
// SPLITVIEW ON while already split stays split.
void AppWindow::runSplitViewCommand(const GuiTokens& tokens) {
  int mode = splitView.isOn() ? SplitViewState::kOff : splitView.lastMode;
  if (tokens.size() > 1) {
    const std::optional<int> chosen =
        splitModeByName(asciiUpperCopy(tokens[1]), splitView.lastMode);
    if (!chosen) {
      statusText = "SPLITVIEW [ON/OFF/VERTICAL/HORIZONTAL]";
      return;
    }
    mode = *chosen;
  }
  setSplitView(static_cast<std::uint8_t>(mode));
}

// The current state is read from the drawing's drafting settings, but the new one goes through
// draftingAids. The marker is cleared as well, so a snap point found under the old setting does
// not stay on screen.
void AppWindow::runSnapCommand(const GuiTokens& tokens) {
  const bool on = parseOnOffArgument(tokens, document.drafting.snapMaster != 0);
  draftingAids.setSnapMaster(on);
  draftingAids.invalidate();
  clearSnapMarker();
  statusText = on ? "SNAP MASTER ON" : "SNAP MASTER OFF";
}

// Only the word RESET, in any letter case, clears the counters. Any other argument is ignored and
// the current figures are shown, as with no argument.
void AppWindow::runSnapStatsCommand(const GuiTokens& tokens) {
  if (tokens.size() > 1 && asciiUpperCopy(tokens[1]) == "RESET") {
    draftingAids.resetSnapTelemetry();
    statusText = "OSNAP telemetry reset";
    return;
  }
  statusText = snapTelemetryLine(draftingAids.snapTelemetry());
}

void AppWindow::runGumballCommand(const GuiTokens& tokens) {
  editState.gumballEnabled = parseOnOffArgument(tokens, editState.gumballEnabled);
  // A drag in progress cannot outlive the gumball that started it, so it is ended whenever the
  // result is off.
  if (!editState.gumballEnabled) endGumballDrag(true);
  statusText = editState.gumballEnabled ? "GUMBALL ON (integer move)" : "GUMBALL OFF";
}

// Accepts a whole number of millimetres from 1 up; the stored step is rounded and capped. A
// refused value leaves the previous step in place.
void AppWindow::runGumballStepCommand(const GuiTokens& tokens) {
  if (tokens.size() < 2) {
    statusText = "GUMBALLSTEP positive integer mm";
    return;
  }
  const std::optional<double> step = parseDouble(tokens[1]);
  // The optional is tested first because the other two tests dereference it. The distance to the
  // nearest whole number decides: 2.5 is 0.5 away and is refused, while 3.0000000001 is about
  // 1e-10 away and passes.
  if (!step || *step < 1.0 || std::fabs(*step - std::round(*step)) > kGumballStepTolerance) {
    statusText = "GUMBALLSTEP must be a positive integer";
    return;
  }
  editState.gumballStepMm =
      static_cast<std::int32_t>(std::min(std::round(*step), double{kMaxGumballStepMm}));
  // Shows the stored step, so a capped value appears as the cap and not as typed.
  statusText = "Gumball step: " + std::to_string(editState.gumballStepMm) + " mm";
}

// Moves only the centre of the view and keeps its scale. Snap results belong to the old view,
// hence the invalidation and the cleared marker.
void AppWindow::runAlleyCommand() {
  viewCentre = Vec2{0.0, 0.0};
  draftingAids.invalidate();
  clearSnapMarker();
  statusText = "ALLEY -> World Origin 0,0,0";
}

void AppWindow::runRulerCommand(const GuiTokens& tokens) {
  const bool on = parseOnOffArgument(tokens, rulers.visible);
  // The drag is cancelled while the ruler is still marked visible, before the switch and the new
  // layout take effect.
  if (!on && rulers.isGuideDragActive()) cancelRulerGuideDrag();
  rulers.visible = on;
  // Showing or hiding the rulers changes the window's layout, so it is recomputed here; a repaint
  // alone would keep the old one.
  updateLayout();
  statusText = on ? "RULER ON (F1) / drag from top or right ruler" : "RULER OFF (F1)";
}

void AppWindow::runGuideClearCommand() {
  // Counted before the guides are cleared, since the message reports how many there were.
  const std::size_t count = rulers.guides().size();
  // A guide drag holds the mouse capture, and clearing would leave the pointer captured for a drag
  // whose guides are gone. The capture is left alone when no guide drag is active, as it may then
  // serve something else.
  if (rulers.isGuideDragActive() && host.hasMouseCapture()) host.releaseMouse();
  rulers.clearGuides();
  statusText = "Cleared " + std::to_string(count) + " construction guide(s)";
}

// The switch lives in the window's chrome state, from which chromeFrame() hands it to the painter
// each frame.
void AppWindow::runGridCommand(const GuiTokens& tokens) {
  chromeState.gridVisible = parseOnOffArgument(tokens, chromeState.gridVisible);
  statusText = chromeState.gridVisible ? "GRID ON (local WorkDomain/Object bounds)" : "GRID OFF";
}

void AppWindow::runGridSpacingCommand(const GuiTokens& tokens) {
  if (tokens.size() < 2) {
    statusText = "GRIDSPACING requires a positive value";
    return;
  }
  const std::optional<double> spacing = parseDouble(tokens[1]);
  // Zero and negative values are refused here; further limits are applied by the drafting aids.
  if (!spacing || *spacing <= 0.0) {
    statusText = "Invalid grid spacing";
    return;
  }
  draftingAids.setGridSnapSpacing(*spacing);
  clearSnapMarker();
  // The spacing the drawing keeps, after the aids' limits (0.5 becomes 1).
  statusText = "Local grid spacing: " + fixedNumberText(document.drafting.gridSnapSpacing, 6);
}

}  // namespace kv::ui
