// The shadow pipeline: its cache key and record, answers from the solar cache, and failures
// that neither read nor write it.
#include "compute/solar_shadow/shadow_pipeline.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>

#include "compute/solar/solar_cache.h"
#include "core/codec/little_endian.h"
#include "document/document.h"

namespace kv {
namespace {

// Each test uses its own azimuth so that entries other tests leave in the process's cache
// never answer for it.
Document squareCaster(double size = 10.0) {
  Document document;
  const std::vector<Vec2> points{{0, 0}, {size, 0}, {size, size}, {0, size}};
  // An object casts a shadow through its entry in solarHeights, which is keyed by entity id. Here
  // that is a closed polyline with height 10.
  document.solarHeights[document.store.addPath(points, true, EntityKind::kPolyline,
                                               document.defaultEntityStyle())] = 10.0;
  return document;
}

TEST(ShadowCacheKeyTest, OneSquareKeyIsTagAnglesBudgetAndRing) {
  const std::vector<SolarFootprint> footprints{{{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, 3.0}};
  const std::vector<std::uint8_t> key = makeShadowCacheKey(10.0, 45.0, 65535, footprints, {});
  ASSERT_EQ(key.size(), 136u);
  EXPECT_EQ(std::string(key.begin(), key.begin() + 8), "20DHSLOS");
  const std::vector<SolarOpenWall> walls{{{0, 0}, {1, 0}, 2.0}};
  // An open wall adds 40 bytes: two end points and a height, five doubles in all.
  EXPECT_EQ(makeShadowCacheKey(10.0, 45.0, 65535, footprints, walls).size(), 136u + 40u);
  // Half a degree of elevation must give another key, or a shadow of the wrong length would be
  // served.
  EXPECT_NE(makeShadowCacheKey(10.0, 45.5, 65535, footprints, {}), key);
}

TEST(ShadowRecordTest, RoundTripsAndRefusesMalformedRecords) {
  PreparedShadow shadow;
  shadow.ok = true;
  shadow.loops = {{{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {{5, 5}, {6, 5}, {6, 6}}};
  shadow.sourceCount = 2;
  shadow.boundaryEdgeCount = 7;
  const std::vector<std::uint8_t> good = encodeShadowRecord(shadow);
  // The caller passes the source count it expects, and a record made for another count is refused
  // even if it is otherwise sound.
  const std::optional<PreparedShadow> decoded = decodeShadowRecord(good, 2);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->loops, shadow.loops);
  EXPECT_EQ(decoded->boundaryEdgeCount, 7u);
  EXPECT_FALSE(decoded->empty);

  // Words are counted from the start of the record. The cases below use word 0 for the version, 3
  // for the empty flag, 4 for the ring count, 5 for the first ring's point count and 6 for its
  // first coordinate.
  const auto withWord = [&](std::size_t word, std::uint64_t value) {
    std::vector<std::uint8_t> bytes = good;
    storeU64Le(reinterpret_cast<std::byte*>(bytes.data() + 8 * word), value);
    return bytes;
  };
  std::vector<std::uint8_t> truncated = good;
  truncated.pop_back();
  std::vector<std::uint8_t> trailing = good;
  trailing.push_back(0);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::uint64_t sourceCount;
  };
  // Counts have to be checked against the bytes that are left before they are used, and the rings
  // must end exactly where the record ends. An empty flag of 1 contradicts the rings that follow
  // it, so that record is refused as well.
  const Case cases[] = {
      {"other source count", good, 3},
      {"version 2", withWord(0, 2), 2},
      {"empty flag 2", withWord(3, 2), 2},
      {"empty flag with rings", withWord(3, 1), 2},
      {"ring count past the end", withWord(4, 1000), 2},
      {"two-point ring", withWord(5, 2), 2},
      // 2^60 points: times 16 bytes wraps to 0 in 64 bits.
      {"point count that wraps", withWord(5, std::uint64_t{1} << 60), 2},
      {"NaN coordinate", withWord(6, std::bit_cast<std::uint64_t>(std::nan(""))), 2},
      {"truncated", truncated, 2},
      {"trailing byte", trailing, 2},
      {"nothing", {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(decodeShadowRecord(c.bytes, c.sourceCount));
  }
}

TEST(ShadowPipelineTest, SecondCallComesFromTheCache) {
  const Document document = squareCaster();
  const PreparedShadow first = computeSolarShadows(document, 17.25, 45.0);
  ASSERT_TRUE(first.ok) << first.message;
  const std::uint64_t hits = solarCache()->statistics().ramHits;
  // Passes a copy of the document: the key depends on the geometry and the angles, not on which
  // Document object holds them.
  const PreparedShadow second = computeSolarShadows(Document(document), 17.25, 45.0);
  EXPECT_EQ(solarCache()->statistics().ramHits, hits + 1);
  ASSERT_TRUE(second.ok);
  EXPECT_EQ(second.loops, first.loops);
  EXPECT_EQ(second.sourceCount, first.sourceCount);
  EXPECT_EQ(second.boundaryEdgeCount, first.boundaryEdgeCount);
  EXPECT_EQ(second.empty, first.empty);
}

TEST(ShadowPipelineTest, RecordWithAnotherSourceCountIsRecomputed) {
  const Document document = squareCaster();
  // Has to repeat what the pipeline collects from squareCaster: the same points in the same order,
  // height 10 and, in the key, the budget of 65535. With any difference the planted record would
  // sit under another key and the test would not reach it.
  const std::vector<SolarFootprint> footprints{{{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, 10.0}};
  const std::vector<std::uint8_t> key = makeShadowCacheKey(23.5, 45.0, 65535, footprints, {});
  PreparedShadow stale;
  stale.ok = true;
  // The document has one caster, so a count of 5 marks the record as foreign although its key
  // matches.
  stale.sourceCount = 5;
  stale.loops = {{{0, 0}, {1, 0}, {0, 1}}};
  ASSERT_TRUE(solarCache()->store(key, encodeShadowRecord(stale)));
  const PreparedShadow shadow = computeSolarShadows(document, 23.5, 45.0);
  ASSERT_TRUE(shadow.ok) << shadow.message;
  EXPECT_EQ(shadow.sourceCount, 1u);
  ASSERT_EQ(shadow.loops.size(), 1u);
  // The planted ring has three points, so a larger ring shows that the shadow was computed anew.
  EXPECT_GT(shadow.loops[0].size(), 3u);
}

TEST(ShadowPipelineTest, FailuresNeitherReadNorWriteTheCache) {
  Document badBlock;
  const std::uint32_t definition = badBlock.blocks.addDefinition("B", "", {});
  // The NaN height belongs to a block instance, so the failure comes while casters are being
  // collected, before any key is looked up.
  badBlock.blockSolarHeights[badBlock.blocks.addInstance(definition, {}, 0, 0, "")] = std::nan("");
  Document touching;
  // Two squares that meet only at the corner (10,10). With the sun at 90 degrees, as below, the
  // shadows are not drawn out sideways, so the footprints themselves meet at that point and the
  // union is ambiguous.
  for (const double at : {0.0, 10.0}) {
    const std::vector<Vec2> points{{at, at}, {at + 10, at}, {at + 10, at + 10}, {at, at + 10}};
    touching.solarHeights[touching.store.addPath(points, true, EntityKind::kPolyline,
                                                 touching.defaultEntityStyle())] = 1.0;
  }
  struct Case {
    const char* name;
    const Document* document;
    const char* message;
  };
  const Document none;
  const Case cases[] = {
      {"collection failure", &badBlock, "Invalid block SOLARHEIGHT"},
      {"no casters", &none, "No Solar casting geometry: select objects and set SOLARHEIGHT"},
      {"projection failure", &touching,
       "Ambiguous junction after shadow set union at 10.000000,10.000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SolarCacheStatistics before = solarCache()->statistics();
    const PreparedShadow shadow = computeSolarShadows(*c.document, 31.0, 90.0);
    EXPECT_FALSE(shadow.ok);
    EXPECT_EQ(shadow.message, c.message);
    const SolarCacheStatistics after = solarCache()->statistics();
    // A failure leaves no entry behind, so a later call with the same input has to work it out
    // again.
    EXPECT_EQ(after.entries, before.entries);
    if (c.document == &badBlock) {
      EXPECT_EQ(after.misses, before.misses);  // not even looked up
    }
  }
}

TEST(ShadowPipelineTest, ParallelWallIsAnEmptySuccessAndCached) {
  Document document;
  Vec2 a{0, 0};
  Vec2 b{0, 10};
  // The wall runs along y, and at azimuth 0 the sun's horizontal direction is along y too. The
  // shadow is drawn out along the wall itself and encloses no area.
  document.solarHeights[document.store.addLine(a, b, document.defaultEntityStyle())] = 3.0;
  const std::uint64_t entries = solarCache()->statistics().entries;
  const PreparedShadow shadow = computeSolarShadows(document, 0.0, 37.0);
  EXPECT_TRUE(shadow.ok);
  EXPECT_TRUE(shadow.empty);
  EXPECT_TRUE(shadow.loops.empty());
  // An empty shadow is a valid result and is stored like any other.
  EXPECT_EQ(solarCache()->statistics().entries, entries + 1);
  const PreparedShadow again = computeSolarShadows(document, 0.0, 37.0);
  // The stored record has to bring back both the success and the empty flag, since there are no
  // loops to tell them from.
  EXPECT_TRUE(again.ok && again.empty);
}

}  // namespace
}  // namespace kv
