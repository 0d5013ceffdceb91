// The tab list: ids, the most-recently-used order, names, and cold snapshots that restore or
// leave everything as it was.
#include "document_io/session/document_tab_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/document.h"
#include "tests/document_io/line_drawings.h"

namespace kv::test {
namespace {

// Checks the list that keeps tabs, their order of use and their stored snapshots, without a
// session manager around it. Adding a tab or restoring its snapshot moves it to the front, and the
// front tab is the active one. Snapshots are captured from small documents whose line counts show
// what a restore brought back. Failed operations must leave both the order and the live document
// alone.
DocumentCheckpoint snapshotOf(const Document& document, std::uint64_t revisionId) {
  DocumentCheckpoint checkpoint;
  checkpoint.revisionId = revisionId;
  std::string error;
  EXPECT_TRUE(document.captureCheckpoint(checkpoint, &error)) << error;
  return checkpoint;
}

TEST(DocumentTabList, MostRecentlyUsedOrderFollowsAddRestoreAndRemove) {
  DocumentTabList list;
  const std::uint64_t a = list.addTab("A", "/a.kvbin");
  const std::uint64_t b = list.addTab("B", "");
  const std::uint64_t c = list.addTab("C", "");
  EXPECT_EQ(list.mostRecentlyUsed(), (std::vector<std::uint64_t>{c, b, a}));
  EXPECT_EQ(list.activeTabId(), c);

  const TabView stored{2.5, 10.0, -4.0, 3};
  // The two numbers at the end are revision ids, the first matching the snapshot's own. Since 7
  // and 5 differ, the tab counts as having unsaved changes after the restore.
  ASSERT_TRUE(list.storeColdSnapshot(a, snapshotOf(documentWithLines(2), 7), stored, 7, 5));
  Document live;
  TabView view;
  std::string error;
  ASSERT_TRUE(list.restoreColdSnapshot(a, live, &view, &error)) << error;
  EXPECT_EQ(live.store.entityIndex.size(), 2u);
  EXPECT_EQ(view.scale, 2.5);
  EXPECT_EQ(view.offsetX, 10.0);
  EXPECT_EQ(view.offsetY, -4.0);
  EXPECT_EQ(view.flags, 3);
  EXPECT_EQ(list.mostRecentlyUsed(), (std::vector<std::uint64_t>{a, c, b}));
  EXPECT_TRUE(list.entryById(a)->hasUnsavedChanges());

  // The starting value 99 is never a valid answer here, so each result must have been written by
  // the call. Removing the last tab has to write 0.
  std::uint64_t successor = 99;
  ASSERT_TRUE(list.remove(a, &successor));
  EXPECT_EQ(successor, c);
  EXPECT_FALSE(list.remove(a, &successor));
  ASSERT_TRUE(list.remove(b, &successor));
  // B was not active, so its removal reports C, which was in front already.
  EXPECT_EQ(successor, c);
  ASSERT_TRUE(list.remove(c, &successor));
  EXPECT_EQ(successor, 0u);
  EXPECT_TRUE(list.tabs().empty());
  EXPECT_EQ(list.activeTabId(), 0u);
}

TEST(DocumentTabList, IdsAreNeverReusedAndEmptyNamesAreUntitled) {
  DocumentTabList list;
  list.addTab("one", "");
  list.addTab("two", "");
  const std::uint64_t third = list.addTab("", "/x.kvbin");
  // The list does not take a name from the path; an empty name becomes "Untitled" even when a path
  // is given.
  EXPECT_EQ(list.entryById(third)->displayName, "Untitled");
  EXPECT_EQ(list.entryById(third)->path, "/x.kvbin");
  EXPECT_FALSE(list.entryById(third)->hasUnsavedChanges());
  ASSERT_TRUE(list.remove(third));
  // Ids 1 to 3 have been given out and 3 was removed, yet the next one is 4. An old id can
  // therefore never point to a newer tab.
  EXPECT_EQ(list.addTab("four", ""), 4u);
  EXPECT_EQ(list.entryById(third), nullptr);
}

TEST(DocumentTabList, FailedRestoresChangeNothing) {
  DocumentTabList list;
  const std::uint64_t a = list.addTab("A", "");
  const std::uint64_t b = list.addTab("B", "");
  DocumentCheckpoint damaged = snapshotOf(documentWithLines(1), 1);
  damaged.nativeImage.resize(damaged.nativeImage.size() / 2);
  std::string expected;
  Document probe;
  // The expected text is taken from a direct restore, so the list only has to pass the
  // checkpoint's own message on. The snapshot is moved away afterwards, so this must come first.
  ASSERT_FALSE(damaged.restoreInto(probe, &expected));
  ASSERT_FALSE(expected.empty());
  ASSERT_TRUE(list.storeColdSnapshot(a, std::move(damaged), TabView{}, 1, 1));

  Document live = documentWithLines(3);
  struct Case {
    const char* name;
    std::uint64_t id;
    std::string message;
  };
  const Case cases[] = {
      {"damaged snapshot", a, expected},
      {"no snapshot", b, "document tab has no cold snapshot"},
      {"unknown tab", 42, "document tab not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(list.restoreColdSnapshot(c.id, live, nullptr, &error));
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(live.store.entityIndex.size(), 3u);
    // A successful restore would have put A in front, so an unchanged order shows that the tab is
    // moved only after the restore has worked.
    EXPECT_EQ(list.mostRecentlyUsed(), (std::vector<std::uint64_t>{b, a}));
  }
  std::string error;
  EXPECT_FALSE(list.storeColdSnapshot(42, DocumentCheckpoint{}, TabView{}, 0, 0, &error));
  EXPECT_EQ(error, "document tab not found");
}

}  // namespace
}  // namespace kv::test
