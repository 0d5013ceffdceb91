// The session manager: initialising, opening, switching and closing tabs around one live
// document, prepared documents published only when unchanged, undo and redo through the active
// journal, and saves that clear the unsaved state.
#include "document_io/session/document_session_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "document/document.h"
#include "tests/document_io/line_drawings.h"

namespace kv::test {
namespace {

// Runs a session manager against one live document and watches both the tabs and the live
// contents. Documents are told apart by their number of lines, so the entity count shows which tab
// is live. Opening a tab makes it active, and switching moves the live contents into the old tab's
// snapshot before the new tab's are brought in. Each tab has its own journal, whose current entry
// is compared with the saved one to decide whether there are unsaved changes. Ids passed to the
// tab and entry helpers must belong to open tabs, because the lookups are dereferenced without a
// null check.
struct Session {
  Document live;
  // The manager is bound to the live document, so it has to be declared after it: members are
  // built in declaration order and destroyed in reverse.
  DocumentSessionManager manager{live};

  // An id of 0 means that opening failed. The label passed along becomes the first journal entry,
  // which is why the undo test later reads "Loaded A".
  std::uint64_t open(int lines, const std::string& name, const std::string& path = "") {
    std::string error;
    const std::uint64_t id = manager.openTab(documentWithLines(lines), name, path, TabView{},
                                             TabView{}, "Loaded " + name, &error);
    EXPECT_NE(id, 0u) << error;
    return id;
  }
  const DocumentTab& tab(std::uint64_t id) { return *manager.tabList().entryById(id); }
  std::size_t entries(std::uint64_t id) { return manager.journalOf(id)->entries().size(); }
};

TEST(DocumentSessionManager, InitializesOnceAndOnDemand) {
  Session session;
  std::string error;
  ASSERT_TRUE(session.manager.initialize("plan", "/d/plan.kvbin", TabView{}, &error)) << error;
  EXPECT_EQ(session.manager.findTab()->displayName, "plan.kvbin");
  EXPECT_EQ(session.manager.journalOf(session.manager.findTab()->id)->entries()[0].label,
            "Session baseline");
  // A second call is refused even with other arguments, since the live document already belongs to
  // a tab.
  EXPECT_FALSE(session.manager.initialize("again", "", TabView{}, &error));
  EXPECT_EQ(error, "document session already initialized");

  Session fresh;
  const std::uint64_t opened = fresh.open(2, "B");
  // Opening without initializing first gives two tabs: an untitled one for the document that was
  // already live, and the opened one.
  ASSERT_EQ(fresh.manager.tabs().size(), 2u);
  const DocumentTab& first = fresh.manager.tabs()[0];
  EXPECT_EQ(first.displayName, "Untitled");
  EXPECT_FALSE(first.hasUnsavedChanges());
  EXPECT_FALSE(fresh.tab(opened).hasUnsavedChanges());
  EXPECT_EQ(fresh.manager.findTab()->id, opened);
  EXPECT_EQ(fresh.live.store.entityIndex.size(), 2u);
  // The journal holds only its baseline entry, so there is no earlier state to go back to.
  EXPECT_FALSE(fresh.manager.undo(nullptr, &error));
  EXPECT_EQ(error, "nothing to undo");
}

TEST(DocumentSessionManager, UntitledTabNames) {
  struct Case {
    const char* path;
    const char* name;
    const char* expected;
  };
  // The file name in the path wins, then the given name, then "Untitled". A path such as "/d/"
  // ends in a separator and has no file name, so the given name is used.
  const Case cases[] = {{"/d/plan.kvbin", "other", "plan.kvbin"},
                        {"", "other", "other"},
                        {"", "", "Untitled"},
                        {"/d/", "dir name", "dir name"}};
  for (const Case& c : cases)
    EXPECT_EQ(untitledTabName(c.path, c.name), c.expected) << c.path;
}

TEST(DocumentSessionManager, SwitchingWithoutEditsRecordsNothingAndKeepsTabsSaved) {
  Session session;
  const std::uint64_t a = session.open(1, "A");
  std::string error;
  // The fields are scale, horizontal offset, vertical offset and flags. The scale of 3.0 differs
  // from the stored 1.0, so the check below can tell which view was returned.
  const TabView aView{3.0, 1.0, 2.0, 1};
  TabView got;
  ASSERT_TRUE(session.manager.activateTab(a, aView, &got, &error)) << error;
  EXPECT_EQ(got.scale, 1.0);  // the stored view, not the one passed in
  EXPECT_EQ(session.entries(a), 1u);

  // Opening B makes it active, so activating A again is a real switch. One entry in each journal
  // shows that a switch without edits adds no checkpoint.
  const std::uint64_t b = session.open(2, "B");
  ASSERT_TRUE(session.manager.activateTab(a, TabView{}, &got, &error)) << error;
  EXPECT_EQ(session.entries(a), 1u);
  EXPECT_EQ(session.entries(b), 1u);
  EXPECT_FALSE(session.tab(a).hasUnsavedChanges());
  EXPECT_FALSE(session.tab(b).hasUnsavedChanges());
  EXPECT_EQ(session.live.store.entityIndex.size(), 1u);

  // An edit in A travels through B's activation and back in A's cold snapshot.
  addLines(session.live, 1);
  ASSERT_TRUE(session.manager.activateTab(b, TabView{}, nullptr, &error)) << error;
  EXPECT_TRUE(session.tab(a).hasUnsavedChanges());
  // B was opened with two lines and A now has 1 + 1 = 2, so both counts are 2. The journal label
  // checked at the end is what shows that A's edit was recorded during the switch.
  EXPECT_EQ(session.live.store.entityIndex.size(), 2u);
  ASSERT_TRUE(session.manager.activateTab(a, TabView{}, nullptr, &error)) << error;
  EXPECT_EQ(session.live.store.entityIndex.size(), 2u);
  EXPECT_EQ(session.manager.journalOf(a)->entries().back().label, "Before tab transition");

  EXPECT_FALSE(session.manager.activateTab(0, TabView{}, nullptr, &error));
  EXPECT_EQ(error, "target document tab not found");
}

TEST(DocumentSessionManager, ClosingHandsOverToTheMostRecentlyUsedTab) {
  Session session;
  session.manager.initialize("", "", TabView{});
  const std::uint64_t untitled = session.manager.findTab()->id;
  std::string error;
  // The only tab cannot be closed, because the live document would be left without a tab.
  ASSERT_TRUE(session.manager.closeTab(untitled, TabView{}, nullptr, nullptr, &error) == false);
  EXPECT_EQ(error, "cannot close the last document tab without a replacement");

  const std::uint64_t a = session.open(1, "A");
  const std::uint64_t b = session.open(2, "B");
  const std::uint64_t c = session.open(3, "C");
  ASSERT_TRUE(session.manager.closeTab(untitled, TabView{}, nullptr, nullptr, &error)) << error;
  // After these three activations the order of use is A, C, B, which makes B a background tab for
  // the next step.
  ASSERT_TRUE(session.manager.activateTab(b, TabView{}, nullptr, &error)) << error;
  ASSERT_TRUE(session.manager.activateTab(c, TabView{}, nullptr, &error)) << error;
  ASSERT_TRUE(session.manager.activateTab(a, TabView{}, nullptr, &error)) << error;

  // A background tab: the live document stays.
  std::uint64_t successor = 0;
  ASSERT_TRUE(session.manager.closeTab(b, TabView{}, nullptr, &successor, &error)) << error;
  // Closing a background tab reports the tab that stays active as successor, and the live document
  // keeps A's single line.
  EXPECT_EQ(successor, a);
  EXPECT_EQ(session.live.store.entityIndex.size(), 1u);
  EXPECT_EQ(session.manager.journalOf(b), nullptr);

  const std::uint64_t d = session.open(4, "D");
  ASSERT_TRUE(session.manager.activateTab(a, TabView{}, nullptr, &error)) << error;
  // Order now A, D, C: closing A activates D; then closing D activates C.
  ASSERT_TRUE(session.manager.closeTab(a, TabView{}, nullptr, &successor, &error)) << error;
  EXPECT_EQ(successor, d);
  // Four lines belong to D and, further down, three to C, so the counts confirm that the
  // successor's contents were really loaded and not just its id reported.
  EXPECT_EQ(session.live.store.entityIndex.size(), 4u);
  TabView view;
  ASSERT_TRUE(session.manager.closeTab(d, TabView{}, &view, &successor, &error)) << error;
  EXPECT_EQ(successor, c);
  EXPECT_EQ(session.live.store.entityIndex.size(), 3u);
  EXPECT_EQ(session.manager.findTab()->id, c);

  EXPECT_FALSE(session.manager.closeTab(a, TabView{}, nullptr, nullptr, &error));
  EXPECT_EQ(error, "document tab not found");
}

TEST(DocumentSessionManager, PreparedDocumentsArePublishedOnlyWhenUnchanged) {
  Session session;
  // The document starts with a stale spatial index. Preparing it clears that flag and the dirty
  // ids, so this work can be done on another thread before the document goes live.
  Document loaded = documentWithLines(50'000);
  ASSERT_EQ(loaded.store.spatialStale, 1);
  PreparedDocument prepared;
  std::string error;
  std::thread loader([&] { prepared = session.manager.prepareDocument(loaded, "Loaded", &error); });
  // The thread writes to the prepared result and the error by reference, so it must be joined
  // before either is read.
  loader.join();
  ASSERT_TRUE(prepared.ok) << error;
  EXPECT_EQ(loaded.store.spatialStale, 0);
  EXPECT_EQ(loaded.store.idsDirty, 0);

  Document changed = documentWithLines(3);
  PreparedDocument stale = session.manager.prepareDocument(changed, "Loaded", &error);
  ASSERT_TRUE(stale.ok) << error;
  addLines(changed, 1);
  // The text is cleared so that the message compared below can only come from the publication.
  error.clear();
  EXPECT_EQ(session.manager.publishPrepared(std::move(changed), std::move(stale), "x", "",
                                            TabView{}, TabView{}, &error),
            0u);
  EXPECT_EQ(error, "Prepared document changed before publication");
  // A refused publication must not even create the untitled tab that the first opening normally
  // adds.
  EXPECT_TRUE(session.manager.tabs().empty());

  const std::uint64_t id = session.manager.publishPrepared(
      std::move(loaded), std::move(prepared), "", "/d/big.kvbin", TabView{}, TabView{}, &error);
  ASSERT_NE(id, 0u) << error;
  EXPECT_EQ(session.manager.tabs().size(), 2u);
  EXPECT_EQ(session.tab(id).displayName, "big.kvbin");
  EXPECT_EQ(session.live.store.entityIndex.size(), 50'000u);
  // The index built during preparation has to survive the move into the live document, otherwise
  // it would be built again there.
  EXPECT_EQ(session.live.store.spatialStale, 0);
  EXPECT_FALSE(session.tab(id).hasUnsavedChanges());
}

TEST(DocumentSessionManager, UndoRedoAndSavesMoveTheRevisionIds) {
  Session session;
  const std::uint64_t a = session.open(1, "A", "/d/a.kvbin");
  addLines(session.live, 1);
  std::string error;
  ASSERT_TRUE(session.manager.recordCheckpoint("LINE", &error)) << error;
  EXPECT_TRUE(session.tab(a).hasUnsavedChanges());

  // Empty arguments keep the path the tab already has, and the displayed name is that path's file
  // name.
  ASSERT_TRUE(session.manager.recordSaved("", ""));
  EXPECT_EQ(session.tab(a).path, "/d/a.kvbin");
  EXPECT_EQ(session.tab(a).displayName, "a.kvbin");
  EXPECT_FALSE(session.tab(a).hasUnsavedChanges());

  std::string label;
  // The label names the entry that was returned to, not the one undone. The save was made at
  // "LINE", so leaving that entry marks the tab as unsaved and the redo, which returns to it,
  // clears the mark.
  ASSERT_TRUE(session.manager.undo(&label, &error)) << error;
  EXPECT_EQ(label, "Loaded A");
  EXPECT_TRUE(session.tab(a).hasUnsavedChanges());
  ASSERT_TRUE(session.manager.redo(&label, &error)) << error;
  EXPECT_EQ(label, "LINE");
  EXPECT_FALSE(session.tab(a).hasUnsavedChanges());

  // An unrecorded edit becomes a checkpoint before the redo, which then has nothing to redo;
  // the tab must still show the edit as unsaved.
  ASSERT_TRUE(session.manager.undo(&label, &error)) << error;
  addLines(session.live, 1);
  EXPECT_FALSE(session.manager.redo(&label, &error));
  EXPECT_EQ(error, "nothing to redo");
  EXPECT_TRUE(session.tab(a).hasUnsavedChanges());

  // A new path replaces the old one, and its file name is preferred to the name passed with it.
  ASSERT_TRUE(session.manager.recordSaved("/d/b.kvbin", "ignored"));
  EXPECT_EQ(session.tab(a).displayName, "b.kvbin");
  EXPECT_FALSE(session.tab(a).hasUnsavedChanges());
}

TEST(DocumentSessionManager, BlockEditStackKeepsItsLongestValidOuterPart) {
  Document document;
  addLines(document, 1);
  const std::uint32_t inner = document.blocks.createDefinitionWithMembers("I", {1});
  const std::uint32_t outer = document.blocks.addDefinition("O", "", Vec2{});
  const std::uint64_t nested =
      document.blocks.addNestedInsert(outer, inner, AffineFunction2D{}, "");
  const std::uint64_t top = document.blocks.addInstance(outer, AffineFunction2D{}, 0, 0, "");
  // The child is tied to the top instance and to the nested insert inside the outer block. The
  // instance created next uses the same inner definition but passes 0 for both, so it lies inside
  // nothing.
  const std::uint64_t child =
      document.blocks.addInstance(inner, AffineFunction2D{}, top, nested, "");
  const std::uint64_t other = document.blocks.addInstance(inner, AffineFunction2D{}, 0, 0, "");
  struct Case {
    const char* name;
    std::vector<std::uint64_t> stack;
    std::vector<std::uint64_t> kept;
  };
  // The filter stops at the first id that does not fit and drops everything after it. In {top,
  // other, child} the child does lie inside top, but it comes after the misfit, so only top is
  // kept. An unknown first id leaves nothing, and the same id twice in a row is accepted.
  const Case cases[] = {
      {"nested", {top, child}, {top, child}},      {"same twice", {top, top}, {top, top}},
      {"not inside", {top, other, child}, {top}},  {"missing first", {999, top}, {}},
      {"missing later", {top, 999, child}, {top}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(filterBlockEditStack(document, c.stack), c.kept) << c.name;
}

}  // namespace
}  // namespace kv::test
