// The window's reference tabs: XATTACH's dialog and placement line, XREFEDIT opening a source in
// a tab of its own (or refusing), publishing the source to its hosts, and the source column.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "compute/dwg_gpu_scene_cache.h"
#include "document_io/session/drawing_session_lock.h"
#include "render/view/view_fit.h"
#include "render/view/visible_bounds.h"
#include "tests/app/xref_window_fixture.h"
#include "xref/attach/xref_attach.h"
#include "xref/source_drawing/xref_restore.h"
#include "xref/xref_registry.h"

namespace kv::ui {
namespace {

namespace msg = platform::ui;

// Covers attaching a reference, editing its source in a tab of its own, and previewing it from the
// source column. AttachedWindow gives most of these tests their start: it imports a.dxf and
// attaches it directly, without the background queue, then keeps the instance id, the registry and
// the source id. Opening a source or switching tabs changes which drawing window.document is, so
// tests reach the host's registry through the fixture rather than through the window. The tests of
// the attach dialog and of the read-only preview start from a plain XrefWindow instead.
struct AttachedWindow : XrefWindow {
  AttachedWindow() {
    source = importXrefSourceDocument(root / "a.dxf");
    std::string error;
    EXPECT_TRUE(attachXref(window.document, {}, root / "a.dxf", source, {0, 0, 1, 0, 0}, &error))
        << error;
    instance = window.document.blocks.instances().back().instanceId;
    registry = window.document.xrefRegistry;
    sourceId = source->xrefOwnerKey;
  }
  // Looks the source up by id on each call, so a test sees the state after a publish instead of
  // holding a reference across it. A missing source throws, since there is no record to return.
  const XrefSource& record() {
    for (const XrefSource& s : registry->sources())
      if (s.id == sourceId) return s;
    throw std::logic_error("no source");
  }

  std::shared_ptr<Document> source;
  // Shared with the host document, so it stays reachable while the source tab, whose document has
  // no registry, is active.
  std::shared_ptr<XrefRegistry> registry;
  std::uint64_t instance = 0;
  std::uint64_t sourceId = 0;
};

TEST(Xattach, TheDialogPrefillsThePlacementAndTheLineQueuesTheAttach) {
  XrefWindow w;
  // The cursor's drawing point becomes the prefilled insertion point, followed by scale 1 and
  // rotation 0.
  w.window.cursorDrawingPoint = {12.5, 3.0};
  w.host.fileAnswers.push_back(msg::FileChoice{(w.root / "a.dxf").string()});
  CommandReply reply;
  reply.kind = 5;
  reply.message = "XATTACH";
  w.window.applyCommandReply(reply);
  ASSERT_EQ(w.host.fileDialogs.size(), 1u);
  EXPECT_EQ(w.host.fileDialogs[0].filters.at(0).name, "External CAD drawings (*.dwg;*.dxf)");
  EXPECT_EQ(w.host.fileDialogs[0].filters.at(0).pattern, "*.dwg;*.dxf");
  EXPECT_EQ(w.host.commandLine, "12.500000,3.000000 1 0");
  EXPECT_EQ(w.window.statusText,
            "XATTACH: insertion X,Y, scale, rotation degrees. Press Enter to attach.");

  // A lone X is no point: the line is refused, but the chosen path is kept so that the user can
  // correct the input, and no task starts.
  w.submit("10");
  EXPECT_EQ(w.window.statusText, "XATTACH: Enter X,Y [scale] [rotation-degrees]");
  EXPECT_EQ(w.window.xrefWork.pendingXattachPath, w.root / "a.dxf");
  EXPECT_FALSE(w.window.xrefWorkFuture.valid());

  // Scale and rotation may be left out. Accepting the line clears both the waiting path and the
  // command line before the task has finished.
  w.submit("10,20");
  EXPECT_EQ(w.window.statusText, "XREF queued in background: a.dxf");
  EXPECT_TRUE(w.window.xrefWork.pendingXattachPath.empty());
  EXPECT_EQ(w.host.commandLine, "");
  w.finishTask();
  ASSERT_EQ(w.window.document.blocks.instances().size(), 1u);
  EXPECT_EQ(w.window.document.blocks.instances()[0].placement.tx, 10.0);
  EXPECT_EQ(w.window.document.blocks.instances()[0].placement.ty, 20.0);
}

TEST(Xattach, IsRefusedWhileACadImportRunsAndEscDropsTheWaitingSource) {
  XrefWindow w;
  // Marks an import as running; the refusal has to come before the file dialog is shown.
  w.window.cadImport.cadImportProgress.begin("Importing");
  w.window.showXattachDialog();
  EXPECT_EQ(w.window.statusText, "Finish the current DWG import before XATTACH");
  EXPECT_TRUE(w.host.fileDialogs.empty());

  // Set directly, because the refused dialog above leaves no path waiting.
  w.window.xrefWork.pendingXattachPath = w.root / "a.dxf";
  w.press(msg::kVkEscape);
  EXPECT_TRUE(w.window.xrefWork.pendingXattachPath.empty());
}

TEST(XrefEdit, RefusalsLeaveTheTabsAsTheyWere) {
  AttachedWindow w;
  const std::size_t tabs = w.window.sessions.tabs().size();
  // An ordinary block instance with no reference behind it.
  const std::uint64_t plain = addBlockInstance(w.window.document);
  w.window.document.blocks.findInstance(plain)->handle = "P1";
  EXPECT_FALSE(w.window.openXrefSourceForEdit(plain));
  EXPECT_EQ(w.window.statusText, "Selected INSERT is not an XREF");

  // Locked by another session: nothing opens and no lock is left behind.
  {
    // The inner scope ends this claim, so if the claim after it fails, the refused open must have
    // left a lock behind.
    DrawingSessionLock elsewhere;
    ASSERT_TRUE(elsewhere.claim(w.root / "a.dxf"));
    w.host.messageBoxes.clear();
    EXPECT_FALSE(w.window.openXrefSourceForEdit(w.instance));
    EXPECT_EQ(w.window.sessions.tabs().size(), tabs);
  }
  DrawingSessionLock after;
  EXPECT_TRUE(after.claim(w.root / "a.dxf"));
  // Given up again so that the tab below can claim the same file.
  after.release();

  // Open in a tab of its own: that tab is selected and nothing more opens.
  const std::uint64_t hostTab = w.activeTabId();
  w.window.newDrawingTab();
  const std::uint64_t ownTab = w.activeTabId();
  // The claim stored under the tab's id is what makes the source count as open there; the drawing
  // itself is never loaded into that tab.
  ASSERT_TRUE(w.window.tabLocks[ownTab].claim(w.root / "a.dxf"));
  ASSERT_TRUE(w.window.switchTab(hostTab));
  // False although the active tab changes: the source was found elsewhere, not opened for editing,
  // so xrefEditTabs stays empty.
  EXPECT_FALSE(w.window.openXrefSourceForEdit(w.instance));
  EXPECT_EQ(w.activeTabId(), ownTab);
  EXPECT_EQ(w.window.sessions.tabs().size(), tabs + 1);
  EXPECT_TRUE(w.window.tabState.xrefEditTabs.empty());
  ASSERT_TRUE(w.window.switchTab(hostTab));

  // The other tab still holds its claim, so this message shows that the load state is looked at
  // before the open tab.
  w.registry->registerSourceState(w.root / "a.dxf", kXrefSourceLoadFailed);
  EXPECT_FALSE(w.window.openXrefSourceForEdit(w.instance));
  EXPECT_EQ(w.window.statusText, "XREF source is unloaded or missing");
  EXPECT_EQ(w.window.sessions.tabs().size(), tabs + 1);
}

TEST(XrefEdit, TheSourceOpensOnceInItsOwnTabAndPublishesToItsHosts) {
  AttachedWindow w;
  const std::uint64_t hostTab = w.activeTabId();
  // The edit scope names the picked reference and the last line names the command; together with a
  // changed reply they make the window open the source.
  w.window.document.editScopeRoot = w.instance;
  w.window.runtime.lastLine = "XREFEDIT";
  CommandReply reply;
  reply.changed = true;
  w.window.applyCommandReply(reply);
  EXPECT_EQ(w.window.statusText, "Editing XREF source \u00B7 a.dxf");
  const std::uint64_t sourceTab = w.activeTabId();
  ASSERT_NE(sourceTab, hostTab);
  EXPECT_EQ(w.window.sessions.findTab()->displayName, "a.dxf");
  EXPECT_EQ(w.journal().entries().front().label, "XREF source a.dxf");
  ASSERT_TRUE(w.window.activeTabState());
  EXPECT_EQ(w.window.activeTabState()->sourceId, w.sourceId);
  EXPECT_EQ(w.window.document.xrefOwnerKey, w.sourceId);
  EXPECT_FALSE(w.window.document.xrefRegistry);

  // The picked reference was taken out of the host drawing.
  ASSERT_TRUE(w.window.switchTab(hostTab));
  EXPECT_EQ(w.window.document.editScopeRoot, 0u);
  const std::size_t tabs = w.window.sessions.tabs().size();
  // True this time, unlike for a tab that merely holds the lock: the existing edit tab is selected
  // again. It stays active, so the line added below goes into the source drawing.
  EXPECT_TRUE(w.window.openXrefSourceForEdit(w.instance));
  EXPECT_EQ(w.activeTabId(), sourceTab);
  EXPECT_EQ(w.window.sessions.tabs().size(), tabs);

  // Two publishes: the file is rewritten and every host reaches the new drawing.
  const std::uint64_t loads = w.record().loadCount;
  Vec2 a{0, 0};
  Vec2 b{0, 300};
  w.window.document.store.addLine(a, b, w.window.document.defaultEntityStyle());
  ASSERT_TRUE(w.window.save());
  EXPECT_EQ(w.window.statusText, "XREF source saved and host references refreshed");
  ASSERT_TRUE(w.window.save());
  // One load for each save, including the second, which had no new edits to write.
  EXPECT_EQ(w.record().loadCount, loads + 2);
  EXPECT_EQ(w.record().document->store.entityIds().size(), 2u);
  // Reads the file back from disk, so the count of 2, the original line and the added one, does
  // not rest on the drawing in memory.
  EXPECT_EQ(importXrefSourceDocument(w.root / "a.dxf")->store.entityIds().size(), 2u);
  ASSERT_TRUE(w.window.switchTab(hostTab));
  const std::optional<Aabb2> bounds = visibleBoundsWithXrefs(w.window.document, false, false);
  ASSERT_TRUE(bounds);
  // The original line ends at y = 1, so only the published line up to y = 300 can reach this; 299
  // leaves room for rounding.
  EXPECT_GE(bounds->maxY, 299.0);
}

TEST(XrefEdit, AReferenceEditedInPlaceDropsTheImportedComposite) {
  AttachedWindow w;
  // An empty cache is enough, since only its presence is checked.
  w.window.document.dwgGpuScene = std::make_shared<compute::DwgGpuSceneCache>();
  CommandReply reply;
  reply.ok = false;
  w.window.document.editScopeRoot = w.instance;
  w.window.applyCommandReply(reply);
  EXPECT_TRUE(w.window.document.dwgGpuScene) << "a refusal changes nothing";
  reply.ok = true;
  w.window.applyCommandReply(reply);
  EXPECT_FALSE(w.window.document.dwgGpuScene);
}

TEST(XrefSourceColumn, TheHostALinkedDrawingAndAGoneOne) {
  AttachedWindow w;
  const std::vector<DocumentTabItem> items = w.window.tabStripItems();
  ASSERT_GE(items.size(), 2u);
  // Clicks aim at the middle of an item, clear of its edges.
  const auto centreOf = [](const DocumentTabItem& item) {
    return std::pair{(item.rect.left + item.rect.right) / 2,
                     (item.rect.top + item.rect.bottom) / 2};
  };
  const double scaleBefore = w.window.viewScale;
  auto [lx, ly] = centreOf(items[1]);
  EXPECT_TRUE(w.window.clickXrefSourceTab(lx, ly));
  EXPECT_EQ(w.window.statusText,
            "XREF raster navigation preview \u00B7 a.dxf \u00B7 XREFEDIT for original precision");
  EXPECT_EQ(w.window.tabState.previewedXrefSource, items[1].id);
  EXPECT_NE(w.window.viewScale, scaleBefore);
  // Framed on the linked drawing's one line, (0, 0) to (10, 1), filling 0.84 of the pane.
  const platform::CanvasRect pane = w.window.paneRect(w.window.splitView.activePane);
  const ViewFit fit = fitViewToBounds({0, 0, 10, 1}, pane.width(), pane.height(), 0.84);
  ASSERT_TRUE(fit.valid);
  EXPECT_DOUBLE_EQ(w.window.viewScale, fit.scale);
  EXPECT_DOUBLE_EQ(w.window.viewCentre.x, 5.0);
  EXPECT_DOUBLE_EQ(w.window.viewCentre.y, 0.5);

  auto [hx, hy] = centreOf(items[0]);
  EXPECT_TRUE(w.window.clickXrefSourceTab(hx, hy));
  EXPECT_EQ(w.window.statusText, "Host drawing");
  EXPECT_EQ(w.window.tabState.previewedXrefSource, 0u);

  // Only a layout with more than 1 unit between the two items has a gap to hit; a click there must
  // be left unhandled and the status untouched.
  if (items[1].rect.top > items[0].rect.bottom + 1.0f) {
    w.window.statusText = "unchanged";
    EXPECT_FALSE(w.window.clickXrefSourceTab(hx, (items[0].rect.bottom + items[1].rect.top) / 2));
    EXPECT_EQ(w.window.statusText, "unchanged");
  }
  EXPECT_FALSE(w.window.clickXrefSourceTab(-50.0f, -50.0f));

  // The click uses the position taken earlier. It still counts as handled, but reports the loss
  // instead of starting a preview.
  w.registry->registerSourceState(w.root / "a.dxf", kXrefSourceUnavailable);
  EXPECT_TRUE(w.window.clickXrefSourceTab(lx, ly));
  EXPECT_EQ(w.window.statusText, "Linked drawing is no longer available");
  EXPECT_EQ(w.window.tabState.previewedXrefSource, 0u);
}

// Whether the frame shows anything but the canvas ground about a drawing point.
bool drawsAt(XrefWindow& w, Vec2 at) {
  const platform::ImageCanvas* image = w.paintOnce();
  if (!image) {
    ADD_FAILURE() << "no frame shown";
    return false;
  }
  const DipPoint p = w.window.worldToScreen(at);
  // Takes the ground colour 20 pixels above the point, so that spot must be empty and inside the
  // image. For a point at (100, 200) the ground is read at (100, 180) and compared with the 5 by 5
  // pixels from (98, 198) to (102, 202).
  const std::uint32_t ground = image->pixel(static_cast<int>(p.x), static_cast<int>(p.y) - 20);
  for (int y = static_cast<int>(p.y) - 2; y <= static_cast<int>(p.y) + 2; ++y)
    for (int x = static_cast<int>(p.x) - 2; x <= static_cast<int>(p.x) + 2; ++x)
      if (image->pixel(x, y) != ground) return true;
  return false;
}

TEST(XrefSourceColumn, ALinkedDrawingIsShownAndOnlyLookedAt) {
  XrefWindow w;
  // The host places the reference far from its own extents, so only the preview draws them.
  std::string error;
  ASSERT_TRUE(attachXref(w.window.document, {}, w.root / "a.dxf",
                         importXrefSourceDocument(w.root / "a.dxf"), {100, 100, 1, 0, 0}, &error))
      << error;
  const std::vector<DocumentTabItem> items = w.window.tabStripItems();
  ASSERT_GE(items.size(), 2u);
  const auto click = [&](const DocumentTabItem& item) {
    return w.window.clickXrefSourceTab((item.rect.left + item.rect.right) / 2,
                                       (item.rect.top + item.rect.bottom) / 2);
  };
  ASSERT_TRUE(click(items[1]));
  // The middle of the source's line in its own coordinates; the host draws that same spot near
  // (105, 100.5).
  const Vec2 onTheLine{5.0, 0.5};
  EXPECT_TRUE(drawsAt(w, onTheLine));

  const std::size_t entities = w.window.document.store.entityIds().size();
  w.submit("LINE 0,0 5,5");
  EXPECT_EQ(w.window.statusText, kLinkedSourceReadOnlyText);
  // A refused line is still taken off the command line.
  EXPECT_EQ(w.host.commandLine, "");
  EXPECT_EQ(w.window.document.store.entityIds().size(), entities);
  w.window.runRibbonAction("LINE");
  EXPECT_EQ(w.window.statusText, kLinkedSourceReadOnlyText);
  EXPECT_TRUE(w.window.runtime.activeName.empty());
  // Cleared so that the next text can only come from the key press.
  w.window.statusText.clear();
  // True means that the key was consumed, so Delete goes no further than the message.
  EXPECT_TRUE(w.window.handleKeyDown(msg::kVkDelete, 0));
  EXPECT_EQ(w.window.statusText, kLinkedSourceKeyText);
  // The status still holds the text from Delete, so F2 must replace it to pass: it is let through
  // during a preview.
  w.window.handleKeyDown(msg::kVkF2, 0);
  EXPECT_NE(w.window.statusText, kLinkedSourceKeyText);
  // Presses exactly on the visible line, where a pick would be most likely to select something.
  const DipPoint press = w.window.worldToScreen(onTheLine);
  w.host.mouse(msg::kWmLButtonDown, static_cast<int>(press.x), static_cast<int>(press.y), 0);
  EXPECT_EQ(w.window.statusText,
            "Linked source preview is read-only \u00B7 right-drag / middle-drag / wheel navigation "
            "remains available");
  EXPECT_TRUE(w.window.document.selectedEntities.empty());

  // Back on the host the preview is gone from this spot, and commands are no longer turned away.
  ASSERT_TRUE(click(items[0]));
  EXPECT_FALSE(drawsAt(w, onTheLine));
  w.submit("LINE 0,0 5,5");
  EXPECT_NE(w.window.statusText, kLinkedSourceReadOnlyText);
}

}  // namespace
}  // namespace kv::ui
