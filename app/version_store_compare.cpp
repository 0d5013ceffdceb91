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
constexpr double kMinComparePaneWidth = 80.0;
// How long the window waits at exit for a compare worker inside an importer.
constexpr std::chrono::seconds kWorkerExitWait{2};

}  // namespace

void AppWindow::startMviewCompare(std::vector<std::string> tokens) {
  if (versionProjectRoot.empty()) {
    statusText = "Use GITINIT before MVIEW Compare";
    return;
  }
  const std::filesystem::path active = activeTabPath();
  const kalvgit::Status inside = kalvgit::checkActiveDrawing(versionProjectRoot, active);
  if (!inside.ok) {
    statusText = "KalvGit: " + inside.message;
    return;
  }
  std::string drawing = kalvgit::relativeProjectPath(versionProjectRoot, active).value_or("");
  versionStore.shown = true;
  versionStore.mode = VersionStorePanel::kCompare;
  updateLayout();
  mviewCompare.reset();
  const double width = std::max(
      static_cast<double>(layout.canvas.right - layout.canvas.left - kComparePaneGap) * 0.5,
      kMinComparePaneWidth);
  const double height = layout.canvas.bottom - layout.canvas.top;
  mviewLoader->start(versionProjectRoot, std::move(tokens), std::move(drawing), width, height);
  syncCompareView();
  updateLayout();
  statusText = "KalvGit MVIEW: loading verified snapshots (GITCOMPARE CANCEL to stop)";
  host.setTimer(kTimerMviewCompare, kMviewPollPeriodMs);
  invalidate();
}

void AppWindow::pollMviewCompare() {
  std::optional<kalvgit::AsyncCompareLoader::Finished> finished = mviewLoader->takeResult();
  if (!finished) return;
  host.killTimer(kTimerMviewCompare);
  if (!versionStore.shown || versionStore.mode != VersionStorePanel::kCompare) {
    mviewCompare.reset();
  } else if (versionProjectRoot.empty() ||
             !kalvgit::checkActiveDrawing(versionProjectRoot, activeTabPath()).ok) {
    mviewCompare.reset();
    statusText = "KalvGit MVIEW discarded: active drawing changed project";
  } else {
    statusText = finished->reply.message;
    if (finished->reply.ok && finished->compare) {
      mviewCompare = std::move(finished->compare);
      renderer.invalidateScene();
    }
  }
  syncCompareView();
  updateLayout();
  invalidate();
}

void AppWindow::cancelMviewLoad() {
  mviewLoader->cancel();
  host.killTimer(kTimerMviewCompare);
  syncCompareView();
}

void AppWindow::endMviewCompare() {
  cancelMviewLoad();
  mviewCompare.reset();
  syncCompareView();
}

bool AppWindow::cancelMviewOnEscape() {
  if (!mviewLoader->isBusy()) return false;
  cancelMviewLoad();
  statusText = "KalvGit MVIEW cancelled";
  updateLayout();
  invalidate();
  return true;
}

bool AppWindow::finishMviewWorker() {
  endMviewCompare();
  return mviewLoader->waitForWorkerEnd(kWorkerExitWait);
}

void AppWindow::releaseDrawingLocks() {
  tabLocks.clear();
  importLock.release();
  sessionLock.release();
}

void AppWindow::syncCompareView() {
  versionStore.compareLoaderBusy = mviewLoader->isBusy();
  if (mviewCompare)
    versionStore.compareRevisions = {mviewCompare->sides[0].commitId,
                                     mviewCompare->sides[1].commitId};
  else
    versionStore.compareRevisions.reset();
}

void AppWindow::paintComparePanes() {
  const float paneWidth =
      std::max((layout.canvas.right - layout.canvas.left - kComparePaneGap) * 0.5f, 1.0f);
  const InteractionOverlay none;
  for (int pane = 0; pane < 2; ++pane) {
    Layout paneLayout = layout;
    paneLayout.canvas.left = layout.canvas.left + pane * (paneWidth + kComparePaneGap);
    paneLayout.canvas.right = paneLayout.canvas.left + paneWidth;
    const kalvgit::CompareSide& side = mviewCompare->sides[static_cast<std::size_t>(pane)];
    renderer.drawScene(paneLayout, side.document ? *side.document : emptyCompareSide,
                       mviewCompare->viewScale, mviewCompare->viewCentre, false, none, false,
                       nullptr);
    if (!renderer.target()) return;
  }
}

}  // namespace kv::ui
