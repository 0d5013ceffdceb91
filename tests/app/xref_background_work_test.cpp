// Background reference work as the window runs it: when a restore is queued, results that wait
// for their tab, drawings that moved on while a task ran, attaches in order and their failures,
// the window closing under a running task, and the spatial index warmed for large drawings.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/xref_spatial_warmup.h"
#include "tests/app/xref_window_fixture.h"
#include "xref/xref_registry.h"

namespace kv::ui {
namespace {

// Queues restores and attaches on a window, lets the background task finish, delivers its posted
// result and checks what reached the drawing, the status line and the queues. Both kinds of work
// share one future, xrefWorkFuture, so xrefWorkIsAttach is needed to tell which is in flight. Work
// behind the running task sits in pendingXrefWork, and an attach result whose tab is not active
// sits in finishedXrefWork. Where a test waits on the future itself, it does so before pumping, so
// that the result is there to deliver. The last test stands apart and checks when the spatial
// index is warmed.
bool restoreRunning(XrefWindow& w) {
  return w.window.xrefWorkFuture.valid() && !w.window.xrefWork.xrefWorkIsAttach;
}

TEST(XrefBackgroundWork, ActivationQueuesOneRestoreForADrawingWithoutItsRegistry) {
  XrefWindow w;
  w.addReferenceDefinition(portablePathString(w.root / "a.dxf"));
  w.window.activateDocumentView(w.window.currentTabView());
  EXPECT_TRUE(restoreRunning(w));
  EXPECT_EQ(w.window.xrefWork.xrefWorkTabId, w.activeTabId());
  EXPECT_EQ(w.host.timers.count(kTimerXrefWork), 1u);
  // Activating again while the restore is in flight must not queue a second one behind it.
  w.window.activateDocumentView(w.window.currentTabView());
  EXPECT_TRUE(w.window.xrefWork.pendingXrefWork.empty());

  w.finishTask();
  EXPECT_EQ(w.window.statusText, "XREF background dependencies ready");
  ASSERT_TRUE(w.window.document.xrefRegistry);
  ASSERT_EQ(w.window.document.xrefRegistry->placementsOf(0).size(), 1u);
  EXPECT_EQ(w.window.document.xrefTree.nodes.size(), 1u);
  EXPECT_FALSE(w.window.xrefWorkFuture.valid());
  EXPECT_EQ(w.host.timers.count(kTimerXrefWork), 0u);
  EXPECT_EQ(w.tasksStarted, 1);

  // With its registry the drawing needs nothing more.
  w.window.activateDocumentView(w.window.currentTabView());
  EXPECT_FALSE(w.window.xrefWorkFuture.valid());
}

TEST(XrefBackgroundWork, ADrawingWithARegistryOrALiveLinkIsNeverRestored) {
  XrefWindow w;
  w.addReferenceDefinition("a.dxf");
  auto registry = std::make_shared<XrefRegistry>();
  // The local pointer keeps the weak link alive while the document holds no strong one; a live
  // link alone is enough to stop a restore.
  w.window.document.xrefRegistryWeak = registry;
  w.window.activateDocumentView(w.window.currentTabView());
  EXPECT_FALSE(w.window.xrefWorkFuture.valid());
  w.window.document.xrefRegistry = registry;
  w.window.activateDocumentView(w.window.currentTabView());
  EXPECT_FALSE(w.window.xrefWorkFuture.valid());
  EXPECT_TRUE(w.window.xrefWork.pendingXrefWork.empty());
}

TEST(XrefBackgroundWork, ABlockTreeEditWhileTheRestoreRunsDropsItAndRestoresAfresh) {
  XrefWindow w;
  w.addReferenceDefinition(portablePathString(w.root / "a.dxf"));
  w.window.scheduleXrefDependencyRestore();
  ASSERT_TRUE(restoreRunning(w));
  // Changes the block tree after the restore was queued, so its result no longer fits the drawing.
  w.window.document.blocks.addDefinition("LATER", "", {0.0, 0.0});
  w.releaseTask();
  w.window.xrefWorkFuture.wait();
  // Pumping drops the stale result and starts the next restore in the same call; holding first
  // keeps that one in flight for the checks below.
  w.hold();
  w.host.pumpPosted();
  EXPECT_FALSE(w.window.document.xrefRegistry);
  EXPECT_TRUE(restoreRunning(w)) << "a fresh restore from the edited drawing";
  w.finishTask();
  EXPECT_TRUE(w.window.document.xrefRegistry);
  EXPECT_EQ(w.tasksStarted, 2);
}

TEST(XrefBackgroundWork, ARestoreOfAMovedDrawingIsDroppedSilently) {
  XrefWindow w;
  w.addReferenceDefinition(portablePathString(w.root / "a.dxf"));
  w.window.scheduleXrefDependencyRestore();
  ASSERT_TRUE(restoreRunning(w));
  // Save As gave the tab another path while the task ran.
  ASSERT_TRUE(w.window.sessions.renameActiveTab((w.root / "moved.kvbin").string(), "moved"));
  // A marker text: a dropped result that still reported anything would overwrite it.
  w.window.statusText = "Saved";
  w.releaseTask();
  w.window.xrefWorkFuture.wait();
  w.host.pumpPosted();
  EXPECT_EQ(w.window.statusText, "Saved");
  EXPECT_FALSE(w.window.document.xrefRegistry);
  EXPECT_TRUE(w.window.xrefWork.finishedXrefWork.empty());
}

TEST(XrefBackgroundWork, AttachesRunInOrderEachWithItsOwnStatus) {
  XrefWindow w;
  const std::size_t entries = w.journal().entries().size();
  w.window.queueXrefAttach(w.root / "a.dxf", {0, 0, 1, 0, 0});
  EXPECT_EQ(w.window.statusText, "XREF queued in background: a.dxf");
  // The first attach is already running, so only this one counts as pending. Its X of 50
  // identifies it later, which shows that the order was kept.
  w.window.queueXrefAttach(w.root / "a.dxf", {50, 0, 1, 0, 0});
  EXPECT_EQ(w.window.xrefWork.pendingXrefWork.size(), 1u);
  EXPECT_TRUE(w.window.xrefWork.xrefWorkIsAttach);

  w.finishTask();
  EXPECT_EQ(w.window.statusText, "XREF attached in background: a.dxf");
  EXPECT_EQ(w.window.document.blocks.instances().size(), 1u);
  EXPECT_EQ(w.journal().entries().back().label, "XATTACH");
  EXPECT_TRUE(w.window.xrefWorkFuture.valid()) << "the second attach starts next";
  w.window.xrefWorkFuture.wait();
  w.host.pumpPosted();
  EXPECT_EQ(w.window.document.blocks.instances().size(), 2u);
  EXPECT_EQ(w.window.document.blocks.instances().back().placement.tx, 50.0);
  EXPECT_EQ(w.journal().entries().size(), entries + 2);
}

TEST(XrefBackgroundWork, AMissingSourceFailsTheAttach) {
  XrefWindow w;
  w.window.queueXrefAttach(w.root / "gone.dxf", {0, 0, 1, 0, 0});
  w.finishTask();
  // rfind with position 0 matches only at the start, so this is a prefix test; the size check then
  // requires a reason after the prefix.
  EXPECT_EQ(w.window.statusText.rfind("XATTACH failed: ", 0), 0u) << w.window.statusText;
  EXPECT_GT(w.window.statusText.size(), std::string("XATTACH failed: ").size());
  EXPECT_TRUE(w.window.document.blocks.instances().empty());
}

TEST(XrefBackgroundWork, AnAttachResultWaitsForItsTabAndGoesWithIt) {
  XrefWindow w;
  const std::uint64_t first = w.activeTabId();
  w.window.queueXrefAttach(w.root / "a.dxf", {0, 0, 1, 0, 0});
  w.window.newDrawingTab();
  const std::uint64_t second = w.activeTabId();
  ASSERT_NE(first, second);
  // The task ends while the second tab is active, so its result is parked and the attach reaches
  // neither drawing until the first tab is selected again.
  w.finishTask();
  EXPECT_TRUE(w.window.document.blocks.instances().empty());
  EXPECT_EQ(w.window.xrefWork.finishedXrefWork.size(), 1u);
  ASSERT_TRUE(w.window.switchTab(first));
  EXPECT_EQ(w.window.document.blocks.instances().size(), 1u);
  EXPECT_TRUE(w.window.xrefWork.finishedXrefWork.empty());

  // A closed tab's result is dropped, and so is the attach still waiting behind it.
  w.hold();
  const int started = w.tasksStarted;
  w.window.queueXrefAttach(w.root / "a.dxf", {0, 0, 1, 0, 0});
  w.window.queueXrefAttach(w.root / "a.dxf", {5, 0, 1, 0, 0});
  ASSERT_TRUE(w.window.switchTab(second));
  // Answers the question that closing the changed first tab may raise, so that the close goes
  // through.
  w.host.yesNoAnswers = {platform::ui::MessageBoxAnswer::kYes};
  ASSERT_TRUE(w.window.closeTab(first));
  w.finishTask();
  // Gives the second attach a chance to run, had it been started; the count of started + 1 shows
  // that only the first one was.
  w.finishTask();
  EXPECT_EQ(w.tasksStarted, started + 1);
  EXPECT_TRUE(w.window.xrefWork.finishedXrefWork.empty());
  EXPECT_TRUE(w.window.document.blocks.instances().empty());
}

TEST(XrefBackgroundWork, ItsTimerTicksNoOtherTimersWork) {
  XrefWindow w;
  ASSERT_TRUE(w.host.timers.contains(kTimerFirstRunAppload));
  w.send(platform::ui::kWmTimer, kTimerXrefWork);
  EXPECT_TRUE(w.host.timers.contains(kTimerFirstRunAppload));
}

TEST(XrefBackgroundWork, NothingIsPostedToADestroyedWindow) {
  XrefWindow w;
  w.window.queueXrefAttach(w.root / "a.dxf", {0, 0, 1, 0, 0});
  w.send(platform::ui::kWmDestroy);
  // Empties the queue after the destroy, so the last check sees only what the finishing task would
  // post.
  w.host.takePosted();
  w.releaseTask();
  w.window.xrefWorkFuture.wait();
  EXPECT_TRUE(w.host.takePosted().empty());
}

TEST(XrefSpatialWarmup, OnlyDrawingsOfFiftyThousandEntitiesAreWarmed) {
  // One entity below the threshold and exactly at it, so an off-by-one in the comparison shows up.
  for (const std::size_t count : {kSpatialWarmupEntityCount - 1, kSpatialWarmupEntityCount}) {
    Document drawing;
    for (std::size_t i = 0; i < count; ++i) {
      Vec2 a{static_cast<double>(i), 0.0};
      Vec2 b{static_cast<double>(i), 1.0};
      drawing.store.addLine(a, b, drawing.defaultEntityStyle());
    }
    // Set by hand so that a cleared flag can only come from warmSpatialIndex; below the threshold
    // it has to stay 1.
    drawing.store.spatialStale = 1;
    warmSpatialIndex(drawing);
    EXPECT_EQ(drawing.store.spatialStale, count == kSpatialWarmupEntityCount ? 0 : 1) << count;
  }
}

}  // namespace
}  // namespace kv::ui
