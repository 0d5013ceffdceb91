// The main window object of the desktop program: the embedded drawing and its command runtime,
// creation, and the window procedure for everything but mouse input. The state of each concern
// (input, paint, tabs, imports, print, LISP, ...) is a member struct of its own in app/window/.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/layout/drawing_set_geometry.h"
#include "app/shell/layout/layout.h"
#include "app/shell/layout/solar_panel_placement.h"
#include "app/shell/layout/tab_strip_layout.h"
#include "app/shell/ruler_state.h"
#include "app/shell/settings_state.h"
#include "app/shell/split_view_state.h"
#include "app/shell/theme/ui_theme.h"
#include "app/shell/ui_settings.h"
#include "app/window/cad_import_state.h"
#include "app/window/chrome_state.h"
#include "app/window/command_line_state.h"
#include "app/window/dwg_gpu_scene_state.h"
#include "app/window/edit_state.h"
#include "app/window/feed_state.h"
#include "app/window/keyboard_state.h"
#include "app/window/lisp_host_state.h"
#include "app/window/paint_state.h"
#include "app/window/pointer_input.h"
#include "app/window/preference_state.h"
#include "app/window/print_state.h"
#include "app/window/solar_tab_state.h"
#include "app/window/tab_state.h"
#include "app/window/version_project_state.h"
#include "app/window/view_state.h"
#include "app/window/window_messages.h"
#include "app/window/xref_work_state.h"
#include "commands/runtime/command_runtime.h"
#include "commands/selection/snap/drafting_aids.h"
#include "compute/compute_scheduler.h"
#include "core/geometry/aabb2.h"
#include "core/geometry/vec2.h"
#include "core/layers/layer_merge.h"
#include "core/product/product_version.h"
#include "document/document.h"
#include "document_io/autosave/autosave_timer.h"
#include "document_io/session/document_session_manager.h"
#include "document_io/session/drawing_session_lock.h"
#include "lisp/lisp_context.h"
#include "lisp/lisp_worker_client.h"
#include "platform/gfx/canvas_shapes.h"
#include "platform/shell/file_location.h"
#include "platform/shell/uri_launcher.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/window_host.h"
#include "plot/page_setup/print_placement.h"
#include "render/chrome/panels/chrome_frame.h"
#include "render/screen/interaction_overlay.h"
#include "render/view/ui_renderer.h"
#include "text/shx/font_scan.h"

namespace kv::ui {

inline constexpr int kMainWindowWidth = 1500;
inline constexpr int kMainWindowHeight = 920;
inline constexpr std::size_t kMaxDropQueue = 64;

inline constexpr char kStartupErrorCaption[] = "Kalvenor startup error";
inline constexpr char kCreateWindowFailed[] = "Kalvenor could not create its main window.";
inline constexpr char kRendererErrorCaption[] = "Kalvenor renderer startup error";
inline constexpr char kRendererInitFailed[] =
    "Direct2D/DirectWrite initialization failed.\nKalvenor could not start the native drafting "
    "renderer.";
inline constexpr char kDropNoDrawing[] = "Drop a DWG, DXF, or KVBIN drawing file";
inline constexpr char kCloseCaption[] = "Close Kalvenor";
inline constexpr char kCloseDuringImport[] =
    "A DWG import is still active. Cancel it before closing.";
inline constexpr char kExitCancelledUnsaved[] =
    "Exit cancelled: a drawing was not saved as a native KVBIN.";

struct PanelFrame;

// Built once by the program entry on the UI thread; never copied or moved. Members are
// destroyed in reverse order: the session locks are released first, then the LISP worker is
// stopped, and the runtime goes before the drawing it is bound to.
class AppWindow final : public platform::ui::WindowProcedure {
 public:
  explicit AppWindow(platform::ui::WindowHost& host);
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;

  // Makes and shows the main window with the focus in the command line; false (after telling
  // the user) when the program cannot start.
  bool create();

  std::optional<std::int64_t> handleMessage(const platform::ui::WindowMessage& message) override;
  std::optional<std::int64_t> handleCommandLineMessage(
      const platform::ui::WindowMessage& message) override;

  // Window pixels to layout units (96 per inch).
  DipPoint pixelsToDips(float x, float y) const;
  void onResize(unsigned width, unsigned height);
  void invalidate();
  void focusCommandLine();
  // Prefills the command line, with one blank after a text that does not end in white space.
  void setCommandLineText(std::string_view text);

  // The initial title: product name, " v", version, " - Local Compute".
  static std::string initialTitle();
  // Product name, version and the active tab's name, with " *" while it has unsaved changes.
  void updateWindowTitle();

  // The command line (command_line_submit.cpp, command_reply.cpp, command_edit_keys.cpp).
  void submitCommandLine();
  void applyCommandReply(const CommandReply& reply);
  void cancelToSelectMode();
  void toggleCommandBrowser();
  // View geometry (view_transforms.cpp). Window points are in layout units, y down; pane 0 is
  // pane A, any other index pane B.
  platform::CanvasRect paneRect(int pane) const;
  platform::CanvasRect activePaneRect() const;
  // The band in which the split divider can be grabbed; empty while the split is off.
  platform::CanvasRect splitterRect() const;
  // -1 outside the canvas and on the divider band, else the pane under the point.
  int paneAt(float x, float y) const;
  // Through the active pane's view.
  Vec2 screenToWorld(float x, float y) const;
  DipPoint worldToScreen(Vec2 point) const;
  // The drafting aids' point for the cursor over the active pane; kept as the snap marker and
  // the last cursor point.
  ResolvedPoint resolveCursorPoint(float x, float y);

  // Split panes (split_panes.cpp). activatePaneAt is false for a point in no pane.
  bool activatePaneAt(float x, float y);
  // 0 off, 1 vertical divider (panes side by side), any other value horizontal.
  void setSplitView(std::uint8_t mode);

  // Construction guides pulled out of the rulers (ruler_guides.cpp). A press on a ruler band
  // starts a drag (true) and captures the mouse; the release places a guide on the canvas,
  // cancels it elsewhere, or switches the ruler unit when the pointer hardly moved.
  bool beginRulerGuideDrag(float x, float y);
  void updateRulerGuideDrag(float x, float y);
  void endRulerGuideDrag(float x, float y, bool cancel);

  // Frames the visible drawing in the active pane and shows its bounds (view_fitting.cpp).
  void zoomExtents();
  // Fits the bounds into the active pane at the fill share and shows them; false, with the view
  // unchanged, when they cannot be fitted.
  bool frameBounds(const Aabb2& bounds, double fill);
  // The same fit without showing the bounds.
  bool fitActivePane(const Aabb2& bounds, double fill);
  // The whole visible drawing placed on the configured paper.
  PrintPlacement drawingPlotPlacement() const;

  // The progress display (progress.cpp); each step repaints at once. The fraction is kept
  // within 0..1.
  void beginProgress(std::string text, float fraction);
  void updateProgress(std::string text, float fraction);
  // Shows 100 % once, then the bar goes and the progress text reads "Ready"; the status line
  // keeps the last progress text.
  void endProgress();

  // Undo history (undo_journal.cpp).
  void journalCommand(std::string label);
  void undo();
  void redo();
  void cancelActiveCommand();
  void refreshDerivedState();
  // Drops the kept snap marker, after a drafting value changed under it.
  void clearSnapMarker();
  // Drops the resolved cursor and the drafting aids' cursor state, after the view changed
  // under them.
  void dropCursorResolution();

  // Keyboard handling (keyboard.cpp): the window's shortcut keys, from the window and from the
  // command line; true when the key was taken.
  bool handleKeyDown(std::uint32_t key, std::uint32_t modifiers);

  // Editing a TEXT or MTEXT in place through the command line (inline_text_edit.cpp). A start
  // takes a canvas point in layout units and is true when it took the double-click (an edit
  // began, or an imported text could not be made editable and the reason shows).
  bool startInlineTextEdit(float x, float y);
  void commitInlineTextEdit();
  void cancelInlineTextEdit();
  bool isInlineTextEditActive() const { return inlineTextEditTarget.has_value(); }

  // The NOTICE panel's feed and the update check (notice_feed.cpp). Tests put in their own
  // transports and the version the check compares with before create().
  FeedState feedState;
  void startNoticeFeedAndUpdateCheck();
  void onFeedPollTimer();
  void openNoticePanel();
  // The NOTICE toggle, the open panel's Close and Refresh buttons, a press inside the panel
  // (taken, no effect) and one outside it (closes it). Points in layout units; false when the
  // press is not the panel's.
  bool handleNoticePanelClick(float x, float y);

  // Presses on the window chrome (chrome_click.cpp, ribbon_actions.cpp, panel_pages.cpp,
  // panel_steppers.cpp). Points are in layout units.
  void handleChromeClick(float x, float y);
  // A quick-bar button's or tile's command: a "$" action of the window, else a command name.
  void runRibbonAction(std::string_view command);
  void toggleGridSnapPopover();
  // A stepper row of the grid or text page: true when the press hit one of its two buttons.
  // P and R are the panel's inner left and right.
  bool stepGridSpacingRow(float rowTop, float innerLeft, float innerRight, float x, float y);
  bool stepGridAngleRow(float rowTop, float innerLeft, float innerRight, float x, float y);
  bool stepTextHeightRow(float rowTop, float innerLeft, float innerRight, float x, float y);
  bool stepMTextWidthRow(float rowTop, float innerLeft, float innerRight, float x, float y);
  // Mouse input (mouse_routing.cpp, mouse_buttons.cpp, mouse_wheel.cpp): every mouse message,
  // the cursor shape, and the interactions a press starts and its release ends.
  std::optional<std::int64_t> handleMouseMessage(const platform::ui::WindowMessage& message);
  // Esc during a right-button pan stops the pan where it is, during a guide drag drops the
  // guide; false when neither runs.
  bool cancelDragOnEscape();
  // Pans the active view by a movement in layout units; the drawing follows the pointer.
  void panView(double dx, double dy);

  // Makes a tab's stored view current (document_view.cpp): the pointer interactions end, the
  // view and both split panes take its scale (1 when not above 0) and centre, the split goes
  // off, its flag shows or hides the grid, and the command and the drafting aids start over.
  void activateDocumentView(const TabView& view);

  // Canvas picking and box selection (box_selection.cpp, canvas_pick.cpp, edge_auto_pan.cpp).
  // Points are in layout units. A press starts a box (Shift: Remove, else Ctrl: Add, else
  // Replace) and captures the mouse; the release applies it, or hands it to a command waiting
  // for objects; a drag of less than 4 pixels is a click.
  void beginBoxSelection(float x, float y, std::uint32_t modifiers);
  void updateBoxSelection(float x, float y);
  void finishBoxSelection(float x, float y);
  // The capture was lost: the box goes without being applied.
  void dropBoxSelection();
  // Picks one object (instance, else imported leaf, else entity) into the document's selection
  // in the drag's apply mode.
  void applyClickSelection(float x, float y);
  // A click for the running command (or a parked LISP point request).
  void handleCanvasPick(float x, float y);
  // The pick aperture of the active pane in drawing units.
  double canvasPickTolerance() const;
  void updateEdgeAutoPan(float x, float y);
  void stopEdgeAutoPan();
  void onEdgeAutoPanTimer();

  // CAD import and export (cad_import.cpp, cad_import_finish.cpp, cad_export.cpp). One import
  // runs at a time on a task of its own while the drawing stays editable; its progress and its
  // end come back as kMsgCadImportProgress and kMsgCadImportDone.
  // Starts the background import of a ".dwg" or ".dxf" file into a new tab, or says in the
  // status line why not.
  void importCadFile(const std::filesystem::path& source);
  // The program's arguments after its name: exactly one naming a ".dwg" or ".dxf" file is
  // imported; any other command line is ignored without a message.
  void importStartupArguments(const std::vector<std::string>& arguments);
  // kMsgCadImportDone: the result becomes a new tab, or the reason shows.
  void finishCadImport();
  // kMsgCadImportProgress: the status line follows the import.
  void showCadImportProgress();
  // The progress relay, on the task's thread.
  void relayCadImportProgress(const DwgImportProgress& event);
  // IMPORTDWG: a DWG or DXF chosen in the open dialog is imported.
  void openCadObjectsDialog();
  // EXPORTDWG: the save dialog, then exportDwgTo.
  void exportDwgDialog();
  // EXPORTDWG once the target is chosen: the snaps go off, then the active drawing is written.
  void exportDwgTo(const std::filesystem::path& target);
  // AREACSV: the layer chooser, the preview and the save dialog, then the CSV of the layer's
  // closed regions (area_csv_flow.cpp).
  void runAreaCsv();
  // IMPORTSVG and EXPORTSVG: the file dialogs, the import with progress, its report box and
  // the fitted view, or the export of the visible plottable drawing (svg_artwork_actions.cpp).
  void importSvg();
  void exportSvg();
  // IMPORTPDF and IMPORTAI: the artwork chosen in the open dialog converted and merged into the
  // active drawing, the view fitted to what it added (svg_artwork_actions.cpp).
  void importArtwork(bool ai);
  // IMPORTIMAGE: a picture placed at the cursor, or mapped onto the one selected closed
  // boundary or surface (import_image.cpp).
  void importImage();
  // Records the file an import merged into the active drawing as its source; an untitled tab
  // takes the file's name, never its path, so SAVE still asks where to write the drawing.
  void setActiveTabPath(const std::filesystem::path& path);
  // IMPORT3DM: a 3DM model chosen in the open dialog merged into the active drawing with
  // progress, then the view fitted to it (threedm_actions.cpp).
  void importThreeDm();
  // EXPORT3DM: the active drawing, blocks expanded, written flat as a 3DM model.
  void exportThreeDm();
  // ORTHO5: five labelled wireframe views of a 3DM model chosen in the open dialog.
  void runOrtho5();
  // LAYERIMPORT and its two siblings: the open dialog, then the chosen drawing's layers merged
  // into the active one in mode (layer_import_dialog.cpp). Refused while a CAD import runs.
  void importLayersDialog(LayerMergeMode mode);
  // The finished import card's two buttons (layout units); true when one was pressed.
  bool clickImportReportBanner(DipPoint p);

  static CadImporter realCadImporter();

  // Its importer is realCadImporter() unless a test puts in its own.
  CadImportState cadImport;

  platform::ui::WindowHost& host;
  float buttonScale = 1.0f;
  float uiSpacing = 1.0f;
  float textTracking = 0.15f;
  Document document;
  DocumentSessionManager sessions{document, kRevisionJournalEntryLimit};
  AutosaveTimer autosave;
  // Snaps cursor moves over the canvas in the active drawing. Destroyed after the runtime; a
  // background snap task still running is waited for then.
  DraftingAids draftingAids{&document};
  CommandRuntime runtime{document};
  double viewScale = 1.0;
  std::deque<std::filesystem::path> dropQueue;
  Vec2 viewCentre{0.0, 0.0};
  SplitViewState splitView;
  std::string statusText = "Ready";
  unsigned dpi = 96;
  bool hoverHighlight = false;
  // The pointer is over the active pane: the overlay carries the command preview and the snap
  // marker only then.
  bool cursorMarker = false;
  unsigned clientWidth = kMainWindowWidth;  // pixels
  unsigned clientHeight = kMainWindowHeight;
  Vec2 cursorDrawingPoint{0.0, 0.0};
  // Whether cursorDrawingPoint was resolved under the pointer since the last import dropped it.
  bool cursorDrawingPointKnown = false;
  // The resolved cursor the snap marker is drawn for, and the window point it was resolved
  // at; empty while no marker is shown.
  std::optional<ResolvedPoint> snapMarker;
  std::optional<DipPoint> snapMarkerCursor;
  DrawingBoundsOverlay boundsOverlay;
  ProgressDisplay progress;
  CommandLineState commandLineState;
  std::vector<SavedView> viewStack;  // BLOCKEDIT
  UiTheme theme = UiTheme::Light;
  LispWorkerClient lispWorker;  // not started
  RulerState rulers;
  std::map<std::uint64_t, DrawingSessionLock> tabLocks;  // by tab id
  DrawingSessionLock sessionLock;                        // released with the window object
  // Chrome state the clicks change and the painter shows.
  ChromeState chromeState;
  // Opens the report page; the desktop's default handler unless a test puts in its own.
  std::unique_ptr<platform::UriLauncher> uriLauncher = platform::makeDesktopUriLauncher();
  // Mouse interactions; see handleMouseMessage.
  PointerInput pointerInput;
  Layout layout;
  UiRenderer renderer;

  // Keyboard state (keyboard.cpp).
  KeyboardState keyboardState;
  // The text being edited in place (inline_text_edit.cpp); its string lives in the command
  // line until the commit.
  std::optional<std::uint64_t> inlineTextEditTarget;

  // Painting (window_paint.cpp, interaction_overlay.cpp). The overlay is what the active pane
  // shows over the drawing, in layout units.
  InteractionOverlay buildInteractionOverlay() const;
  PaintState paintState;

  // The window chrome's inputs for one frame (window_chrome_frame.cpp); also copies the ruler
  // settings into the painter.
  ChromeFrame chromeFrame();

 private:
  // What the renderer reads of the window: its client size and DPI.
  class RendererWindow final : public UiRendererWindow {
   public:
    explicit RendererWindow(const AppWindow& window) : window_(window) {}
    std::pair<int, int> clientSize() const override;
    unsigned dpi() const override { return window_.dpi; }
    std::optional<bool> clientAreaAnimation() const override {
      return window_.host.animationsEnabled();
    }

   private:
    const AppWindow& window_;
  };

  void paint(platform::ui::PaintContext* paint);

  // The drawing in the canvas, or in both split panes with the overlay in the active one.
  void paintScene();
  void paintVersionStoreBackdrop();
  void gatherChromeInputs();
  // After a frame was shown: the first-canvas line and the text store's build timer.
  void afterFramePresented();
  void onTextStoreBuildTimer();
  void onImportIdleMemoryTimer();
  // The window's layout (window_layout.cpp): every chrome rectangle from the client size, DPI,
  // interface scales, open ribbon group and rulers, and the command-line entry moved to its
  // field. Callers repaint afterwards.
  void updateLayout();
  // The command-line entry's field in pixels, moved right past the SUCH marker while the
  // drawing shows a SUCH result; never smaller than 10 by 10.
  PixelRect commandLinePlacement() const;
  // The version-store panel's share of the layout: the drawing-set area in place of the canvas
  // while it is open, and what its compare view and binder show.
  void layoutVersionStorePanel();
  void onDestroy();
  void onClose();
  void onDpiChanged(unsigned newDpi);
  void onCaretBlink();
  void onDropFiles(const std::string* uriList);
  std::optional<std::int64_t> onKeyDown(const platform::ui::WindowMessage& message);
  std::optional<std::int64_t> onKeyUp(const platform::ui::WindowMessage& message);
  std::optional<std::int64_t> onChar(const platform::ui::WindowMessage& message);
  std::optional<std::int64_t> onTimer(std::uint32_t id);
  std::optional<std::int64_t> onCommandLineKeyDown(const platform::ui::WindowMessage& message);
  std::optional<std::int64_t> onCommandLineChar(const platform::ui::WindowMessage& message);
  // The ruler click: the other display unit, in the window and the renderer.
  void switchRulerUnit();
  // A key left to the entry: the caret shows at once.
  std::optional<std::int64_t> passToCommandLine();
  void replaceCommandLine(const std::string& text);
  void endHistoryWalk();
  void applyListOverlay(const CommandReply& reply);
  // The chrome's parts (chrome_click.cpp, ribbon_actions.cpp, panel_pages.cpp).
  void runRibbonCommand(std::string_view command);
  bool clickVersionStore(float x, float y);
  bool clickViewsPopover(float x, float y);
  bool clickGridSnapPopover(float x, float y);
  bool clickSplitButtons(float x, float y);
  bool clickStatusSlot(float x, float y);
  bool clickRailButton(float x, float y);
  void clickSidePanel(float x, float y);
  void clickPropertiesPage(const PanelFrame& panel, float x, float y);
  void clickBlockPage(const PanelFrame& panel, float x, float y);
  void clickLayersPage(const PanelFrame& panel, float x, float y);
  bool clickLayerColorPicker(const PanelFrame& panel, float x, float y);
  void clickGridPage(const PanelFrame& panel, float x, float y);
  void clickTextPage(const PanelFrame& panel, float x, float y);
  void clickDisplayPage(const PanelFrame& panel, float x, float y);
  // The properties page's Object and LISP tabs and the LISP library view (lisp_panel_input.cpp).
  void clickLispLibraryView(float x, float y);
  void clickLispConflictCard(const LispLibraryPanelLayout& page, float x, float y);
  void pressLispLoadButton(const LispLibraryEntry& entry);
  // While a shortcut is captured for the selected script, every key goes to it; false otherwise.
  bool captureLispShortcutKey(std::uint32_t key, bool ctrl, bool alt, bool shift);
  void setOpenRibbonGroup(int group);
  // Mouse input (mouse_routing.cpp, mouse_buttons.cpp, mouse_wheel.cpp).
  void onSetCursor();
  void onMouseMove(platform::ui::PixelPoint pixel);
  void updateRibbonHover(DipPoint p);
  void hoverCanvas(DipPoint p);
  void onHoverSnapSettle();
  void onCaptureChanged();
  void onActivateApp(bool active);
  bool passesPaneCheck(DipPoint p);
  void onLeftButtonDown(platform::ui::PixelPoint pixel, std::uint32_t modifiers);
  // A press in the canvas that nothing before claimed: a box selection while no command runs or
  // the command takes objects, else a pick for the command (box_selection.cpp).
  void pressCanvas(DipPoint p, std::uint32_t modifiers);
  void pressCommandButton(const std::string& command);
  bool pressCommandFlap(DipPoint p);
  // A double-click on a block instance or reference placement edits it in place.
  bool editBlockAt(DipPoint p);
  std::optional<std::int64_t> onLeftButtonUp(platform::ui::PixelPoint pixel);
  std::optional<std::int64_t> onLeftButtonDoubleClick(platform::ui::PixelPoint pixel);
  void onRightButtonDown(platform::ui::PixelPoint pixel);
  void onRightButtonUp(platform::ui::PixelPoint pixel);
  void onMiddleButtonDown(platform::ui::PixelPoint pixel);
  void endMiddleButtonPan();
  void onMiddleButtonDoubleClick(platform::ui::PixelPoint pixel, std::uint32_t modifiers);
  void onMouseWheel(platform::ui::PixelPoint pixel, std::int32_t delta);
  bool scrollRibbonFlyout(DipPoint p, std::int32_t delta);
  // The wheel over a value of the grid-snap popover or a stepper row of the right panel.
  bool stepPopoverValue(DipPoint p, bool up);
  bool stepPanelValue(DipPoint p, bool up);
  void zoomAboutCursor(DipPoint p, std::int32_t delta);
  // Drops the hover: flag, snap marker and the drafting aids' last resolution.
  void dropHover();
  // The pointer went off the active pane: the cursor marker and the hover go, repainted when
  // either was shown.
  void leaveCanvas();
  void cancelRulerGuideDrag();
  void applyViewChange();
  // One step back or forward through the active tab's journal.
  void stepJournal(bool forward);

  // Keyboard handling (keyboard.cpp).
  void runKeyCommand(std::string_view line);
  void closeRibbonGroup();
  bool runCustomShortcut(const std::string& keyName);
  bool handlePlainKey(std::uint32_t key);
  // F2: a rename of the layer row under the pointer (layer_rename.cpp).
  bool layerRenameStartsAtPointer();
  bool handleAltKey(std::uint32_t key, bool shift);
  bool handleCtrlKey(std::uint32_t key, bool shift);
  void toggleRulers();
  // Inline text editing (inline_text_edit.cpp). The command line's keys while a text is edited
  // in place: true when the key was decided here, with the message's result; false when it goes
  // on to the command line's other keys.
  bool handleInlineTextEditKey(std::uint32_t key, bool ctrl, std::optional<std::int64_t>& result);
  // Forgets the edited text and clears the command line, leaving the entity as it was.
  void dropInlineTextEdit();
  // command_edit_keys.cpp: the drawing point under the pointer, when it is over the canvas,
  // becomes the runtime's cursor point (Space on an empty line confirms LINE there).
  void resolveCursorAtPointer();

 public:
  // Renaming a layer in place from the layer page, the command line serving as the text field
  // (layer_rename.cpp). A start takes the pointer in layout units and is true when the point
  // lay on a layer row's name and took the key. Invalid names and name clashes keep the rename
  // open for correction; a cancel does nothing while no rename is open.
  bool beginLayerRename(float x, float y);
  void commitLayerRename();
  void cancelLayerRename();
  bool isLayerRenameActive() const { return chromeState.renamingLayerId != 0; }
  // Replaces the selection by every object on the layer and reports how many.
  void selectLayerObjects(std::uint32_t layerId);

  // ---- Linetype libraries and SHX fonts (linetype_library.cpp, shx_resource_commands.cpp) -
 public:
  // LINETYPE and LINLOAD: a LIN file chosen in the open dialog, which starts where the best
  // candidate lies, loads into the linetype registry; the status line reports the load.
  void loadLinetypeLibrary();
  // SHXSCAN [folder] and SHXIMPORT, run and finished; false when the line is neither.
  bool runShxResourceCommand(const std::string& workingLine);
  // The last SHXSCAN's validated files, kept until the next scan; SHXIMPORT copies them.
  shx::FontScanResult pendingShxScan;

 private:
  void scanShxFonts(const std::string& workingLine);
  void importPendingShxFonts();

  // ---- LISP host and APPLOAD (lisp_library_index.cpp, lisp_host.cpp, lisp_host_calls.cpp,
  // appload_command.cpp) ----------------------------------------------------------------------
 public:
  // Rebuilds the library from the library folder and the APPLOAD-approved folder, with the
  // state file, the built-in scripts' one-time activation, patterns, linetypes and conflicts.
  void indexLispLibrary();
  void openLispLibraryFolder();
  // The LISP panel's switch of one script: refuses protected and unread scripts, saves the
  // state, reloads the worker and rebuilds the conflicts.
  enum class LispSwitchOutcome { kRefused, kStateSaved, kStateNotSaved };
  LispSwitchOutcome switchLispScript(std::uint64_t id, bool on);
  // One of the conflict prompt's choices for the pending conflict.
  void decideLispConflict(LispConflictChoice choice);

  bool ensureLispWorker();
  LispWorkerContext buildLispContext() const;
  bool loadLispFile(const LispLibraryEntry& entry);
  void loadLispLibraryIntoWorker();
  // The key path: runs the first C: command of the script.
  void runLispCommand(const LispLibraryEntry& entry);
  // A key whose name an active script holds as its shortcut runs that script; false otherwise.
  bool runLispShortcut(const std::string& keyName);
  // A one-word line that names a LISP command: a conflict to decide or a script to run. False
  // when the line goes on to the command runtime.
  bool isLispCommandCandidate(const std::string& line) const;
  bool dispatchTypedLispCommand(const std::string& workingLine);
  void continueLispHostCall(LispEvalResult result);
  // A canvas pick while a LISP host call is parked; true when the pick answered it.
  bool answerLispCanvasPick(Vec2 pickPoint);
  // Esc while a LISP host call is parked; true when a session was cancelled.
  bool cancelLispHostContinuation();

  // APPLOAD [SCAN [folder] | SYSTEM | IMPORT]; false when the line is not APPLOAD.
  bool runApploadCommand(const std::string& workingLine);
  // Timer 19540: the first start of this user posts APPLOAD once.
  void onFirstRunApploadTimer();
  // The side panel's LISP library record for this frame, with the conflict prompt's text.
  const LispLibraryView& updateLispLibraryView();

  LispHostState lispHost;

 private:
  const LispHostFolders& lispFolders();
  void clearLispHostContinuation();
  std::filesystem::path lispWorkerPath();
  std::filesystem::path lispSettingsFile(const char* name);
  // The configured state file, else the one in the settings folder; empty without either.
  std::filesystem::path lispStatePath();
  void previewAppload(const std::vector<std::filesystem::path>& folders);
  ApploadImportReport importPendingAppload();

  // ---- Document tabs (document_tabs.cpp) -------------------------------------------------
 public:
  // Every tab change first commits a text edited in place, so its text never lands in the
  // drawing that becomes active.
  void newDrawingTab();
  bool switchTab(std::uint64_t id);
  // Asks first when the tab has unsaved changes; the last tab is replaced by a new one first.
  bool closeTab(std::uint64_t id);
  // Ctrl+Tab: toggles between the two most recently used tabs.
  void switchToPreviousTab();
  // The view scale, centre and grid switch as a tab keeps them.
  TabView currentTabView() const;
  // The path of the active tab; empty without one or for a drawing never saved.
  std::filesystem::path activeTabPath() const;
  const XrefEditTab* activeTabState() const;
  void reopenVersionProject();
  void leaveCompareView();

  TabState tabState;
  // Held for the file of the CAD import that is running.
  DrawingSessionLock importLock;

  // ---- Version-store commands and MVIEW compare (version_store_commands.cpp,
  // version_store_compare.cpp, version_store_binder.cpp) ------------------------------------
  // The twelve version-store words, offered every typed line before the window's own table;
  // true when the line was one of them, whatever came of it.
  bool runKalvGitCommand(std::string_view line);
  // A line that begins with a version-store word taking arguments (a commit message, a title):
  // Space types a blank into it instead of submitting it.
  static bool isKalvGitArgumentLine(std::string_view line);
  // An open project and an active drawing inside it; otherwise the status line says why.
  bool requireActiveProjectDrawing();
  // Opens root (lexically normal) with a freshly loaded binder draft, replacing both together.
  void replaceVersionProject(const std::filesystem::path& root);
  void startMviewCompare(std::vector<std::string> tokens);
  void pollMviewCompare();
  // Cancels a running load and stops the poll; a compare already shown stays.
  void cancelMviewLoad();
  // Cancels the load and drops the compare shown.
  void endMviewCompare();
  // Esc while a compare loads: cancels it; true when it did.
  bool cancelMviewOnEscape();
  // At exit: cancels the load and waits for its worker; false when it is still running.
  bool finishMviewWorker();
  // Releases every drawing lock and session the window holds, for an exit that cannot wait.
  void releaseDrawingLocks();
  // A binder action code of the Drawing Binder page; repaints.
  void handleBinderPanelKey(unsigned action);

  VersionProjectState versionProject;

 private:
  void runKalvGitGuide();
  void toggleVersionWorkspace();
  void runGitInit();
  void runGitCommit(std::string_view message);
  void runGitExport(const std::vector<std::string>& tokens);
  void syncCompareView();
  void keepBinderSelectionVisible();
  void addBinderDrawings();
  void exportBinderSet(bool withPdf);
  void paintComparePanes();

 public:
  // ---- Tab strip (tab_strip.cpp) -----------------------------------------------------------
  TabStripLayout documentTabLayout() const;
  std::vector<DocumentTabItem> documentTabItems() const;
  std::vector<DocumentTabItem> overflowTabItems() const;
  // A left click in the strip or its open overflow list; true when taken.
  bool handleTabStripClick(float x, float y);
  // The pointer's hover over the strip and the overflow list (every move, layout units).
  void hoverTabStrip(DipPoint p);
  // The wheel over the open overflow list; true when taken.
  bool scrollTabOverflow(DipPoint p, std::int32_t delta);
  // What the painter shows of the strip this frame.
  DocumentTabStrip documentTabStrip() const;

  // ---- Reference-source column (source_column.cpp) -----------------------------------------
  // The host drawing (id 0) and the drawings it links, as rows of the rail; the row standing
  // for those left out has id kRailOverflowRowId.
  std::vector<DocumentTabItem> tabStripItems() const;
  // The drawing of the selected reference source; empty while the host is shown or once the
  // source is gone.
  std::shared_ptr<Document> selectedXrefSourceDocument() const;

  // ---- Open, save, share and drop (open_save.cpp, share_drawing.cpp) -------------------------
  // True when the caller may go on: lock now holds the drawing at path. A drawing open in a tab
  // selects that tab instead; one being imported or held by another instance is refused.
  bool selectIfAlreadyOpen(const std::filesystem::path& path, DrawingSessionLock& lock);
  void openInNewTab(const std::filesystem::path& path);
  void openWithDialog();
  // WM_APP+0x524: the dropped files, one after the other.
  void openDroppedFiles();
  // True when the active drawing is saved afterwards.
  bool save();
  void saveAs();
  // Close's "Save all": every dirty tab in tab-list order; false at the first that stays
  // unsaved.
  bool saveAllTabs();
  void share();
  void showFileLocation();
  // Where the share dialog puts the drawing's path, and the file manager that shows the file;
  // the desktop's unless a test puts in its own.
  std::unique_ptr<platform::ui::TextClipboard> clipboard = platform::ui::makeGtkTextClipboard();
  std::unique_ptr<platform::FileManager> fileManager = platform::makeSessionFileManager();

 private:
  void commitEditBeforeTabChange();
  // Opens an empty "Untitled" drawing as the active tab; 0 with the reason on failure.
  std::uint64_t openUntitledTab(std::string* reason);
  void afterTabActivated(const TabView& view);
  void closeVersionProject();
  void copyDrawingFile(const std::filesystem::path& source);
  // The file selected in its folder by the file manager, else its folder opened.
  bool showInFolder(const std::filesystem::path& file);

  RendererWindow rendererWindow_{*this};
  // Posts from the import's task stop once the window is gone.
  std::atomic<bool> windowAlive_{false};
  DwgAsyncResult runCadImportTask(int kind, std::filesystem::path source,
                                  std::filesystem::path reportPath, DwgImportOptions options);
  // truncation: the report's warning that the file was cut short, empty when it was not.
  void publishCadImport(DwgAsyncResult& result, DrawingSessionLock& lock,
                        const std::string& truncation);
  void rejectCadImport(const DwgAsyncResult& result, const std::string& truncation);

  // ---- Review captures (review_capture.cpp) ------------------------------------------------
 public:
  // The active drawing's review archive: "<stem>.reviews" beside its file, or for an unsaved
  // drawing "ReviewSnapshots/Untitled-<process id>-<tab id>" in the settings folder (empty
  // without one). Creates nothing.
  std::filesystem::path reviewArchiveFolder() const;
  // After REVCLOUD: a 1280 x 800 snapshot of the cloud and its manifest row; the status line
  // reports either, and the cloud stays whatever happens.
  void captureRevcloudReview(std::uint64_t entityId);
  // REVIEWARCHIVE: audits the archive, rewrites its gallery and opens it in the browser.
  void openReviewArchive();
  // After the first native save: the captures of the old folder join the new one. Sets the
  // status line only when something went wrong.
  void migrateReviewArchive(const std::filesystem::path& from, const std::filesystem::path& to);

 private:
  // The folder a capture or REVIEWARCHIVE may write; empty when the settings folder is unsafe.
  std::filesystem::path writableReviewArchiveFolder() const;

  // ---- Window commands (window_commands.cpp, interface_metric_commands.cpp, key_commands.cpp,
  // plot_setting_commands.cpp, about_commands.cpp) -------------------------------------------
 public:
  // The typed commands only the window runs; true when the line was one of them, also when it
  // was refused with a usage or error text. Every handled line repaints the window.
  bool runGuiCommand(std::string_view line);

  // ---- Preferences and themes (ui_settings_window.cpp, theme_window.cpp) --------------------
  // Reads "ui_settings.ini" (uiSettingsFile when set) into the window; a missing or unreadable
  // file keeps every value.
  void loadUiSettings();
  // Rewrites the whole file from the window's values; a failed write keeps the old file.
  void saveUiSettings();
  // Switches the theme with the fade: the timer runs until the palette settles, the command
  // line and the title bar follow at once, and with save the file is rewritten.
  void applyTheme(UiTheme newTheme, bool save);
  void onThemeAnimationTimer();
  // The Settings window (settings_apply.cpp): opened over the window with the current values,
  // each Apply and OK handing its validated state to applySettings.
  void showSettingsDialog();
  void applySettings(const SettingsState& state);
  SettingsState currentSettingsState() const;
  void applyTitleBarColours();
  // The command line's colours from the live palette: the accent pair while the runtime takes
  // typed text or the drawing shows a SUCH result, else text on the input background; its
  // letter spacing follows the text tracking at the window's DPI.
  void applyCommandLineColours();

  PreferenceState preferenceState;
  SolarTabState solarTabState;

  // ---- Window edit commands and the gumball (window_edit_commands.cpp, gumball_move.cpp) ----
  // DELETE, COPY, PASTE and Select All on the active drawing; each writes the status line and
  // repaints, and journals what changed the drawing.
  void deleteSelection();
  void copySelection();
  // The last AREA as a text label at the cursor, else the copied objects duplicated in place.
  void pasteClipboard();
  void selectAll();
  std::optional<Aabb2> selectionBounds();
  // Every selected entity editable (or, without entities, an instance selected) and every
  // selected instance present and unlocked.
  bool canMoveSelection() const;
  // The gumball at the selection's centre, in layout units: a press on its centre or a handle
  // is taken (true), whether or not the selection may move; the drag moves the selection live
  // in whole steps along U, V or both, and its end commits or restores it.
  bool beginGumballDrag(float x, float y);
  void updateGumballDrag(float x, float y);
  void endGumballDrag(bool cancel);
  // Esc: a placement waiting for its XATTACH line is dropped, then a gumball drag is cancelled,
  // or without one the window returns to select mode.
  void cancelGumballOrSelectMode();
  // The gumball's handles on screen; empty while it is not shown.
  std::optional<GumballFrame> gumballFrame() const;
  EditState editState;

  // ---- Background reference work (xref_background_work.cpp) --------------------------------
  // Queues an attach for the active tab and starts it when nothing runs.
  void queueXrefAttach(const std::filesystem::path& source, const XrefPlacementInput& placement);
  // Queues one restore for the active drawing when it has reference definitions and no live
  // registry, and none is queued, running or waiting for it.
  void scheduleXrefDependencyRestore();
  // Starts the active tab's next job when no task runs.
  void launchBackgroundXrefWork();
  // Takes a finished task's result and applies the results of the active tab: only while its
  // path is unchanged and, for a restore, its block tree too.
  void finishBackgroundXrefWork();
  // Drops jobs of closed tabs and of the active tab when its path moved on.
  void dropStaleXrefWork();
  XrefWorkState xrefWork;

  // ---- Reference source tabs, XREFEDIT and XATTACH (xref_source_tabs.cpp, xattach_dialog.cpp)
  // XATTACH: the source chosen in the open dialog waits for its placement on the command line.
  void showXattachDialog();
  // The command line while a source waits: the placement is parsed and the attach queued, or the
  // parser's reason shows and the source keeps waiting.
  void submitXattachPlacement(std::string_view line);
  // XREFEDIT: the reference source behind the instance opens in a tab of its own (or its tab is
  // selected); false, with the reason shown, when nothing opened.
  bool openXrefSourceForEdit(std::uint64_t instanceId);
  // SAVE on a reference source tab: the source file is written and every host of the graph sees
  // the new drawing.
  bool publishXrefSource(std::string* error);
  // A press on the reference-source column (layout units); true when it hit a row.
  bool clickXrefSourceTab(float x, float y);
  // CTBIMPORT (host request 12): a plot-style file chosen in the open dialog loaded into the
  // drawing's table, a refused CTB converted by our script first (ctb_import.cpp).
  void importCtbPlotStyle();
  // CTBCREATE (true) and CTBEDIT: the plot-style editor on a new table or a copy of the
  // drawing's, then the save dialog (ctb_authoring_commands.cpp).
  void runCtbAuthoringCommand(bool create);

  // ---- The PLOT flow (plot_flow.cpp) --------------------------------------------------------
  // false: the drawing as a PDF on A4 landscape, fitted; true: the print wizard's first step
  // without a usable print window, else its second step and the print job or PDF it chooses.
  // The outcome is the status text.
  void runPlot(bool plot);
  // Shift+P (+1) and Ctrl+Shift+P (-1) while the print window is placed: the next paper of the
  // cycle A3, A2, A1, A0, A4.
  void cyclePrintSetup(int direction);
  // Ctrl+P, and Esc and Shift+P while the print window is placed; false for other keys.
  bool handlePrintPlacementKey(std::uint32_t key, std::uint32_t modifiers);
  // A press while the print window is placed takes a corner; false when no placement runs.
  bool pickPrintCorner(DipPoint p);
  void followPrintPreview(DipPoint p);
  void addPrintPreviewFrame(InteractionOverlay& overlay) const;
  PrintState printState;

 private:
  void exportPlotPdf(bool plot, double effectiveDenominator);
  // The print window is gone and no corner is awaited.
  void dropPrintWindow();

 public:
 private:
  UiSettings currentUiSettings() const;
  void applyUiSettings(const UiSettings& settings);
  std::filesystem::path keymapPath();
  // Loads the keymap once, before the first shortcut or KEY command needs it.
  void ensureKeyBindingsLoaded();
  // The rows of the command table; tokens[0] is the command word upper-cased.
  using GuiTokens = std::vector<std::string>;
  void runThemeCommand(const GuiTokens& tokens);
  void runAboutCommand();
  void runLegalCommand(const GuiTokens& tokens);
  void runKeyCommandRow(const GuiTokens& tokens);
  void runRealtimeCommand(const GuiTokens& tokens);
  void runSplitViewCommand(const GuiTokens& tokens);
  void runSnapCommand(const GuiTokens& tokens);
  void runSnapStatsCommand(const GuiTokens& tokens);
  void runGumballCommand(const GuiTokens& tokens);
  void runGumballStepCommand(const GuiTokens& tokens);
  void runInterfaceMetricCommand(const GuiTokens& tokens);
  void runInterfaceStatusCommand();
  void runInterfaceResetCommand();
  void runAlleyCommand();
  void runRulerCommand(const GuiTokens& tokens);
  void runGuideClearCommand();
  void runGridCommand(const GuiTokens& tokens);
  void runGridSpacingCommand(const GuiTokens& tokens);
  void runPlotPresetCommand(const GuiTokens& tokens);
  void runPlotMarginCommand(const GuiTokens& tokens);
  void runPlotScaleCommand(const GuiTokens& tokens);
  void runPlotAutoReduceCommand(const GuiTokens& tokens);
  void runPlotBoundaryCommand(const GuiTokens& tokens);
  void runPlotStatusCommand();
  // A solar command typed in the window or composed by the Solar card: run by the runtime, its
  // message shown, the card's sun sampled again (solar_panel_input.cpp).
  CommandReply runSolarCommandLine(std::string_view line);
  // A line the Solar card composed, journaled when it changed the drawing; true when the
  // runtime took it.
  bool runSolarPanelCommand(const std::string& line);
  // The Solar card's presses and drags; the press is taken when true.
  bool handleSolarPanelClick(float x, float y);
  void clickSolarCalendar(double x, double y, double panelX, double panelY);
  void dragSolarPanel(float x, float y);
  void endSolarPanelDrag();
  SolarPanelPlacement solarPanelPlacement() const;
  // The realtime sun at the site now, which tints the chrome at twilight; refreshed by REALTIME,
  // solar commands while it is on, and a one-minute timer.
  void updateSunHorizonFade();

 public:
  // The running import's result. Declared last, so it is destroyed first: its destruction waits
  // for a task still running, which uses the members above.
  std::future<DwgAsyncResult> pendingCadImport;
  // The running reference task; destroyed first, so the window waits for it.
  std::future<BackgroundXrefWork> xrefWorkFuture;
  // The GPU scene of an imported DWG (dwg_gpu_scene_build.cpp). Declared after the import, so
  // closing waits for the build (bounded by the build policy's leaf limit) before the import's
  // result goes.
  // Its builder is buildDwgGpuScene unless a test puts in its own.
  DwgGpuSceneState dwgGpuBuilds;
  static std::shared_ptr<compute::DwgGpuSceneCache> buildDwgGpuScene(const DwgSemanticStore& store);
  // After the first frame of an imported DWG: asks for the build and starts the poll timer,
  // while the GPU composite is on.
  void requestDwgGpuScene();
  // Timer kTimerDwgGpuScene: installs a finished build that still belongs to the active drawing,
  // then starts a build asked for, or stops the timer.
  void pollDwgGpuScene();
};

}  // namespace kv::ui
