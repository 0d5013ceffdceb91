// A command runtime reply turned into window behaviour: status text, host requests, list
// overlays, the BLOCKEDIT view stack and the undo journal.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "app/app_window.h"
#include "render/view/view_fit.h"

namespace kv::ui {
namespace {

constexpr std::int32_t kFirstHostRequest = 1;
constexpr std::int32_t kLastHostRequest = 20;
constexpr std::int32_t kAreaCsv = 1;
constexpr std::int32_t kExportPdf = 2;
constexpr std::int32_t kExportDwg = 3;
constexpr std::int32_t kImportDwg = 4;
constexpr std::int32_t kXattach = 5;
constexpr std::int32_t kLayerImportKeep = 6;
constexpr std::int32_t kLayerImportReplace = 7;
constexpr std::int32_t kLayerImportRename = 8;
constexpr std::int32_t kImportPdf = 9;
constexpr std::int32_t kImportAi = 10;
constexpr std::int32_t kPlot = 11;
constexpr std::int32_t kImportCtb = 12;
constexpr std::int32_t kImportThreeDm = 13;
constexpr std::int32_t kExportThreeDm = 14;
constexpr std::int32_t kOrtho5 = 15;
constexpr std::int32_t kImportSvg = 16;
constexpr std::int32_t kExportSvg = 17;
constexpr std::int32_t kImportImage = 18;
constexpr std::int32_t kRevcloudReview = 19;
constexpr std::int32_t kOpenReviewArchive = 20;
constexpr char kInvalidReviewSnapshot[] = "REVCLOUD created, but review snapshot id was invalid";

// Decimal digits only, within 64 bits: no sign, blank or empty text.
bool isReviewSnapshotId(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  std::uint64_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  return error == std::errc{} && end == text.data() + text.size();
}

std::string browsingHint(std::string_view message) {
  if (message.starts_with("PATLIST")) return "PATLIST · wheel to browse patterns";
  if (message.starts_with("HATCHINFO")) return "HATCHINFO · wheel to inspect selected hatches";
  if (message.starts_with("BLOCKTREE")) return "BLOCKTREE / BT · wheel to browse hierarchy";
  return std::string(message);
}

SuchIdentity suchIdentityOf(const Document& document) {
  const SuchResults& such = document.suchResults;
  return {such.active, such.first, such.second};
}

}  // namespace

void AppWindow::applyCommandReply(const CommandReply& reply) {
  statusText = reply.message;
  host.setCommandLineText("");

  const bool hostRequest = reply.kind >= kFirstHostRequest && reply.kind <= kLastHostRequest;
  // The window actions of the other requests come with the dialogs that carry them out; until
  // then the runtime's description stays the status and the request is journaled.
  if (reply.kind == kRevcloudReview) {
    if (isReviewSnapshotId(reply.payload))
      captureRevcloudReview(std::stoull(reply.payload));
    else
      statusText = kInvalidReviewSnapshot;
  }
  if (reply.kind == kOpenReviewArchive) openReviewArchive();
  if (reply.kind == kReplyListOverlay) applyListOverlay(reply);
  if (reply.kind == kAreaCsv) runAreaCsv();
  if (reply.kind == kExportDwg) exportDwgDialog();
  if (reply.kind == kImportDwg) openCadObjectsDialog();
  if (reply.kind == kXattach) showXattachDialog();
  if (reply.kind == kLayerImportKeep) importLayersDialog(LayerMergeMode::Keep);
  if (reply.kind == kLayerImportReplace) importLayersDialog(LayerMergeMode::Replace);
  if (reply.kind == kLayerImportRename) importLayersDialog(LayerMergeMode::Rename);
  if (reply.kind == kImportThreeDm) importThreeDm();
  if (reply.kind == kExportThreeDm) exportThreeDm();
  if (reply.kind == kOrtho5) runOrtho5();
  if (reply.kind == kImportPdf || reply.kind == kImportAi) importArtwork(reply.kind == kImportAi);
  if (reply.kind == kImportSvg) importSvg();
  if (reply.kind == kExportSvg) exportSvg();
  if (reply.kind == kImportImage) importImage();
  if (reply.kind == kExportPdf) runPlot(false);
  if (reply.kind == kPlot) runPlot(true);
  if (reply.kind == kImportCtb) importCtbPlotStyle();

  if (reply.ok && reply.changed) applyViewChange();
  // XREFEDIT leaves the picked reference in the drawing; its source opens in a tab of its own.
  if (reply.ok && reply.changed && runtime.lastLine == "XREFEDIT" && document.editScopeRoot != 0)
    openXrefSourceForEdit(std::exchange(document.editScopeRoot, 0));
  // While a reference is edited in place the imported composite would draw over its edits.
  if (reply.ok && document.editScopeRoot != 0 && document.dwgGpuScene) {
    document.dwgGpuScene.reset();
    renderer.invalidateScene();
  }

  // A new SUCH result brings the side panel to its first page, which lists it.
  if (const SuchIdentity such = suchIdentityOf(document);
      such != commandLineState.lastSuchIdentity) {
    commandLineState.lastSuchIdentity = such;
    if (such.active != 0) {
      chromeState.panelPage = kPanelPageProperties;
      chromeState.layerColorPickerOpen = false;
    }
    updateLayout();
  }

  if (reply.ok && (reply.changed || hostRequest)) {
    draftingAids.invalidate();
    hoverHighlight = false;
    journalCommand(reply.message.empty() ? runtime.lastLine : reply.message);
  }
  // Any reply may have changed the drawing or its selection.
  renderer.invalidateScene();
  invalidate();
  focusCommandLine();
}

void AppWindow::applyListOverlay(const CommandReply& reply) {
  commandLineState.listOverlay.rows.clear();
  std::string_view rest = reply.payload;
  while (true) {
    const std::size_t end = rest.find('\n');
    commandLineState.listOverlay.rows.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  commandLineState.listOverlay.visible = true;
  commandLineState.listOverlay.height =
      std::max(commandLineState.listOverlay.height, kListOverlayMinHeight);
  commandLineState.listOverlay.scroll = 0.0f;
  statusText = browsingHint(reply.message);
}

void AppWindow::applyViewChange() {
  if (runtime.lastLine == "BLOCKEDIT") {
    viewStack.push_back({viewCentre, viewScale});
    draftingAids.invalidate();
    hoverHighlight = false;
    cursorMarker = false;
    const BlockEditFrame frame = document.blockEditFrame();
    if (!frame.isValid()) return;
    const platform::CanvasRect pane = activePaneRect();
    const ViewFit fit =
        fitViewToBounds(frame.worldBounds, pane.width(), pane.height(), kBlockEditFitFill);
    if (!fit.valid) return;
    viewCentre = fit.centre;
    viewScale = fit.scale;
    return;
  }
  if (runtime.lastLine == "BCLOSE") {
    draftingAids.invalidate();
    hoverHighlight = false;
    cursorMarker = false;
    if (viewStack.empty()) return;
    viewCentre = viewStack.back().centre;
    viewScale = viewStack.back().scale;
    viewStack.pop_back();
  }
}

}  // namespace kv::ui
