// The main window's painter core: the drawing target and its brushes, bitmaps and preview
// caches, the interface fonts, and the small drawing operations every painter uses (surfaces,
// icons, interface text, images, raster previews, CAD text and the twilight wash), on a Cairo
// canvas: an image of the client size now, the window's own surface later.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "commands/selection/selection_probe.h"
#include "core/diagnostics/diagnostic_switch.h"
#include "core/geometry/aabb2.h"
#include "core/geometry/vec2.h"
#include "document/document_settings.h"
#include "platform/gfx/canvas.h"
#include "platform/text/ui_text.h"
#include "render/chrome/button_animator.h"
#include "render/core/core_scene_renderer.h"
#include "render/core/hatch_segment_cache.h"
#include "render/core/instance_visibility_cache.h"
#include "render/core/render_backend.h"
#include "render/screen/scene_frame_record.h"
#include "render/screen/scene_view_mapping.h"
#include "render/view/draw_trace.h"
#include "render/view/sun_path_cache.h"
#include "text/fonts/font_runtime.h"
#include "text/fonts/glyph_run_geometry_cache.h"
#include "text/fonts/text_format_cache.h"
#include "text/fonts/text_render_stats.h"

namespace kv {
class Document;
struct CadRasterPreview;
namespace platform {
class WorkerPool;
}
struct SunSample;
struct SolarSettings;
namespace compute {
class DwgGpuSceneCache;
}
namespace ui_common::live_notice {
class Controller;
}
}  // namespace kv

namespace kv::ui {

struct Layout;
struct InteractionOverlay;
struct ChromeFrame;
struct DocumentTabItem;
struct DocumentTabStrip;
struct ImportProgressView;
struct LispLibraryView;
struct RibbonItem;
struct VersionStorePanelView;
class SplitViewState;

// What the painter reads of its window.
class UiRendererWindow {
 public:
  virtual ~UiRendererWindow() = default;
  // In pixels; either side may be 0 while the window is minimised.
  virtual std::pair<int, int> clientSize() const = 0;
  // 0 when the window cannot tell.
  virtual unsigned dpi() const = 0;
  // The desktop's client-area animation setting; nothing when it cannot be read.
  virtual std::optional<bool> clientAreaAnimation() const = 0;
};

struct CadTextOptions {
  double widthFactor = 1.0;
  double obliqueAngle = 0.0;  // radians
  double lineSpacing = 0.0;   // an MTEXT's baselines apart in text heights; 0: the font's own
  // Where an MTEXT's lines stand across its block.
  platform::LineAlignment alignment = platform::LineAlignment::Left;
  std::uint8_t allowSmall = 0;         // 0.5 px instead of 1.5 px as the smallest height drawn
  std::uint8_t alwaysDraw = 0;         // no smallest height
  std::uint8_t budgeted = 0;           // a layout not cached yet may wait for a later frame
  std::uint8_t collectStatistics = 0;  // count into textStats
};

// The wrap width of CAD text in text heights: an MTEXT box's width over the height, 0 (no
// wrapping) when the height is not positive.
float cadTextWrapWidth(double boxWidth, double height);

inline constexpr char kFontInitFailedLine[] =
    "[Kalvenor NativeText] bundled CAD font initialization FAILED; no system-font substitution\n";
// At most this many colours are cached; the next one empties the cache first.
inline constexpr std::size_t kMaxCachedBrushes = 512;
// At most this many raster previews keep a bitmap; the next one empties the cache first.
inline constexpr std::size_t kMaxCachedPreviews = 32;
// Raster previews with a longer side are never drawn.
inline constexpr std::uint32_t kMaxPreviewSide = 2048;

class UiRenderer {
 public:
  UiRenderer();
  ~UiRenderer();
  UiRenderer(const UiRenderer&) = delete;
  UiRenderer& operator=(const UiRenderer&) = delete;

  // Loads the program's fonts from programFolder (a failure is reported and counted, and the
  // interface falls back to the system's fonts), makes the four interface text formats and the
  // first target. False when no text format or no target can be made.
  bool initialize(const UiRendererWindow* window, const std::filesystem::path& programFolder);
  // True when a target exists or could be made.
  bool ensureDeviceResources();
  // Makes a target of the window's client size (each side at least 1) at its DPI; also after a
  // resize.
  bool bindTarget();
  // Drops the target with its brushes, image and preview bitmaps and the logo; an open draw is
  // ended first. Fonts and text layouts stay.
  void discardDeviceResources();
  // Starts a frame with the identity transform (DIP), making a target first when needed.
  bool beginDraw();
  // Ends the frame. A target left in error counts as a lost device: it is discarded and false
  // returned; the next beginDraw makes a new one.
  bool endDraw();

  // The current target; null between discard and the next ensureDeviceResources.
  platform::ImageCanvas* target() const { return target_.get(); }
  // The painter's worker threads, one fewer than the processors this process may use, started
  // on first use; null when there is only one processor or no thread could start. Scene frames
  // hand them large amounts of work and wait for it: the picture is the same without them.
  platform::WorkerPool* workers();
  bool drawOpen() const { return drawOpen_; }
  float dpiX() const { return dpiX_; }
  float dpiY() const { return dpiY_; }

  // The cached brush of a colour; null without a target.
  std::shared_ptr<const platform::SolidBrush> solidBrush(platform::CanvasColor color);
  std::uint64_t brushHits() const { return brushHits_; }
  std::uint64_t brushMisses() const { return brushMisses_; }
  std::size_t cachedBrushCount() const { return brushes_.size(); }

  void fillRect(const platform::CanvasRect& rect, const platform::SolidBrush& brush);
  void fillRoundedRect(const platform::CanvasRoundedRect& rect, const platform::SolidBrush& brush);
  void strokeRoundedRect(const platform::CanvasRoundedRect& rect, const platform::SolidBrush& brush,
                         float width);
  void fillEllipse(const platform::CanvasEllipse& ellipse, const platform::SolidBrush& brush);
  void strokeEllipse(const platform::CanvasEllipse& ellipse, const platform::SolidBrush& brush,
                     float width);
  void drawLine(platform::CanvasPoint from, platform::CanvasPoint to,
                const platform::SolidBrush& brush, float width);
  void fillPath(const platform::VectorPath& path, platform::CanvasColor color);
  void strokePath(const platform::VectorPath& path, platform::CanvasColor color, float width);
  void drawBitmap(const platform::CanvasBitmap& bitmap, const platform::CanvasRect& destination,
                  double opacity);
  void pushClip(const platform::CanvasRect& rect);
  void popClip();
  // The target's transform; the identity without a target.
  platform::CanvasTransform transform() const;
  void setTransform(const platform::CanvasTransform& transform);

  // Interface text with the format's alignment set to `alignment` (and left so for later
  // users); letters spaced by uiLetterSpacing.
  void drawText(std::string_view text, const platform::CanvasRect& rect,
                platform::UiTextFormat* format, platform::CanvasColor color,
                platform::TextAlignment alignment);
  // A panel (or card) surface with its theme fill and border; `active` takes the accent look.
  void drawSurface(const platform::CanvasRect& rect, float radius, bool active, bool card);
  void drawCardSurface(const platform::CanvasRect& rect, float radius);
  // Icon `id` (kNoIcon draws nothing) in a square of 0.8 of the rectangle's shorter side,
  // centred and moved by (dx, dy), stroked with round ends.
  void drawIcon(std::uint32_t id, const platform::CanvasRect& rect, platform::CanvasColor color,
                float strokeWidth, float dx, float dy);

  // The decoded image file, cached by path; null without a target or when it cannot be read
  // (nothing is cached then, so the next frame tries again).
  std::shared_ptr<const platform::CanvasBitmap> imageBitmap(const std::filesystem::path& path);
  std::optional<std::pair<std::uint32_t, std::uint32_t>> probeImageSize(
      const std::filesystem::path& path) const;
  // The preview scaled to fit the rectangle, centred and clipped to it.
  void drawRasterPreview(const platform::CanvasRect& rect,
                         const std::shared_ptr<const CadRasterPreview>& preview);
  std::size_t cachedPreviewCount() const { return previews_.size(); }
  std::size_t cachedImageCount() const { return images_.size(); }
  // The sun-position feature's dusk tint over the rectangle.
  void drawTwilightWash(const platform::CanvasRect& rect);

  // CAD text in the program's fonts on any canvas: height in pixels, rotation in degrees, wrap
  // width in text heights. True when the text was drawn.
  bool drawCadText(platform::Canvas* target, std::string_view text, platform::CanvasPoint point,
                   float height, float rotation, float wrapWidth, bool isMText,
                   platform::CanvasColor color, const CadTextOptions* options);
  bool drawCadTextOnScreen(std::string_view text, platform::CanvasPoint point, float height,
                           float rotation, float wrapWidth, bool isMText,
                           platform::CanvasColor color, const CadTextOptions* options);

  std::unique_ptr<platform::UiTextFormat> bodyFormat;       // 13 DIP
  std::unique_ptr<platform::UiTextFormat> smallFormat;      // 10.5 DIP
  std::unique_ptr<platform::UiTextFormat> smallBoldFormat;  // 10.5 DIP bold
  std::unique_ptr<platform::UiTextFormat> titleFormat;      // 17 DIP bold
  std::string uiFamilyName;
  float uiLetterSpacing = 0.15f;
  std::uint8_t twilightEnabled = 0;
  double twilightIntensity = 0.0;
  std::uint8_t reduceMotion = 0;
  // The rulers' display unit (0 millimetres .. 4 feet), the window's copy of its ruler setting.
  std::uint8_t rulerUnit = 0;
  // Set by the scene frame when it composited the DWG scene; cleared with the device.
  std::uint8_t gpuCompositorUsed = 0;
  // The chrome painter's logo, released with the device.
  std::shared_ptr<const platform::CanvasBitmap> logoBitmap;

  // Set by tests: every primitive drawn through the operations above is recorded here.
  DrawTrace* drawTrace = nullptr;
  // Records the start of a painter's step in the trace, when one is set.
  void traceStep(std::string_view name);

  // The window chrome (render/chrome/panels): everything of the main window around the
  // canvas, painted from the frame's inputs after the scene views. The layout's hit regions
  // are emptied and refilled with the autocomplete rows.
  void drawWindowChrome(const ChromeFrame& frame);
  // The logo tile: the program's logo picture, or a drawn glyph while it cannot be read.
  void drawAppLogoButton(const platform::CanvasRect& rect);
  // Reads the logo picture when none is loaded; a failure is tried again on the next call.
  void loadAppLogo();
  void drawPrimaryText(std::string_view text, const platform::CanvasRect& rect,
                       platform::UiTextFormat* format, platform::TextAlignment alignment);
  // The ribbon rail's group buttons and, when a group is open, its flyout.
  void drawRibbon(const Layout& layout, std::string_view runningCommand,
                  std::string_view hoveredCommand, std::string_view pressedCommand);
  void drawRibbonPanelItem(const RibbonItem& item, bool active, bool hovered, bool pressed);
  void drawQuickAccessButton(const RibbonItem& item, bool hovered, bool pressed);
  void drawRibbonButton(const RibbonItem& item, bool active, bool hovered, bool pressed,
                        bool compact);
  // The command line card with its search field, status label, message and progress bar,
  // then the autocomplete list above it.
  void drawCommandLine(const ChromeFrame& frame);
  void drawAutocompleteList(const ChromeFrame& frame);
  void drawStatusBar(const Layout& layout, const Document& document, bool gridVisible,
                     bool rulersVisible, float cursorX, float cursorY);
  void drawImportCard(const Layout& layout, const ImportProgressView& progress);
  // A card with an amber frame and mark holding the finished import's warning.
  void drawImportWarningBox(const platform::CanvasRect& box, std::string_view warning);
  void drawRulers(const Layout& layout, double viewScale, Vec2 viewCentre);
  void drawDocumentTabs(const DocumentTabStrip& strip);
  void drawDocumentTab(const DocumentTabItem& tab);
  void drawTabStripButton(const platform::CanvasRect& rect, std::string_view symbol, bool active);
  void drawTabOverflowMenu(const DocumentTabStrip& strip);
  void drawTabRail(std::span<const DocumentTabItem> tabs);
  void drawPaneSelector(const Layout& layout, const SplitViewState& split);
  void drawViewControlPanel(const Layout& layout, const SplitViewState& split, bool open);
  void drawSplitViewRow(const platform::CanvasRect& rect, bool on);
  // The card right of the canvas with its seven tabs and the active tab's content; it reads
  // the drawing and the window's panel state and records no hit regions. activeTab 0 Prop
  // (Such), 1 Block, 2 Layer, 3 Grid, 4 Text, 5 Opts, 6 Solar; lispLibrary may be null;
  // renamingLayerId 0 means no layer name is being edited.
  void drawSidePanel(const Layout& layout, const Document& document, bool gridVisible,
                     bool layerColorPickerOpen, std::uint8_t activeTab,
                     const LispLibraryView* lispLibrary, std::uint32_t renamingLayerId,
                     std::string_view renameText);
  // The Grid Snap Properties panel at the layout's popover, with the drawing's values.
  void drawGridSnapPanel(const Layout& layout, const Document& document);
  // An input-field box with a centred label: the panels' value fields and plain buttons.
  void drawFieldBox(const platform::CanvasRect& rect, float radius, float outline,
                    std::string_view text);
  void drawGridSnapStepButton(const platform::CanvasRect& rect, std::string_view label);
  // The version-store page in place of the drawing chrome: navigation column, content frame,
  // compare view or drawing binder, and the guide card, from the layout's page state.
  void drawVersionStorePage(const Layout& layout, const Document& document);
  void drawVersionStoreGuide(const platform::CanvasRect& card, const VersionStorePanelView& view,
                             int page);
  void drawDrawingBinder(const Layout& layout);
  void fillRounded(const platform::CanvasRect& rect, float radius, std::uint32_t rgb, float alpha);
  // The command browser card in the lower side panel; its command rows become hit regions.
  void drawCommandBrowser(Layout& layout, std::string_view runningCommand, float dragExtension,
                          float scroll, std::string_view query,
                          std::span<const std::string> resultLines,
                          std::string_view hoveredSuggestion, std::string_view selectedSuggestion);
  void drawCommandBrowserThumb(float right, float bottom, float listTop, std::size_t visible,
                               std::size_t total, std::size_t first, std::size_t maxScroll);
  // The Solar / Sun Position card beside the side panel, scaled down where room is short and
  // not drawn where there is too little; the calendar over it while open.
  void drawSolarPanel(const Layout& layout, const SolarSettings& settings, const SunSample& sun,
                      std::string_view status, bool sunDragActive, bool calendarOpen,
                      int calendarYear, int calendarMonth);
  void drawSolarCalendar(float x, float y, const SolarSettings& settings, int year, int month);
  // The day's sun path for the settings' date and site, recomputed only when they change.
  const SunPathCache& cachedSunPath(const SolarSettings& settings);
  // The notices card below the NOTICE button of a window `width` wide, over everything else.
  void drawNoticesPanel(float width, const ui_common::live_notice::Controller& feed);

  // The chrome's springs of hovered and pressed buttons.
  ButtonAnimator buttonAnimator;
  // Which ruler ticks are drawn: multiples of 100, 1000 and 10000 millimetres.
  bool rulerTick100 = true;
  bool rulerTick1000 = true;
  bool rulerTick10000 = true;
  // How often the ribbon flyout's outline was built; it is rebuilt only when its numbers move.
  std::uint64_t flyoutOutlineBuilds() const { return flyoutOutlineBuilds_; }

  // Empties every cache derived from the shown document; the window calls it after each change
  // of that document, its selection or the active tab.
  void invalidateScene();
  // Moves with every invalidateScene, so callers can tell whether one happened.
  std::uint64_t sceneGeneration() const { return sceneGeneration_; }

  // One view of the window as its paint draws it (render/screen/scene): the canvas's drop
  // shadow and background, the view's content clipped to the canvas, the sun-shadow preview
  // when shadows are on and a sun is given, the magnifier, and once a second the text
  // statistics when they are switched on. Drawing must have begun.
  void drawScene(const Layout& layout, const Document& document, double scale, Vec2 centre,
                 bool showGrid, const InteractionOverlay& overlay, bool shadows,
                 const SunSample* sun);
  // The magnifier at the overlay's cursor, when the overlay asks for it and the cursor lies on
  // the canvas: the content under the cursor enlarged 2 to 8 times in a round lens.
  void drawLoupe(const Layout& layout, const Document& document, double scale, Vec2 centre,
                 bool showGrid, const InteractionOverlay& overlay);
  // Set by a scene pass that put text layouts off to a later frame, cleared by beginDraw: the
  // window then paints once more, or the texts would wait for an unrelated repaint.
  bool layoutsDeferred = false;

  // One view of a drawing in the layout's canvas (render/screen/scene): grid, attached
  // drawings, the drawing's own content, imported content and, for the primary view, the
  // BLOCKEDIT frame and the canvas overlays. Drawing must have begun with the canvas as the
  // innermost clip; the magnifier (primaryView false) composites nothing and draws neither.
  void drawSceneContent(const Layout& layout, const Document& document, double scale, Vec2 centre,
                        bool showGrid, const InteractionOverlay& overlay, bool primaryView);
  // The back end through which the shared renderer draws on the target with the screen's colour
  // rules; it keeps a reference to the mapping and lives for one render call.
  render::CallbackRenderBackend makeSceneBackend(const SceneViewMapping& mapping);
  // A raster preview placed by its corners (drawing units) and cut to the clip polygon.
  void drawSceneRaster(std::shared_ptr<const CadRasterPreview> preview,
                       const render::RasterCorners& corners, std::span<const Vec2> clip,
                       const SceneViewMapping& mapping);
  // Lets the GPU scene mirror of the cache in slot draw the imported (or, in block mode, the
  // block) scene between two frames of drawing; true when it drew and drawing resumed.
  bool compositeDwgGpuScene(const Layout& layout, const Document& document,
                            const std::shared_ptr<compute::DwgGpuSceneCache>& slot,
                            const Aabb2& viewBox, double scale, bool blockMode);
  // The decorative frame around the block instance under BLOCKEDIT.
  void drawBlockEditFrame(const Layout& layout, const Document& document, double scale,
                          Vec2 centre);
  // The interaction feedback on top of a pane's scene (guides, compass, frames, selection
  // window, clip boundaries, command preview, snap markers, gumball, text preview and caret), in
  // that order; the layout's canvas bounds the dashed frames.
  void drawCanvasOverlays(const Layout& layout, const InteractionOverlay& overlay);
  // The region of the drawing rendered offscreen into a PNG at path, independent of the target;
  // false with the reason in error (when given), and an older file at path left as it was.
  bool saveReviewSnapshot(const std::filesystem::path& path, const Document& document, Aabb2 region,
                          std::uint32_t width, std::uint32_t height, std::string* error);
  // The transform that makes one drawing unit one device-independent pixel.
  platform::CanvasTransform dipTransform() const;

  render::CoreSceneRenderer sceneRenderer;
  // What the last scene frame drew.
  SceneFrameRecord lastSceneFrame;
  // One RenderPerf line per second from the scene frame; on from KALVENOR_PROFILE_RENDER.
  std::uint8_t profileRender = 0;
  DiagnosticLinePace renderPerfPace;
  // Milliseconds of a steady clock; the profile line's clock.
  std::function<std::uint64_t()> tickMilliseconds;

  // The scene painters' caches, emptied by invalidateScene.
  HatchSegmentCache hatchSegments;
  SelectedSetCache selectedSet;
  EntitySpatialCache sceneEntities;
  InstanceVisibilityCache sceneInstances{0.2};

  FontRuntime fontRuntime;
  TextFormatCache textLayouts;
  cad_outline::GlyphRunGeometryCache glyphOutlines;
  // The scaled fonts CAD text last drew its glyphs from.
  platform::ScaledFontCache glyphFonts;
  TextRenderStats textStats;
  std::uint8_t reportTextStats = 0;
  std::uint64_t lastTextStatsReportMs = 0;

 private:
  // What an overlay-only repaint must find unchanged to take the content of the frame before.
  struct SceneContentKey {
    const Document* document = nullptr;
    std::uint64_t storeRevision = 0;
    std::uint64_t treeRevision = 0;
    std::uint64_t sceneGeneration = 0;
    std::uint64_t targetGeneration = 0;
    platform::CanvasRect canvas;
    Vec2 centre;
    double scale = 0.0;
    bool showGrid = false;
    bool polarCentreOverride = false;
    Vec2 polarCentre;
    // The grid's own settings, which no revision stamp follows.
    DraftingSettings drafting;
    Vec2 gridOrigin;
    double gridAngle = 0.0;
    std::uint32_t background = 0;
    // Grip editing moves it without an edit of the drawing.
    std::optional<Vec2> hotGripPoint;

    friend bool operator==(const SceneContentKey&, const SceneContentKey&) = default;
  };
  struct PreviewEntry {
    std::shared_ptr<const CadRasterPreview> preview;  // kept alive while cached
    std::unique_ptr<platform::CanvasBitmap> bitmap;
  };
  struct ColorKeyHash {
    std::size_t operator()(const std::array<std::uint32_t, 4>& key) const;
  };
  struct PathHash {
    std::size_t operator()(const std::string& path) const;
  };

  std::unique_ptr<platform::UiTextFormat> createUiTextFormat(double size, int weight);
  void trace(DrawRecord record);
  TraceFormat traceFormatOf(const platform::UiTextFormat* format) const;
  // The ribbon flyout's outline with the eleven numbers it was built from.
  void drawFlyoutOutline(const Layout& layout);

  const UiRendererWindow* window_ = nullptr;
  std::filesystem::path programFolder_;
  // The steady-clock time of the last chrome frame, for the button springs.
  std::optional<std::chrono::steady_clock::time_point> lastChromeFrame_;
  SunPathCache sunPathCache_;
  std::optional<platform::VectorPath> flyoutOutline_;
  std::array<double, 11> flyoutOutlineKey_{};
  std::uint64_t flyoutOutlineBuilds_ = 0;
  // The fonts and text layouts exist: what offscreen drawing needs, with or without a target.
  bool factoriesReady_ = false;
  // Declared before the target, so that the canvas drawing on the workers goes before they do.
  std::unique_ptr<platform::WorkerPool> workers_;
  bool workersTried_ = false;
  std::unique_ptr<platform::ImageCanvas> target_;
  bool drawOpen_ = false;
  float dpiX_ = 96.0f;
  float dpiY_ = 96.0f;
  std::unordered_map<std::array<std::uint32_t, 4>, std::shared_ptr<platform::SolidBrush>,
                     ColorKeyHash>
      brushes_;
  // Every target made gets a new generation; the brushes belong to one.
  std::uint64_t targetGeneration_ = 0;
  std::uint64_t brushGeneration_ = 0;
  std::uint64_t brushHits_ = 0;
  std::uint64_t brushMisses_ = 0;
  std::unordered_map<std::string, std::shared_ptr<const platform::CanvasBitmap>, PathHash> images_;
  std::unordered_map<const CadRasterPreview*, PreviewEntry> previews_;
  // The device bitmap of a raster preview, cached by the preview; larger previews are scaled
  // down to fit kMaxPreviewSide. Null when it cannot be made.
  const platform::CanvasBitmap* previewBitmap(
      const std::shared_ptr<const CadRasterPreview>& preview);
  // The content of the last primary view that can stand in for the next one.
  std::unique_ptr<platform::ImageCanvas> reusableContent_;
  std::optional<SceneContentKey> reusableKey_;
  // Moves with every invalidateScene.
  std::uint64_t sceneGeneration_ = 0;
  // drawSceneContent that draws only what may show inside `drawn` (a part of the canvas, in
  // canvas coordinates); the view's mapping stays the canvas's.
  void drawSceneContentWithin(const Layout& layout, const Document& document, double scale,
                              Vec2 centre, bool showGrid, const InteractionOverlay& overlay,
                              bool primaryView, const platform::CanvasRect& drawn);
  void drawShadowPreview(const Layout& layout, const Document& document, double scale, Vec2 centre,
                         const SunSample& sun);
  void reportTextStatistics();
  bool reuseContent(const SceneContentKey& key, const platform::CanvasRect& canvas);
  void keepContent(const SceneContentKey& key, const platform::CanvasRect& canvas);
};

}  // namespace kv::ui
