// Tests of sources, placements and placement bounds of the reference registry.
#include "xref/xref_registry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/xref/xref_placement_fixture.h"

namespace kv {
namespace {

using test::makePlacement;

// Exercises the registry through two entrances: insertPlacementRecord, which takes source ids that
// were never registered, and registerPlacement, which refuses ids it doesn't know. A refusal shows
// as id 0 or a null pointer, and accepted records are read back through the lookups and lists.
// Parent 0 is the host drawing, while other parents are source ids. Every registry test builds its
// own registry, so ids start afresh and the tests may run in any order. The last test leaves the
// registry out and checks the box arithmetic of a single placement.
TEST(XrefRegistryTest, FindPlacementNeedsOneMatchOfParentAndKey) {
  XrefRegistry registry;
  EXPECT_NE(registry.insertPlacementRecord(makePlacement(0, 5, "1A")), 0u);
  EXPECT_NE(registry.insertPlacementRecord(makePlacement(2, 5, "1A")), 0u);
  EXPECT_NE(registry.insertPlacementRecord(makePlacement(0, 6, "")), 0u);

  const XrefPlacement* found = registry.findPlacement(0, "1A");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->parentSource, 0u);
  EXPECT_EQ(found->source, 5u);
  // The same source and key under another parent is a separate record, so the parent has to be
  // part of the match.
  EXPECT_EQ(registry.findPlacement(2, "1A")->parentSource, 2u);
  EXPECT_EQ(registry.findPlacement(0, "1B"), nullptr);
  EXPECT_EQ(registry.findPlacement(3, "1A"), nullptr);
  // Placements with empty keys exist under parent 0, but an empty key never matches.
  EXPECT_EQ(registry.findPlacement(0, ""), nullptr);
}

// A placement links a parent to a source. Inserts that would close a loop of links, or give a
// parent's key to a second source, return 0 and store nothing: seven calls leave two records.
TEST(XrefRegistryTest, InsertRefusesCyclesAndForeignDuplicateKeys) {
  XrefRegistry registry;
  const std::uint64_t first = registry.insertPlacementRecord(makePlacement(0, 1, "A"));
  ASSERT_NE(first, 0u);
  // Same parent, source and key, so the existing id comes back instead of a second record.
  EXPECT_EQ(registry.insertPlacementRecord(makePlacement(0, 1, "A")), first);
  EXPECT_EQ(registry.insertPlacementRecord(makePlacement(0, 2, "A")), 0u);
  EXPECT_EQ(registry.insertPlacementRecord(makePlacement(0, 0, "B")), 0u);
  EXPECT_EQ(registry.insertPlacementRecord(makePlacement(1, 1, "C")), 0u);
  // Source 1 holds source 2 from here on, so the next insert would lead 1 > 2 > 1. Without this
  // record it would have no loop to close.
  ASSERT_NE(registry.insertPlacementRecord(makePlacement(1, 2, "D")), 0u);
  EXPECT_EQ(registry.insertPlacementRecord(makePlacement(2, 1, "E")), 0u);
  EXPECT_EQ(registry.placements().size(), 2u);
}

// A record that brings its own id keeps it, and the next assigned id goes past it: 10 is kept,
// then 11 is given. Counts of zero are stored as one.
TEST(XrefRegistryTest, InsertAssignsIdsAndRaisesCounts) {
  XrefRegistry registry;
  XrefPlacement carried = makePlacement(0, 1, "A");
  carried.id = 10;
  carried.columnCount = 0;
  carried.rowCount = 0;
  EXPECT_EQ(registry.insertPlacementRecord(carried), 10u);
  EXPECT_EQ(registry.insertPlacementRecord(makePlacement(0, 1, "B")), 11u);
  EXPECT_EQ(registry.placements()[0].columnCount, 1);
  EXPECT_EQ(registry.placements()[0].rowCount, 1);
}

TEST(XrefRegistryTest, SourcesAreUniqueByIdentity) {
  test::TempDir dir;
  std::ofstream(dir / "Plan.dwg") << "x";
  // Link and target have different names, so comparing the spelled paths would take them for two
  // sources.
  std::filesystem::create_symlink(dir / "Plan.dwg", dir / "alias.dwg");
  XrefRegistry registry;

  const std::uint64_t plan = registry.registerSourceState(dir / "Plan.dwg", kXrefSourceNotLoaded);
  EXPECT_EQ(plan, 1u);
  // One existing file by two routes is one source; the later route becomes its path.
  EXPECT_EQ(registry.registerSourceState(dir / "alias.dwg", kXrefSourceLoadFailed), plan);
  ASSERT_EQ(registry.sources().size(), 1u);
  EXPECT_EQ(registry.sources()[0].path, dir / "alias.dwg");
  EXPECT_EQ(registry.sources()[0].state, kXrefSourceLoadFailed);
  // The source's path is alias.dwg by now, yet its former name still finds it, because lookup goes
  // by identity too.
  EXPECT_EQ(registry.findSource(dir / "." / "Plan.dwg"), plan);

  // Missing files are told apart by canonical path.
  const std::uint64_t a = registry.registerSourceState(dir / "gone/a.dwg", kXrefSourceUnavailable);
  const std::uint64_t b = registry.registerSourceState(dir / "gone/b.dwg", kXrefSourceUnavailable);
  EXPECT_EQ(a, 2u);
  EXPECT_EQ(b, 3u);
  // Neither gone nor x exists on disk, so x/.. has to be folded away in the path itself.
  EXPECT_EQ(registry.findSource(dir / "gone/x/../a.dwg"), a);
  EXPECT_EQ(registry.findSource(dir / "gone/c.dwg"), 0u);
  EXPECT_EQ(registry.findSource(""), 0u);
}

TEST(XrefRegistryTest, SourceStateRefusals) {
  XrefRegistry registry;
  // A loaded state needs a document; an empty path has no key.
  EXPECT_EQ(registry.registerSourceState("/no/such/a.dwg", kXrefSourceLoaded), 0u);
  EXPECT_EQ(registry.registerSourceState("", kXrefSourceNotLoaded), 0u);
  EXPECT_TRUE(registry.sources().empty());
  // The path refused above is accepted with a state that needs no document.
  const std::uint64_t id = registry.registerSourceState("/no/such/a.dwg", kXrefSourceNotLoaded);
  EXPECT_EQ(registry.sourceDocument(id), nullptr);
  EXPECT_EQ(registry.sourceDocument(99), nullptr);
}

TEST(XrefRegistryTest, RegisterPlacementChecksItsSources) {
  XrefRegistry registry;
  const std::uint64_t a = registry.registerSourceState("/no/such/a.dwg", kXrefSourceNotLoaded);
  const std::uint64_t b = registry.registerSourceState("/no/such/b.dwg", kXrefSourceNotLoaded);
  struct Case {
    const char* name;
    std::uint64_t parent;
    std::uint64_t source;
    const char* key;
    bool accepted;
  };
  // The rows share one registry and depend on their order: A must already be in B before B in A
  // can close a cycle. The two sources got ids 1 and 2, so 5 and 7 are unknown.
  const Case cases[] = {
      {"unknown parent source", 5, a, "1", false},
      {"unknown source", 0, 7, "2", false},
      {"A in the host", 0, a, "3", true},
      {"A twice in the host", 0, a, "4", true},
      {"A in B", b, a, "5", true},
      {"B in A closes a cycle", a, b, "6", false},
      {"A in A", a, a, "7", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(registry.registerPlacement(makePlacement(c.parent, c.source, c.key)) != 0,
              c.accepted);
  }
  // The path comes from the source when the placement has none.
  ASSERT_NE(registry.findPlacement(0, "3"), nullptr);
  EXPECT_EQ(registry.findPlacement(0, "3")->path, "/no/such/a.dwg");
  XrefPlacement named = makePlacement(0, a, "8");
  named.path = "elsewhere.dwg";
  ASSERT_NE(registry.registerPlacement(named), 0u);
  EXPECT_EQ(registry.findPlacement(0, "8")->path, "elsewhere.dwg");

  // Accepted host records come in order of insertion. Key 2 was refused and key 5 belongs to b, so
  // neither is listed.
  const std::vector<const XrefPlacement*> inHost = registry.placementsOf(0);
  ASSERT_EQ(inHost.size(), 3u);
  EXPECT_EQ(inHost[0]->key, "3");
  EXPECT_EQ(inHost[1]->key, "4");
  EXPECT_EQ(inHost[2]->key, "8");
  ASSERT_EQ(registry.placementsOf(b).size(), 1u);
  EXPECT_TRUE(registry.placementsOf(a).empty());
}

TEST(XrefRegistryTest, RevisionGrowsWithEveryPlacement) {
  XrefRegistry registry;
  // Only the growth is compared, so the starting value is left open.
  const std::uint64_t before = registry.placementRevision();
  ASSERT_NE(registry.insertPlacementRecord(makePlacement(0, 1, "A")), 0u);
  EXPECT_EQ(registry.placementRevision(), before + 1);
  // Returning the existing placement adds nothing.
  ASSERT_NE(registry.insertPlacementRecord(makePlacement(0, 1, "A")), 0u);
  EXPECT_EQ(registry.placementRevision(), before + 1);
}

TEST(XrefPlacementTest, WorldBoundsCoverEveryArrayCopy) {
  XrefPlacement placement;
  EXPECT_FALSE(placement.worldBounds(Aabb2::empty()).isValid());

  // Three columns 2 apart reach an offset of 4, and two rows 5 apart an offset of 5, so the unit
  // box grows to 5 by 6.
  placement.columnCount = 3;
  placement.columnSpacing = {2.0, 0.0};
  placement.rowCount = 2;
  placement.rowSpacing = {0.0, 5.0};
  EXPECT_EQ(placement.worldBounds({0.0, 0.0, 1.0, 1.0}), (Aabb2{0.0, 0.0, 5.0, 6.0}));

  // Rotated a quarter turn and moved: the box of the corners' images, then the copies.
  XrefPlacement turned;
  // x becomes 10 - y and y becomes x, which puts the 2 by 1 box on x 9..10 and y 0..2.
  turned.transform = {10.0, 0.0, 0.0, 1.0, -1.0, 0.0};
  // This placement never went through the registry, so worldBounds itself has to take zero columns
  // as one.
  turned.columnCount = 0;
  turned.rowCount = 2;
  // The spacing isn't turned with the box: the second row lies 3 lower, and y 0..2 grows to -3..2.
  turned.rowSpacing = {0.0, -3.0};
  EXPECT_EQ(turned.worldBounds({0.0, 0.0, 2.0, 1.0}), (Aabb2{9.0, -3.0, 10.0, 2.0}));
}

}  // namespace
}  // namespace kv
