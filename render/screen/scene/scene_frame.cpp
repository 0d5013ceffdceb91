// One view of a drawing in the window's canvas: the grid, the attached drawings, the block
// scene and the imported scene from the GPU mirror where allowed, the drawing's own content,
// its imported content, the BLOCKEDIT frame and the canvas overlays, in that order, each through
// the painter that can draw it; and the content kept for an overlay-only repaint.
//
// Everything has a fast screen painter; only drawings that hold kinds the fast painters do not
// draw (wipeouts, entities with CAD sources) or imported content inside attached drawings go
// through the shared renderer.
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "app/shell/layout/layout.h"
#include "core/clip/clipping_plane_stack.h"
#include "document/document.h"
#include "dwg/dwg_semantic_store.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/canvas_scopes.h"
#include "platform/log/debug_output.h"
#include "render/chrome/theme_colors.h"
#include "render/core/block_edit_peers.h"
#include "render/core/view_boxes.h"
#include "render/screen/grid_lines.h"
#include "render/screen/interaction_overlay.h"
#include "render/screen/scene/block_component_painter.h"
#include "render/screen/scene/block_instance_walk.h"
#include "render/screen/scene/block_line_plan.h"
#include "render/screen/scene/native_entity_painter.h"
#include "render/screen/scene/reference_drawings.h"
#include "render/screen/scene/render_perf_line.h"
#include "render/screen/scene/scene_colours.h"
#include "render/screen/scene/scene_stroke.h"
#include "render/screen/scene/screen_surface.h"
#include "render/screen/scene/semantic_leaf_painter.h"
#include "render/view/ui_renderer.h"
#include "xref/legacy_link_registry.h"
#include "xref/xref_registry.h"

namespace kv::ui {
namespace {

constexpr double kGridMinGapPixels = 12.0;
constexpr double kMajorGridWidth = 1.0;
constexpr double kMinorGridWidth = 0.7;
constexpr std::uint64_t kHatchSegmentCap = 8192;
constexpr std::uint64_t kReferenceDepthLimit = 32;

// The edited instance's box: its definition's bounds under its world placement.
Aabb2 editedInstanceBox(const Document& document, std::uint64_t instanceId) {
  const BlockInstance* instance = document.blocks.findInstance(instanceId);
  const BlockDefinition* definition =
      instance != nullptr ? document.blocks.findDefinition(instance->definitionId) : nullptr;
  // A missing instance leaves the definition null as well, so this one test covers both failed
  // lookups. The caller checks the returned box for validity instead of handling an error.
  if (definition == nullptr) return Aabb2::empty();
  return definitionWorldBox(*definition, document.blocks.instanceWorldTransform(instanceId));
}

// The store's content flags fill on demand; asking them leaves the drawing as it is.
bool holdsSharedOnlyKinds(const Document& document) {
  // The refresh has to run before the two fields are read, since they are plain values that it
  // brings up to date. It needs a mutable store, hence the cast on a document that is otherwise
  // only read here.
  GeometryStore& store = const_cast<GeometryStore&>(document.store);
  store.refreshContentFlags();
  return store.hasVisibleWipeouts != 0 || store.hasObjectCadSources != 0;
}

// Builds a new stack on each call. A pass that works with the pointer from activePlanes must
// therefore keep the returned stack in a local that outlives the pass.
ClippingPlaneStack framePlanes(const Document& document) {
  if (document.clipPlaneEnabled == 0) return {};
  const ClippingPlaneStackEntry plane{document.clipPlanePoint, document.clipPlaneDirection, {}};
  return buildClippingPlaneStack({&plane, 1});
}

// Asks the built stack, not the enabled flag, so a plane that is switched on but yields no entry
// in the stack counts as no plane.
bool hasClippingPlane(const Document& document) {
  return !framePlanes(document).planes.empty();
}

// True when some drawing loaded in the document's reference registry or legacy link registry
// passes the test; both registries are held only for the question.
bool anyLoadedReference(const Document& document,
                        const std::function<bool(const Document&)>& test) {
  // The local shared pointers keep each registry alive while its drawings are tested. Sources
  // whose drawing is not loaded are skipped, and the first drawing that passes ends the search.
  if (const std::shared_ptr<XrefRegistry> registry = document.activeXrefRegistry()) {
    for (const XrefSource& source : registry->sources())
      if (source.document && test(*source.document)) return true;
  }
  if (const std::shared_ptr<LegacyLinkRegistry> links = document.activeLegacyLinks()) {
    for (const LegacyLinkRegistry::Entry& entry : links->entries)
      if (entry.document && test(*entry.document)) return true;
  }
  return false;
}

// Options for the shared pass over attached drawings. Wipeouts take the host drawing's background
// through the override, whatever drawing they come from. The own pass starts from this set, so a
// change here reaches both passes unless ownPassOptions overrides it.
render::SceneRenderOptions attachedPassOptions(const Document& document) {
  render::SceneRenderOptions options;
  options.passWeight = 2.0;
  options.drawHatchPatterns = 1;
  options.drawTexts = 1;
  options.hatchSegmentCap = kHatchSegmentCap;
  options.legacyLinkDepthLimit = kReferenceDepthLimit;
  options.xrefDepthLimit = kReferenceDepthLimit;
  options.drawReferences = 1;
  options.wipeoutColour = document.viewportBackground;
  options.overrideWipeoutColour = 1;
  return options;
}

// Turns the attached set round: native entities on, references off, no wipeout override.
// References stay off because drawContent has already dealt with the attached drawings, and
// drawing them here would paint them a second time over the first. The hatch cap and depth limits
// carry over unchanged.
render::SceneRenderOptions ownPassOptions(const Document& document) {
  render::SceneRenderOptions options = attachedPassOptions(document);
  options.passWeight = 0.0;
  options.drawNativeEntities = 1;
  options.drawReferences = 0;
  options.overrideWipeoutColour = 0;
  return options;
}

// The state of one drawSceneContent call.
class SceneFrame {
 public:
  // Only what may show inside `drawn`, a part of the canvas, is drawn.
  SceneFrame(UiRenderer& renderer, const Layout& layout, const Document& document,
             const SceneViewMapping& mapping, bool primaryView, const platform::CanvasRect& drawn)
      : renderer_(renderer),
        layout_(layout),
        document_(document),
        mapping_(mapping),
        primaryView_(primaryView),
        record_(renderer.lastSceneFrame),
        viewBox_(mapping.viewBox(drawn)),
        canvasBox_(mapping.viewBox(layout.canvas)),
        blockEdit_(document.blockEditFrame().isValid()) {}

  bool blockEdit() const { return blockEdit_; }

  // Everything up to the BLOCKEDIT frame; false when a pass did not finish or the target was
  // lost, and nothing after it may be drawn.
  bool drawContent(bool showGrid, const InteractionOverlay& overlay) {
    // This gates only the block composite below. Attached drawings are asked just for their flag,
    // which is stricter than hasClippingPlane: at worst the composite is skipped and the painters
    // do the work.
    const bool planesAnywhere =
        hasClippingPlane(document_) || anyLoadedReference(document_, [](const Document& attached) {
          return attached.clipPlaneEnabled != 0;
        });
    if (showGrid) drawGrid(overlay);
    // The choice is made once for all attached drawings together: a single one with imported
    // content or a shared-only kind sends the whole set through the shared renderer. That branch
    // does not try the block composite either, so blockComposited_ stays false.
    const bool attachedRich = anyLoadedReference(document_, [](const Document& attached) {
      return attached.semanticStore != nullptr || holdsSharedOnlyKinds(attached);
    });
    if (attachedRich) {
      if (!blockEdit_ && !sharedPass(ScenePass::AttachedShared, attachedPassOptions(document_)))
        return false;
    } else {
      // The GPU block scene is used only for the primary view, outside BLOCKEDIT and with no
      // clipping plane on this drawing or an attached one. It must be settled before
      // drawOwnContent, because drawInstances passes blockComposited_ on to the block walk.
      if (primaryView_ && !blockEdit_ && document_.nativeGpuScene && !planesAnywhere) {
        blockComposited_ = composite(document_.nativeGpuScene, true, ScenePass::BlockComposite);
        // The target is asked for again whether or not the composite drew, since it may be gone
        // after the call. Ending here keeps the later passes from leaving a partial frame that is
        // taken for a complete one.
        if (!renderer_.target()) return ended();
      }
      const bool attached =
          document_.activeXrefRegistry() || !document_.legacyProjections.records.empty();
      if (!blockEdit_ && attached && !drawAttachedFastPath()) return false;
    }
    if (!drawOwnContent()) return false;
    // Without imported content this is the last step, so the compositor flag is written here.
    // Otherwise drawImportedContent writes it, once it knows whether its own composite ran.
    if (!document_.semanticStore) {
      renderer_.gpuCompositorUsed = blockComposited_ ? 1 : 0;
      return true;
    }
    return drawImportedContent(blockComposited_);
  }

 private:
  // Always returns false, so a pass can mark the frame as cut short and leave in one statement.
  bool ended() {
    record_.endedEarly = true;
    return false;
  }

  // The rectangle covers only the part being drawn, while the viewport size is that of the whole
  // canvas. The scale is pixels per drawing unit, so at a scale of 4 one pixel spans 0.25 units.
  render::FrameInfo frameInfo() const {
    render::FrameInfo frame;
    frame.viewRect = viewBox_;
    frame.viewportWidth = layout_.canvas.width();
    frame.viewportHeight = layout_.canvas.height();
    frame.unitsPerPixel = 1.0 / mapping_.scale();
    frame.pixelRatio = 1.0;
    return frame;
  }

  // The pass is recorded even when it stops short, so the record then holds both its name and the
  // endedEarly mark. A false result must stop the frame.
  bool sharedPass(ScenePass pass, const render::SceneRenderOptions& options) {
    render::CallbackRenderBackend backend = renderer_.makeSceneBackend(mapping_);
    const render::SceneRenderStats stats =
        renderer_.sceneRenderer.render(document_, frameInfo(), backend, options);
    record_.passes.push_back(pass);
    return stats.completed != 0 || ended();
  }

  // A composite that declines is not a failure: it is left out of the record and the caller falls
  // back on the painters. Callers check the target separately, because false does not tell a
  // refusal from a lost target.
  bool composite(const std::shared_ptr<compute::DwgGpuSceneCache>& slot, bool blockMode,
                 ScenePass pass) {
    const bool drawn = renderer_.compositeDwgGpuScene(layout_, document_, slot, viewBox_,
                                                      mapping_.scale(), blockMode);
    if (drawn) record_.passes.push_back(pass);
    return drawn;
  }

  // A missing target or brush only skips the grid and leaves it out of the record; the passes that
  // follow check the target themselves and end the frame.
  void drawGrid(const InteractionOverlay& overlay) {
    platform::ImageCanvas* canvas = renderer_.target();
    if (!canvas) return;
    const platform::CanvasRect& rect = layout_.canvas;
    // The corners run round the canvas from its top left. They are mapped to the world one by one
    // and cover the whole canvas, even when only a part of it is being repainted.
    const std::array<Vec2, 4> corners{
        mapping_.toWorld({rect.left, rect.top}), mapping_.toWorld({rect.right, rect.top}),
        mapping_.toWorld({rect.right, rect.bottom}), mapping_.toWorld({rect.left, rect.bottom})};
    const DraftingSettings& drafting = document_.drafting;
    // Polar mode takes its centre from the overlay when that overrides it, else from the grid
    // origin. This is why the overlay's polar centre is part of the content key, although overlays
    // themselves are not kept.
    const render::GridLineSet grid =
        drafting.polar != 0
            ? render::buildPolarGridLines(
                  corners, overlay.polarCentreOverride ? overlay.polarCentre : document_.gridOrigin,
                  document_.gridAngle, drafting.gridSnapSpacing, mapping_.scale(),
                  drafting.polarIncrement, kGridMinGapPixels)
            : render::buildGridLines(corners, document_.gridOrigin, document_.gridAngle,
                                     drafting.gridSnapSpacing, mapping_.scale(), kGridMinGapPixels);
    const platform::CanvasColor colour =
        colorWithAlpha(sceneGridColour(document_.viewportBackground), 1.0f);
    // Major and minor lines share one colour and differ only in width, 1.0 against 0.7.
    const std::shared_ptr<const platform::SolidBrush> minor = renderer_.solidBrush(colour);
    const std::shared_ptr<const platform::SolidBrush> major = renderer_.solidBrush(colour);
    if (!minor || !major) return;
    {
      // The inner scope ends the clip with the last grid line, so it does not cut what later
      // passes draw.
      const platform::ScopedClip clip(*canvas, rect, platform::ClipEdges::Aliased);
      for (const render::GridLine& line : grid.lines) {
        canvas->drawLine(mapping_.toScreen(line.start), mapping_.toScreen(line.end),
                         line.major ? *major : *minor,
                         line.major ? kMajorGridWidth : kMinorGridWidth);
      }
    }
    record_.passes.push_back(ScenePass::Grid);
  }

  // One of three routes: the shared renderer when the drawing holds kinds the fast painters leave
  // out, the fast path otherwise, and under BLOCKEDIT the edited instance alone. BLOCKEDIT wins
  // over the shared-only kinds.
  bool drawOwnContent() {
    if (!blockEdit_ && holdsSharedOnlyKinds(document_))
      return sharedPass(ScenePass::OwnShared, ownPassOptions(document_));
    if (!blockEdit_) return drawOwnFastPath();
    // Under BLOCKEDIT only the edited instance is drawn, none of the drawing's own entities.
    platform::ImageCanvas* canvas = renderer_.target();
    if (!canvas) return ended();
    CanvasScreenSurface surface(*canvas);
    const std::uint64_t edited = document_.blockEditFrame().instanceId;
    const Aabb2 box = editedInstanceBox(document_, edited);
    // The last member is 0 for a valid box and 1 for one that is not, as when the instance or its
    // definition was not found. The instance is handed on in both cases.
    const InstanceBox instance{edited, box, static_cast<std::uint8_t>(box.isValid() ? 0 : 1)};
    drawInstances(surface, {&instance, 1});
    record_.passes.push_back(ScenePass::EditedInstance);
    return true;
  }

  // The drawing's own entities, then its visible top-level block instances.
  bool drawOwnFastPath() {
    platform::ImageCanvas* canvas = renderer_.target();
    if (!canvas) return ended();
    CanvasScreenSurface surface(*canvas);
    // The stack must stay in scope for the whole pass, as planesInUse and the mask made from it
    // are used by the entity painter below.
    const ClippingPlaneStack planes = framePlanes(document_);
    const ClippingPlaneStack* planesInUse = activePlanes(&planes);
    const platform::VectorPath mask = planeMaskPath(planesInUse, viewBox_, mapping_);
    const BlockEditPeers peers = collectBlockEditPeers(document_);
    SceneStrokeScratch scratch;
    drawNativeEntities({renderer_, surface, document_, mapping_, viewBox_, planesInUse, mask, peers,
                        scratch, document_.hotGripPoint, renderer_.workers()});
    record_.passes.push_back(ScenePass::OwnFastPath);
    // Leaving here skips the instance query for a drawing without blocks, and its record then
    // shows the entity pass alone.
    if (document_.blocks.instances().empty()) return true;
    drawInstances(surface, renderer_.sceneInstances.query(document_.blocks, viewBox_));
    record_.passes.push_back(ScenePass::OwnInstances);
    return true;
  }

  // Each instance through the block walk, its components through the block-component painter.
  void drawInstances(ScreenSurface& surface, std::span<const InstanceBox> instances) {
    // Planes, peers, selection, clip stacks and scratch are set up here because both the fast path
    // and BLOCKEDIT come through this method. They live as long as the pass that uses them, and
    // nothing is carried over to the next call.
    const ClippingPlaneStack planes = framePlanes(document_);
    const BlockEditPeers peers = collectBlockEditPeers(document_);
    SelectionProbe selection(document_);
    SceneClipStackCache clipStacks;
    SceneStrokeScratch scratch;
    BlockComponentPass pass{
        document_, renderer_,  surface, mapping_,   viewBox_, activePlanes(&planes),
        selection, blockEdit_, peers,   clipStacks, scratch,  textDrawer()};
    // Tells the walk whether the GPU has already painted the block scene. Under BLOCKEDIT this is
    // false, since the composite is not attempted there.
    pass.blockSceneComposited = blockComposited_;
    drawBlockInstances(pass, instances, renderer_.workers());
  }

  // The attached drawings through their own painters: the registry's placements when the
  // registry is alive, else the linked projections.
  bool drawAttachedFastPath() {
    platform::ImageCanvas* canvas = renderer_.target();
    if (!canvas) return ended();
    CanvasScreenSurface surface(*canvas);
    SceneStrokeScratch scratch;
    ReferenceEntityPass pass{renderer_, surface, mapping_, viewBox_, scratch, textDrawer()};
    ReferenceWalk walk(pass, viewBox_);
    std::vector<ClippingPlaneStackEntry> planes;
    // The host drawing's own plane goes in first, so the attached drawings are walked with it
    // already in the list.
    if (document_.clipPlaneEnabled != 0)
      planes.push_back({document_.clipPlanePoint, document_.clipPlaneDirection, {}});
    // A live registry rules out the linked projections, even if it places nothing; the two are not
    // mixed in one frame. The walk starts at depth 0, with the drawing's own key on the path
    // unless that key is 0.
    if (const std::shared_ptr<XrefRegistry> registry = document_.activeXrefRegistry()) {
      if (document_.xrefOwnerKey != 0) walk.path.push_back(document_.xrefOwnerKey);
      drawXrefPlacements(walk, *registry, document_, document_.xrefOwnerKey, {}, {}, planes, 0);
    } else {
      drawLegacyLinkedProjections(walk, document_, {}, {}, planes, 0);
    }
    // The counts gather in the walk while it draws, so they can be copied to the record only now.
    record_.referenceCellsDrawn = walk.cellsDrawn;
    record_.referenceCellsLeftOut = walk.cellsLeftOut;
    record_.passes.push_back(ScenePass::AttachedFastPath);
    return true;
  }

  // The returned function holds a pointer to this frame and must not outlive it. The passes that
  // take one are locals of this class's methods, which keeps to that rule.
  ScreenTextDrawer textDrawer() {
    return [this](const ScreenText& text) {
      renderer_.drawCadTextOnScreen(text.text, text.point, text.height, text.rotation,
                                    text.wrapWidth, text.isMText, colorWithAlpha(text.rgb, 1.0f),
                                    &text.options);
    };
  }

  // Runs only when the drawing has a semantic store; drawContent returns earlier without one, so
  // the dereference below relies on that order.
  bool drawImportedContent(bool blockComposited) {
    const DwgSemanticStore& store = *document_.semanticStore;
    // Asked of the whole canvas: a part of it must draw its leaves in the same order.
    const bool wipeout = store.hasVisibleWipeoutIn(canvasBox_);
    bool importedComposited = false;
    // The imported scene comes from the GPU only in the primary view, with no pending edits in the
    // overlay, no visible wipeout, no BLOCKEDIT and no plane of this drawing. Planes of attached
    // drawings do not matter here, unlike for the block scene, because this content is the
    // drawing's own.
    if (primaryView_ && document_.dwgEditOverlay.empty() && !wipeout && !blockEdit_ &&
        document_.dwgGpuScene && !hasClippingPlane(document_)) {
      importedComposited = composite(document_.dwgGpuScene, false, ScenePass::ImportedComposite);
      if (!renderer_.target()) return ended();
    }
    // Set before the BLOCKEDIT return so that the flag is fresh on that route too. Either
    // composite is enough to set it.
    renderer_.gpuCompositorUsed = importedComposited || blockComposited ? 1 : 0;
    if (blockEdit_) return true;
    const bool profiling = renderer_.profileRender != 0;
    // The clock starts after the composite, so the reported time covers preparing and visiting the
    // leaves but not the GPU step.
    const std::uint64_t start = profiling ? renderer_.tickMilliseconds() : 0;
    record_.leavesInDrawOrder = wipeout;
    platform::ImageCanvas* canvas = renderer_.target();
    if (!canvas) return ended();
    CanvasScreenSurface surface(*canvas);
    const ClippingPlaneStack planes = framePlanes(document_);
    const BlockEditPeers peers = collectBlockEditPeers(document_);
    SceneClipStackCache clipStacks;
    SceneStrokeScratch scratch;
    SemanticLeafPass pass{document_,
                          renderer_,
                          surface,
                          mapping_,
                          viewBox_,
                          activePlanes(&planes),
                          peers,
                          clipStacks,
                          scratch,
                          textDrawer(),
                          [this](std::shared_ptr<const CadRasterPreview> preview,
                                 const render::RasterCorners& corners, std::span<const Vec2> clip) {
                            renderer_.drawSceneRaster(std::move(preview), corners, clip, mapping_);
                          },
                          profiling};
    // A wipeout has already ruled out the composite, so the last two arguments are never both
    // true: the leaves are visited either in draw order or with the composite taken into account,
    // or with neither.
    store.visitVisiblePartitioned(
        viewBox_, [&pass](const DwgSemanticLeafView& leaf) { drawSemanticLeaf(pass, leaf); }, 0.0,
        wipeout, importedComposited && !wipeout);
    record_.passes.push_back(ScenePass::SemanticLeaves);
    // Without profiling the leaf counts in the record keep the values they were reset to at the
    // start of the frame, so zero there does not mean that nothing was drawn.
    if (!profiling) return true;
    record_.leaves = pass.leafCount;
    record_.textLeaves = pass.textLeafCount;
    const std::uint64_t now = renderer_.tickMilliseconds();
    // The counts are recorded for each profiled frame, but the line is written only when the pace
    // admits this moment.
    if (renderer_.renderPerfPace.admit(now)) writeRenderPerf(store, now - start);
    return true;
  }

  // Must run after the leaf counts have been stored in the record, which it reads back. The other
  // figures come from the store's statistics and the renderer's glyph and brush caches.
  void writeRenderPerf(const DwgSemanticStore& store, std::uint64_t semanticMs) {
    const DwgSemanticStoreStats stats = store.stats();
    RenderPerfFigures figures;
    figures.semanticMs = semanticMs;
    figures.leaves = record_.leaves;
    figures.textLeaves = record_.textLeaves;
    figures.rootQueries = stats.rootQueries;
    figures.rootReuses = stats.rootReuses;
    figures.normalizedHits = stats.normalizedHits;
    figures.normalizedMisses = stats.normalizedMisses;
    figures.glyphHits = renderer_.glyphOutlines.hits();
    figures.glyphMisses = renderer_.glyphOutlines.misses();
    figures.glyphEntries = renderer_.glyphOutlines.size();
    figures.glyphBytes = renderer_.glyphOutlines.totalBytes();
    figures.brushes = renderer_.cachedBrushCount();
    figures.brushHits = renderer_.brushHits();
    figures.brushMisses = renderer_.brushMisses();
    platform::writeDebugOutput(renderPerfLine(figures));
  }

  UiRenderer& renderer_;
  const Layout& layout_;
  const Document& document_;
  const SceneViewMapping& mapping_;
  const bool primaryView_;
  // Refers to the renderer's own lastSceneFrame, so each pass shows up there at once and stays
  // after this object is gone.
  SceneFrameRecord& record_;
  // The two boxes differ in a partial repaint: this one limits what is drawn, while canvasBox_
  // settles the wipeout question for the whole canvas.
  const Aabb2 viewBox_;
  const Aabb2 canvasBox_;
  const bool blockEdit_;
  // The GPU composite painted the block scene this frame.
  bool blockComposited_ = false;
};

// The target's pixels under the canvas rectangle, edge pixels included.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
};

PixelRect pixelsUnder(const platform::CanvasRect& canvas, const platform::CanvasTransform& dip) {
  const int left = static_cast<int>(std::floor(canvas.left * dip.xx + dip.x0));
  const int top = static_cast<int>(std::floor(canvas.top * dip.yy + dip.y0));
  const int right = static_cast<int>(std::ceil(canvas.right * dip.xx + dip.x0));
  const int bottom = static_cast<int>(std::ceil(canvas.bottom * dip.yy + dip.y0));
  return {left, top, right - left, bottom - top};
}

}  // namespace

// Succeeds only if a target and kept pixels exist and the whole key matches; a key that was reset
// matches nothing. On false the target is untouched and the caller has to draw the content.
bool UiRenderer::reuseContent(const SceneContentKey& key, const platform::CanvasRect& canvas) {
  platform::ImageCanvas* target = target_.get();
  if (!target || !reusableContent_ || reusableKey_ != key) return false;
  const PixelRect pixels = pixelsUnder(canvas, dipTransform());
  target->copyPixelsFrom(*reusableContent_, pixels.x, pixels.y, pixels.width, pixels.height);
  return true;
}

void UiRenderer::keepContent(const SceneContentKey& key, const platform::CanvasRect& canvas) {
  platform::ImageCanvas* target = target_.get();
  if (!target) return;
  // The kept canvas has the full size of the target although only the pixels under the drawing
  // canvas are copied. The same pixel rectangle therefore fits both copy directions, and a new
  // canvas is needed only when the target's size changes.
  if (!reusableContent_ || reusableContent_->width() != target->width() ||
      reusableContent_->height() != target->height()) {
    reusableContent_ = std::make_unique<platform::ImageCanvas>(target->width(), target->height());
  }
  const PixelRect pixels = pixelsUnder(canvas, dipTransform());
  reusableContent_->copyPixelsFrom(*target, pixels.x, pixels.y, pixels.width, pixels.height);
  // Stored after the copy, so the key describes the pixels now held.
  reusableKey_ = key;
}

void UiRenderer::drawSceneContent(const Layout& layout, const Document& document, double scale,
                                  Vec2 centre, bool showGrid, const InteractionOverlay& overlay,
                                  bool primaryView) {
  drawSceneContentWithin(layout, document, scale, centre, showGrid, overlay, primaryView,
                         layout.canvas);
}

void UiRenderer::drawSceneContentWithin(const Layout& layout, const Document& document,
                                        double scale, Vec2 centre, bool showGrid,
                                        const InteractionOverlay& overlay, bool primaryView,
                                        const platform::CanvasRect& drawn) {
  // Cleared before the checks, so a call that draws nothing leaves an empty record and not that of
  // the frame before.
  lastSceneFrame = {};
  // Written as a negated comparison so that NaN is refused together with zero and negative scales;
  // isfinite then catches infinity. The passes divide by the scale.
  if (!target() || !(scale > 0.0) || !std::isfinite(scale)) return;
  const SceneViewMapping mapping(layout.canvas, centre, scale);
  SceneFrame frame(*this, layout, document, mapping, primaryView, drawn);
  // Only content of the whole canvas may stand in for a later frame.
  const bool keeps = primaryView && drawn == layout.canvas;
  // Holds the inputs that decide whether kept pixels still fit: the document's address with its
  // revisions, the two generations, the view, and the grid and colour settings. The view's role
  // and the drawn part are missing because keeps already fixes both.
  const SceneContentKey key{&document,
                            document.store.revision,
                            document.blocks.revisionStamp(),
                            sceneGeneration_,
                            targetGeneration_,
                            layout.canvas,
                            centre,
                            scale,
                            showGrid,
                            overlay.polarCentreOverride,
                            overlay.polarCentre,
                            document.drafting,
                            document.gridOrigin,
                            document.gridAngle,
                            document.viewportBackground,
                            document.hotGripPoint};
  // With keeps tested first, a secondary view or partial repaint neither uses the kept content nor
  // replaces it.
  if (keeps && reuseContent(key, layout.canvas)) {
    lastSceneFrame.passes.push_back(ScenePass::ReusedContent);
  } else {
    const std::uint64_t deferredBefore = textStats.deferred;
    // An unfinished frame is not kept and gets no overlays. Content kept earlier stays as it was,
    // with its key.
    if (!frame.drawContent(showGrid, overlay)) return;
    // Text left for a later frame makes this one unfit to stand in for the next.
    if (keeps && textStats.deferred == deferredBefore) {
      keepContent(key, layout.canvas);
    } else if (keeps) {
      // Dropping the key is enough to prevent reuse; the canvas stays allocated for the next
      // keepContent. If the deferred count went from 7 to 9, two texts are still owed, and the
      // next frame must draw the content again.
      reusableKey_.reset();
    }
  }
  if (!primaryView) return;
  // Comes after keepContent, so the kept pixels lack this frame and it has to be drawn over reused
  // content as well.
  if (frame.blockEdit()) {
    drawBlockEditFrame(layout, document, scale, centre);
    lastSceneFrame.passes.push_back(ScenePass::BlockEditFrame);
  }
  // Drawn over kept or reused content alike, never into it: the next overlay-only repaint
  // starts from the content without them.
  drawCanvasOverlays(layout, overlay);
  lastSceneFrame.passes.push_back(ScenePass::Overlays);
}

}  // namespace kv::ui
