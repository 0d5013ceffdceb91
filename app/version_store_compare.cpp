// MVIEW compare in the window: starting a load on the compare page, polling for its outcome,
// cancelling it, and the two read-only panes.
#include <string>
#include <vector>

#include "app/app_window.h"
#include "kalvgit/project_paths.h"

namespace kv::ui {
namespace {

// The gap between the two compare panes, and the narrowest pane a compare is fitted to.
constexpr float kComparePaneGap = 10.0f;
// A floor for the size handed to the loader: a canvas 150 wide would give (150 - 10) * 0.5 = 70,
// so 80 is passed instead. Painting has its own floor of 1.
constexpr double kMinComparePaneWidth = 80.0;
// How long the window waits at exit for a compare worker inside an importer.
constexpr std::chrono::seconds kWorkerExitWait{2};

}  // namespace

// Both checks come before any state changes, so a refused start sets the status text and leaves
// the page, the compare shown and a load under way as they were.
void AppWindow::startMviewCompare(std::vector<std::string> tokens) {
  if (versionProject.versionProjectRoot.empty()) {
    statusText = "Use GITINIT before MVIEW Compare";
    return;
  }
  const std::filesystem::path active = activeTabPath();
  const kalvgit::Status inside =
      kalvgit::checkActiveDrawing(versionProject.versionProjectRoot, active);
  if (!inside.ok) {
    statusText = "KalvGit: " + inside.message;
    return;
  }
  std::string drawing =
      kalvgit::relativeProjectPath(versionProject.versionProjectRoot, active).value_or("");
  versionProject.versionStore.shown = true;
  versionProject.versionStore.mode = VersionStorePanel::kCompare;
  // The page is switched and laid out first because the pane size below is read from
  // layout.canvas. A canvas 1010 wide then gives panes of 500.
  updateLayout();
  versionProject.mviewCompare.reset();
  const double width = std::max(
      static_cast<double>(layout.canvas.right - layout.canvas.left - kComparePaneGap) * 0.5,
      kMinComparePaneWidth);
  const double height = layout.canvas.bottom - layout.canvas.top;
  versionProject.mviewLoader->start(versionProject.versionProjectRoot, std::move(tokens),
                                    std::move(drawing), width, height);
  // Follows start() because it reads the loader's busy state; the second layout then works from
  // the updated panel fields.
  syncCompareView();
  updateLayout();
  statusText = "KalvGit MVIEW: loading verified snapshots (GITCOMPARE CANCEL to stop)";
  host.setTimer(kTimerMviewCompare, kMviewPollPeriodMs);
  invalidate();
}

// Runs on each timer tick. Without a result it returns with the timer still going; once a result
// is taken the timer is stopped, and the result is then shown or dropped.
void AppWindow::pollMviewCompare() {
  std::optional<kalvgit::AsyncCompareLoader::Finished> finished =
      versionProject.mviewLoader->takeResult();
  if (!finished) return;
  host.killTimer(kTimerMviewCompare);
  // The page may have been left, or the active tab changed, while the worker ran. A result for a
  // page no longer shown is dropped without touching the status text.
  if (!versionProject.versionStore.shown ||
      versionProject.versionStore.mode != VersionStorePanel::kCompare) {
    versionProject.mviewCompare.reset();
  } else if (versionProject.versionProjectRoot.empty() ||
             !kalvgit::checkActiveDrawing(versionProject.versionProjectRoot, activeTabPath()).ok) {
    versionProject.mviewCompare.reset();
    statusText = "KalvGit MVIEW discarded: active drawing changed project";
  } else {
    statusText = finished->reply.message;
    // A failed reply still shows its message, but no compare is stored.
    if (finished->reply.ok && finished->compare) {
      versionProject.mviewCompare = std::move(finished->compare);
      renderer.invalidateScene();
    }
  }
  syncCompareView();
  updateLayout();
  invalidate();
}

// Stops the load but keeps a compare already loaded. It neither lays out nor repaints, so a caller
// that stays on screen does both, as cancelMviewOnEscape does.
void AppWindow::cancelMviewLoad() {
  versionProject.mviewLoader->cancel();
  host.killTimer(kTimerMviewCompare);
  syncCompareView();
}

void AppWindow::endMviewCompare() {
  cancelMviewLoad();
  versionProject.mviewCompare.reset();
  // The sync inside cancelMviewLoad ran while the compare was still set, so a second one is needed
  // to clear the revisions.
  syncCompareView();
}

bool AppWindow::cancelMviewOnEscape() {
  if (!versionProject.mviewLoader->isBusy()) return false;
  cancelMviewLoad();
  statusText = "KalvGit MVIEW cancelled";
  updateLayout();
  invalidate();
  return true;
}

bool AppWindow::finishMviewWorker() {
  endMviewCompare();
  return versionProject.mviewLoader->waitForWorkerEnd(kWorkerExitWait);
}

void AppWindow::releaseDrawingLocks() {
  tabLocks.clear();
  importLock.release();
  sessionLock.release();
}

// Copies the loader's busy state and the two commit ids into the panel's state. Call it after
// changing either source, or the panel keeps stale values.
void AppWindow::syncCompareView() {
  versionProject.versionStore.compareLoaderBusy = versionProject.mviewLoader->isBusy();
  if (versionProject.mviewCompare)
    versionProject.versionStore.compareRevisions = {versionProject.mviewCompare->sides[0].commitId,
                                                    versionProject.mviewCompare->sides[1].commitId};
  else
    versionProject.versionStore.compareRevisions.reset();
}

// Requires a loaded compare, since mviewCompare is dereferenced unchecked. A canvas from 0 to 1010
// gives panes 0 to 500 and 510 to 1010.
void AppWindow::paintComparePanes() {
  const float paneWidth =
      std::max((layout.canvas.right - layout.canvas.left - kComparePaneGap) * 0.5f, 1.0f);
  const InteractionOverlay none;
  for (int pane = 0; pane < 2; ++pane) {
    Layout paneLayout = layout;
    paneLayout.canvas.left = layout.canvas.left + pane * (paneWidth + kComparePaneGap);
    paneLayout.canvas.right = paneLayout.canvas.left + paneWidth;
    const kalvgit::CompareSide& side =
        versionProject.mviewCompare->sides[static_cast<std::size_t>(pane)];
    // Both sides are drawn with one scale and centre, so the same drawing point falls at the same
    // place in each pane. A side without a document is drawn from emptyCompareSide.
    renderer.drawScene(paneLayout, side.document ? *side.document : versionProject.emptyCompareSide,
                       versionProject.mviewCompare->viewScale,
                       versionProject.mviewCompare->viewCentre, false, none, false, nullptr);
    if (!renderer.target()) return;
  }
}

}  // namespace kv::ui
