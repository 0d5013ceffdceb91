// The XREF use collector: its edge cases, agreement with a plain depth-first walk on random
// drawings, blocks that reach no reference counted instead of walked, and the placement limit.
#include "dwg/xref_discovery/dwg_xref_use.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>
#include <set>

#include "dwg/staging_reader/dwg_attribute_transform.h"
#include "tests/dwg/support/staging_document_builder.h"

namespace kv {
namespace {

using test::stagedBlock;
using test::stagedInsert;

DwgStagedBlock referenceBlock(std::string name) {
  DwgStagedBlock block = stagedBlock(std::move(name));
  block.isReference = true;
  // The path is built from block.name, because the parameter has been moved from by now and its
  // content can no longer be relied on.
  block.referencePath = "x/" + block.name + ".dwg";
  return block;
}

DwgStagedEntity handled(DwgStagedEntity insert, std::string handle) {
  insert.handle = std::move(handle);
  return insert;
}

// The expected result of a collection. Each use pairs a definition index with its placement
// transforms; both the uses and the transforms are in the order the walk first meets them, which
// the comparison by index depends on.
struct Brute {
  std::vector<std::pair<std::uint64_t, std::vector<AffineFunction2D>>> uses;
  std::uint64_t cycles = 0;
  std::uint64_t invalid = 0;
};

// The depth-first walk as written: every path, every cell.
Brute bruteForce(const DwgStagingDocument& doc) {
  Brute out;
  const std::size_t n = doc.blocks.size();
  // Marks the blocks open on the current path, not the blocks seen so far. A block shared by two
  // parents is thus walked twice, and only a return to an open block counts as a cycle.
  std::vector<bool> onPath(n);
  std::function<void(const DwgStagedEntity&, const AffineFunction2D&, std::size_t)> visit =
      [&](const DwgStagedEntity& insert, const AffineFunction2D& parent, std::size_t depth) {
        const std::int32_t t = insert.definitionIndex;
        // A negative index and one past the last block count alike. The check comes before the
        // index is used, and the array of such an INSERT adds nothing: it counts once for each
        // visit.
        if (t < 0 || std::size_t(t) >= n) return void(++out.invalid);
        const DwgStagedBlock& block = doc.blocks[t];
        // Counts of 0, 1 or less all mean a single column, so an INSERT without an array still
        // gives one cell.
        const std::int32_t columns = insert.columns < 2 ? 1 : insert.columns;
        const std::int32_t rows = insert.rows < 2 ? 1 : insert.rows;
        // This test comes before the cycle check: references are never entered or marked, so they
        // can never be part of a cycle.
        if (block.isReference) {
          auto it = std::find_if(out.uses.begin(), out.uses.end(),
                                 [&](const auto& use) { return use.first == std::uint64_t(t); });
          if (it == out.uses.end()) it = out.uses.insert(out.uses.end(), {std::uint64_t(t), {}});
          // At the top level an INSERT gives one placement, for its first cell, because the
          // placement record can carry the array itself. Deeper down the array is spelled out: 3
          // columns and 2 rows give 6 placements.
          const int cr = depth == 0 ? 1 : rows, cc = depth == 0 ? 1 : columns;
          // Rows are the outer loop and columns the inner one. The order matters, since placements
          // are compared position by position.
          for (int j = 0; j < cr; ++j)
            for (int i = 0; i < cc; ++i)
              it->second.push_back(AffineFunction2D::compose(
                  parent,
                  insertPlacementTransform(insert, block.basePoint,
                                           {i * insert.columnSpacing, j * insert.rowSpacing})));
          return;
        }
        // The cut is counted once for the INSERT, before its own array is looked at. Arrays
        // further up still multiply it, as each of their cells visits this INSERT again.
        if (onPath[t]) return void(++out.cycles);
        onPath[t] = true;
        for (int j = 0; j < rows; ++j)
          for (int i = 0; i < columns; ++i) {
            const AffineFunction2D cell = AffineFunction2D::compose(
                parent,
                insertPlacementTransform(insert, block.basePoint,
                                         {i * insert.columnSpacing, j * insert.rowSpacing}));
            // Scanning the whole entity list for INSERTs, type 8, owned by this block is slow but
            // keeps document order and needs no index that could itself be wrong.
            for (const DwgStagedEntity& e : doc.entities)
              if (e.type == 8 && e.ownerDefinition == t) visit(e, cell, depth + 1);
          }
        // The mark is taken off once the cells are done, so a sibling branch can enter the same
        // block.
        onPath[t] = false;
      };
  // A negative owner means model space. The walk starts there with the identity transform, so
  // blocks that nothing in model space leads to are never visited.
  for (const DwgStagedEntity& e : doc.entities)
    if (e.type == 8 && e.ownerDefinition < 0) visit(e, AffineFunction2D{}, 0);
  return out;
}

TEST(DwgXrefUse, EdgeCases) {
  struct Case {
    const char* name;
    std::function<void(DwgStagingDocument&)> build;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> uses;  // definition, use count
    std::uint64_t cycles;
    std::uint64_t invalid;
    // The number of handles on the first use. It can be lower than the use count, since an INSERT
    // without a handle still gives a placement.
    std::size_t handlesOfFirst;
  };
  const std::vector<Case> cases = {
      {"no references",
       [](DwgStagingDocument& d) {
         d.blocks = {stagedBlock("A")};
         d.entities = {stagedInsert(0, {0, 0})};
       },
       {},
       0,
       0,
       0},
      {"reference reached by no INSERT",
       [](DwgStagingDocument& d) {
         d.blocks = {stagedBlock("A"), referenceBlock("R")};
         // The arguments after the position are the owner, the columns and the rows. The owner 0
         // is replaced on the next line by 5, which is neither model space nor one of the two
         // blocks, so the walk never meets this INSERT.
         d.entities = {stagedInsert(0, {0, 0}), stagedInsert(1, {0, 0}, 0, 1, 1)};
         d.entities[1].ownerDefinition = 5;  // owned by no definition
       },
       {},
       0,
       0,
       0},
      {"model-space MINSERT keeps its array in one placement",
       [](DwgStagingDocument& d) {
         d.blocks = {referenceBlock("R")};
         d.entities = {handled(stagedInsert(0, {0, 0}, -1, 3, 2), "1F")};
       },
       {{0, 1}},
       0,
       0,
       1},
      {"the same MINSERT inside a block gives one placement per cell",
       [](DwgStagingDocument& d) {
         d.blocks = {referenceBlock("R"), stagedBlock("B")};
         // B is placed once and holds a 3 by 2 array of R, so 6 placements result. The handle 2A
         // is listed 6 times, once for each placement, and is not reduced to one.
         d.entities = {stagedInsert(1, {0, 0}), handled(stagedInsert(0, {0, 0}, 1, 3, 2), "2A")};
       },
       {{0, 6}},
       0,
       0,
       6},
      {"a block inserting itself is cut",
       [](DwgStagingDocument& d) {
         d.blocks = {stagedBlock("A"), stagedBlock("B"), referenceBlock("R")};
         // The path is A, then B. Inside B the INSERT of A is cut, which gives the one cycle,
         // while the INSERT of R beside it still gives its one use. A cut ends one branch and not
         // the whole walk.
         d.entities = {stagedInsert(0, {0, 0}), stagedInsert(1, {0, 0}, 0),
                       stagedInsert(0, {0, 0}, 1), stagedInsert(2, {0, 0}, 1)};
       },
       {{2, 1}},
       1,
       0,
       0},
      {"targets -1 and past the last definition are invalid",
       [](DwgStagingDocument& d) {
         d.blocks = {referenceBlock("R")};
         // With a single block, index 1 is the first one past the end. The two bad targets come
         // first, so the valid INSERT after them shows that the walk goes on.
         d.entities = {stagedInsert(-1, {0, 0}), stagedInsert(1, {0, 0}), stagedInsert(0, {0, 0})};
       },
       {{0, 1}},
       0,
       2,
       0},
      {"an empty handle adds a placement but no handle",
       [](DwgStagingDocument& d) {
         d.blocks = {referenceBlock("R")};
         d.entities = {handled(stagedInsert(0, {0, 0}), "A1"), stagedInsert(0, {5, 0})};
       },
       {{0, 2}},
       0,
       0,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DwgStagingDocument doc;
    c.build(doc);
    const dwg_xref_use::Collection got = dwg_xref_use::collect(doc);
    EXPECT_EQ(got.error, "");
    // An assertion, because the loop below indexes both lists with the same counter.
    ASSERT_EQ(got.uses.size(), c.uses.size());
    for (std::size_t i = 0; i < c.uses.size(); ++i) {
      EXPECT_EQ(got.uses[i].definitionIndex, c.uses[i].first);
      EXPECT_EQ(got.uses[i].useCount, c.uses[i].second);
      // The count and the list must agree as long as no limit has been hit.
      EXPECT_EQ(got.uses[i].placements.size(), c.uses[i].second);
    }
    if (!got.uses.empty()) {
      EXPECT_EQ(got.uses[0].insertHandles.size(), c.handlesOfFirst);
    }
    EXPECT_EQ(got.cycleCount, c.cycles);
    EXPECT_EQ(got.invalidTargetCount, c.invalid);
  }
}

// Each field gets a value of its own, so two swapped fields would be noticed.
TEST(DwgXrefUse, ModelSpacePlacementKeepsTheInsertsFieldsAndArray) {
  DwgStagingDocument doc;
  doc.blocks = {referenceBlock("R")};
  doc.blocks[0].basePoint = {1, 1};
  DwgStagedEntity insert = handled(stagedInsert(0, {10, 20}, -1, 4, 3), "77");
  insert.columnSpacing = 5;
  insert.rowSpacing = 6;
  insert.layerIndex = 2;
  insert.colour = 0x123456;
  insert.colourByLayer = false;
  insert.linetypeCode = 3;
  insert.linetypeScale = 2.5;
  doc.entities = {insert};
  const auto got = dwg_xref_use::collect(doc);
  ASSERT_EQ(got.uses.size(), 1u);
  const XrefTreeDb::Placement& p = got.uses[0].placements.at(0);
  EXPECT_EQ(p.handle, "77");
  EXPECT_EQ(p.reserved, -1);
  EXPECT_EQ(p.layerIndex, 2u);
  EXPECT_EQ(p.color, 0x123456u);
  EXPECT_EQ(p.colorByLayer, 0);
  EXPECT_EQ(p.linetypeId, 3);
  EXPECT_EQ(p.linetypeScale, 2.5);
  EXPECT_EQ(p.columnCount, 4);
  EXPECT_EQ(p.rowCount, 3);
  EXPECT_EQ(p.columnSpacing, 5.0);
  EXPECT_EQ(p.rowSpacing, 6.0);
  // The block's base point (1, 1) has to land on the insertion point (10, 20). The transform is
  // that of the first cell, so the array spacing does not show in it.
  EXPECT_EQ(p.transform.apply({1, 1}).x, 10.0);
  EXPECT_EQ(p.transform.apply({1, 1}).y, 20.0);
}

TEST(DwgXrefUse, AgreesWithThePlainWalkOnRandomDrawings) {
  // The seed is fixed, so a round that fails comes back on the next run, and the trace gives its
  // number.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    DwgStagingDocument doc;
    const int blocks = 1 + int(random() % 6);
    for (int b = 0; b < blocks; ++b) {
      doc.blocks.push_back(random() % 4 == 0 ? referenceBlock("R" + std::to_string(b))
                                             : stagedBlock("B" + std::to_string(b)));
      doc.blocks.back().basePoint = {double(random() % 5), double(random() % 5)};
    }
    const int inserts = int(random() % 12);
    for (int e = 0; e < inserts; ++e) {
      // Owners run from -1, model space, to the last block. Targets on the next line run from -1
      // to one past the last block, so both kinds of invalid target turn up along with
      // self-inserts and longer cycles.
      const std::int32_t owner = std::int32_t(random() % (blocks + 1)) - 1;
      const std::int32_t target = std::int32_t(random() % (blocks + 2)) - 1;
      // Columns and rows are 0, 1 or 2, so a count of 0, which must act as 1, is covered too.
      // About a third of the INSERTs have no handle.
      DwgStagedEntity insert =
          handled(stagedInsert(target, {double(random() % 9), double(random() % 9)}, owner,
                               int(random() % 3), int(random() % 3)),
                  random() % 3 == 0 ? "" : "H" + std::to_string(e));
      insert.columnSpacing = 2;
      insert.rowSpacing = 3;
      // Rotation makes the order of composition matter. With moves alone, a swapped parent and
      // child would give the same result.
      insert.rotation = 0.5 * double(random() % 4);
      doc.entities.push_back(insert);
    }
    const Brute expected = bruteForce(doc);
    const auto got = dwg_xref_use::collect(doc);
    ASSERT_EQ(got.error, "");
    EXPECT_EQ(got.cycleCount, expected.cycles);
    EXPECT_EQ(got.invalidTargetCount, expected.invalid);
    ASSERT_EQ(got.uses.size(), expected.uses.size());
    for (std::size_t u = 0; u < got.uses.size(); ++u) {
      EXPECT_EQ(got.uses[u].definitionIndex, expected.uses[u].first);
      ASSERT_EQ(got.uses[u].placements.size(), expected.uses[u].second.size());
      // The transforms are compared for exact equality, with no tolerance, so the collector has to
      // combine them in the same order of operations as the plain walk.
      for (std::size_t p = 0; p < expected.uses[u].second.size(); ++p)
        EXPECT_EQ(got.uses[u].placements[p].transform, expected.uses[u].second[p]);
    }
  }
}

TEST(DwgXrefUse, BlocksThatReachNoReferenceAreCountedNotWalked) {
  // A ten-way fan-out twelve deep (10^12 paths) ending in an invalid target, and a
  // 100,000 x 100,000 MINSERT of a block with a cycle below it: counted at once.
  DwgStagingDocument doc;
  // These are blocks 0 to 11. LOOP is then 12 and R is 13, the numbers that the INSERTs below use.
  for (int level = 0; level < 12; ++level)
    doc.blocks.push_back(stagedBlock("L" + std::to_string(level)));
  doc.blocks.push_back(stagedBlock("LOOP"));
  doc.blocks.push_back(referenceBlock("R"));
  doc.entities.push_back(stagedInsert(0, {0, 0}));
  // Ten INSERTs at each of eleven steps give 10^11 ways to reach block 11, which holds the invalid
  // target.
  for (int level = 0; level + 1 < 12; ++level)
    for (int k = 0; k < 10; ++k)
      doc.entities.push_back(stagedInsert(level + 1, {0, 0}, level));
  doc.entities.push_back(stagedInsert(-1, {0, 0}, 11));
  // LOOP is placed in 100,000 * 100,000 = 10^10 cells, and the INSERT of LOOP inside itself is cut
  // once in each.
  doc.entities.push_back(stagedInsert(12, {0, 0}, -1, 100000, 100000));
  doc.entities.push_back(stagedInsert(12, {0, 0}, 12));
  // One real reference is there so that the collector has something to walk to; its use must not
  // be lost among the counted blocks.
  doc.entities.push_back(stagedInsert(13, {0, 0}));
  const auto started = std::chrono::steady_clock::now();
  const auto got = dwg_xref_use::collect(doc);
  // The bound is generous for counting and far out of reach for a walk of 10^11 paths, so it tells
  // the two apart without depending on the machine's speed.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_EQ(got.error, "");
  EXPECT_EQ(got.invalidTargetCount, 100000000000ull);  // 10^11 leaves of the fan-out
  EXPECT_EQ(got.cycleCount, 10000000000ull);           // one cut per cell
  ASSERT_EQ(got.uses.size(), 1u);
  EXPECT_EQ(got.uses[0].useCount, 1u);
}

TEST(DwgXrefUse, CountsSaturateInsteadOfWrapping) {
  DwgStagingDocument doc;
  for (int level = 0; level < 5; ++level)
    doc.blocks.push_back(stagedBlock("S" + std::to_string(level)));
  doc.entities.push_back(stagedInsert(0, {0, 0}));
  // One array has (2^31 - 1)^2 cells, about 4.6 * 10^18, which still fits in 64 bits. Two levels
  // multiplied no longer do, and there are four, so the product has to be held at the maximum.
  for (int level = 0; level < 4; ++level)
    doc.entities.push_back(stagedInsert(level + 1, {0, 0}, level, 2147483647, 2147483647));
  doc.entities.push_back(stagedInsert(-1, {0, 0}, 4));
  EXPECT_EQ(dwg_xref_use::collect(doc).invalidTargetCount, ~std::uint64_t{0});
}

TEST(DwgXrefUse, RefusesThePlacementPastTheLimit) {
  DwgStagingDocument doc;
  doc.blocks = {referenceBlock("SITE"), stagedBlock("GRID")};
  // GRID stands once in model space and holds a 4 by 5 array of SITE, which makes exactly 20
  // placements.
  doc.entities = {stagedInsert(1, {0, 0}), stagedInsert(0, {0, 0}, 1, 4, 5)};
  // The limit is inclusive: 20 placements under a limit of 20 raise no error.
  const auto atLimit = dwg_xref_use::collect(doc, 20);
  EXPECT_EQ(atLimit.error, "");
  EXPECT_EQ(atLimit.uses.at(0).useCount, 20u);
  const auto past = dwg_xref_use::collect(doc, 19);
  EXPECT_EQ(past.error, "XREF INSERT placement limit exceeded for BLOCK SITE");
  // The placements made before the refusal stay in the result, 19 of them, so a caller has to look
  // at error and not at whether uses is empty.
  EXPECT_EQ(past.uses.at(0).useCount, 19u);
  // Pins the limit used when a caller gives none.
  EXPECT_EQ(dwg_xref_use::kMaxPlacements, 5000000u);
}

}  // namespace
}  // namespace kv
