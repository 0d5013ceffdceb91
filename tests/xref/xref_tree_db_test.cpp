// Tests of the "OSTXREF1" reference database: layout, round trips, limits and damaged images.
#include "xref/xref_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/codec/little_endian.h"
#include "core/hash/fnv1a.h"
#include "xref/reference_paths.h"

namespace kv {
namespace {

// Encodes reference trees into one byte image and decodes them again. The image holds a 64-byte
// header, rows for nodes and placements, transforms, clip vertices, and a string table at the end.
// Nodes point to ranges of placements, placements to a transform and a range of vertices, and text
// is given as an offset into the string table. The helpers build trees whose values reveal
// rounding, clamping and lost bytes. Tests that damage an image write at fixed offsets and then
// call rehash, since a stale hash could otherwise hide the check they aim at.
XrefTreeDb::Placement placement(std::string handle, double x) {
  XrefTreeDb::Placement p;
  p.handle = std::move(handle);
  p.reserved = -1;
  p.layerIndex = 3;
  p.color = 0x123456;
  p.colorByLayer = 0;
  p.linetypeByLayer = 1;
  p.linetypeId = -2;
  p.linetypeScale = 0.1;
  p.transform = {x, 2.5, 0.0, 2.0, -2.0, 0.0};
  p.columnCount = 3;
  p.rowCount = 2;
  p.columnSpacing = 1.25;
  p.rowSpacing = 1e-3;
  return p;
}

XclipBoundary clip(std::size_t vertices) {
  XclipBoundary c;
  c.state = kXclipEnabled;
  c.shape = kXclipConvex;
  c.inverted = 1;
  c.hash = 0xABCDEF0123456789ull;
  c.generation = -5;
  for (std::size_t i = 0; i < vertices; ++i) {
    // Near a million, neighbouring floats are 0.0625 apart, so a vertex that passed through a
    // float would no longer compare equal.
    c.polygon.push_back({std::cos(i * 0.001) * 1e6 + 0.1, std::sin(i * 0.001) * 1e6});
    c.bounds.expand(c.polygon.back());
  }
  return c;
}

// Root A with two placements (one clipped), its child B with a clipped placement, and B's child
// C without placements; a second root D with bounds.
XrefTree threeLevelTree() {
  XrefTree tree;
  XrefTreeDb::Placement clipped = placement("A1", 10.0);
  clipped.clip = clip(5);
  // Parents are added before their children, because the returned id is what the child needs. The
  // second placement has an empty handle, which matters for the instance data after decoding.
  const std::uint32_t a = tree.addNode(0, "a.dwg", "/p/A.dwg", kXrefNodeLoaded, 0, Aabb2::empty(),
                                       "A", "1C", 0, {}, 1, {clipped, placement("", -4.0)});
  XrefTreeDb::Placement nested = placement("B1", 0.0);
  nested.clip = clip(3);
  nested.clip.state = kXclipUnresolved;
  nested.clip.inverted = 0;
  // Three values the image can't hold as they are: an infinite scale, a column count above 65535
  // and a row count below 1.
  nested.linetypeScale = std::numeric_limits<double>::infinity();
  nested.columnCount = 70000;
  nested.rowCount = 0;
  const std::uint32_t b = tree.addNode(a, "sub/b.dxf", "/p/sub/b.dxf", kXrefNodeLoaded, 1,
                                       Aabb2::empty(), "B", "", 0, {}, 1, {nested});
  // Two instance handles but no placements, so the round trip shows which of them the decoded node
  // follows.
  tree.addNode(b, "c.dwg", "", kXrefNodeMissing, 0, Aabb2::empty(), "A", "", 2, {"H1", "H2"}, 0,
               {});
  // A box of zero width is still valid and must not be taken for an empty one.
  tree.addNode(0, "d.dwg", "/p/d.dwg", kXrefNodeLoadFailed, 0, {0.1, -1.0, 0.1, 2.0}, "D", "", 0,
               {}, 1, {});
  // Eight different bytes reveal a swapped byte order or a lost half.
  tree.nodes[0].reserved = 0x0102030405060708ull;
  return tree;
}

// Hashes what follows the 64-byte header. The hash itself sits in the header at offset 40, so
// storing it doesn't change the bytes it covers. The image must have at least 64 bytes, or subspan
// has no valid range.
std::uint64_t imageHash(const std::vector<std::byte>& image) {
  return fnv1a64Update(kXrefHashSeed, std::span(image).subspan(64));
}

// Lets a changed image pass the hash check, so that decode goes on to the checks behind it.
void rehash(std::vector<std::byte>& image) {
  storeU64Le(image.data() + 40, imageHash(image));
}

// With no records, 64 header bytes and one zero byte of string table remain. That zero byte lets
// offset 0 stand for the empty string.
TEST(XrefTreeDbTest, EmptyTreeIsTheHeaderAndTheStringSentinel) {
  XrefTreeDb db;
  ASSERT_TRUE(db.encode(XrefTree{}));
  ASSERT_EQ(db.image.size(), 65u);
  EXPECT_EQ(db.byteSize, 65u);
  EXPECT_EQ(std::memcmp(db.image.data(), "OSTXREF1", 8), 0);
  // Fields are read by offset instead of through decode, so a moved field is noticed even when
  // encode and decode still agree with each other.
  EXPECT_EQ(loadU16Le(db.image.data() + 8), 1);
  EXPECT_EQ(loadU16Le(db.image.data() + 10), 64);
  EXPECT_EQ(loadU16Le(db.image.data() + 12), 64);
  EXPECT_EQ(loadU16Le(db.image.data() + 14), 64);
  EXPECT_EQ(loadU32Le(db.image.data() + 24), 1u);
  // The payload is the single zero byte. The fixed value pins both algorithm and seed; changing
  // them in encode and decode alike would pass a round trip but reject images already written.
  EXPECT_EQ(loadU64Le(db.image.data() + 40), 0x44bd2bd473ccf799ull);
  EXPECT_EQ(db.image[64], std::byte{0});
  EXPECT_EQ(db.stringTableBytes, 1u);
  EXPECT_EQ(db.nodeCount, 0u);

  // The target starts with old contents to show that decode replaces the tree: the node goes, and
  // the next id falls from 40 to 1.
  XrefTree target;
  target.nextNodeId = 40;
  target.nodes.resize(1);
  target.nodes[0].id = 3;
  ASSERT_TRUE(db.decode(target));
  EXPECT_TRUE(target.nodes.empty());
  EXPECT_EQ(target.nextNodeId, 1u);
}

TEST(XrefTreeDbTest, ThreeLevelTreeRoundTripsNodeByNode) {
  const XrefTree tree = threeLevelTree();
  XrefTreeDb db;
  std::string error;
  ASSERT_TRUE(db.encode(tree, &error)) << error;
  EXPECT_EQ(db.nodeCount, 4u);
  EXPECT_EQ(db.placementCount, 3u);
  EXPECT_EQ(db.clipVertexCount, 8u);
  EXPECT_EQ(db.byteSize, db.image.size());
  // Everything before the strings has a fixed size: 64 + 256 + 192 + 144 + 128 = 784 bytes. A
  // transform takes six doubles and a vertex two.
  EXPECT_EQ(db.image.size(), 64 + 4 * 64 + 3 * 64 + 3 * 48 + 8 * 16 + db.stringTableBytes);

  XrefTree back;
  ASSERT_TRUE(db.decode(back, &error)) << error;
  ASSERT_EQ(back.nodes.size(), tree.nodes.size());
  // Without the right next id, a node added after decoding could get an id already in use.
  EXPECT_EQ(back.nextNodeId, tree.nextNodeId);
  for (std::size_t n = 0; n < tree.nodes.size(); ++n) {
    SCOPED_TRACE(n);
    const XrefTreeDb::Node& in = tree.nodes[n];
    const XrefTreeDb::Node& out = back.nodes[n];
    EXPECT_EQ(out.id, in.id);
    EXPECT_EQ(out.parentId, in.parentId);
    EXPECT_EQ(out.children, in.children);
    EXPECT_EQ(out.definitionName, in.definitionName);
    EXPECT_EQ(out.definitionHandle, in.definitionHandle);
    EXPECT_EQ(out.recordedPath, in.recordedPath);
    EXPECT_EQ(out.resolvedPath, in.resolvedPath);
    EXPECT_EQ(out.reserved, in.reserved);
    EXPECT_EQ(out.kind, in.kind);
    EXPECT_EQ(out.loaded, in.loaded);
    EXPECT_EQ(out.overlay, in.overlay);
    EXPECT_EQ(out.active, in.active);
    ASSERT_EQ(out.placements.size(), in.placements.size());
    for (std::size_t p = 0; p < in.placements.size(); ++p) {
      SCOPED_TRACE(p);
      const XrefTreeDb::Placement& pin = in.placements[p];
      const XrefTreeDb::Placement& pout = out.placements[p];
      EXPECT_EQ(pout.handle, pin.handle);
      EXPECT_EQ(pout.reserved, pin.reserved);
      EXPECT_EQ(pout.layerIndex, pin.layerIndex);
      EXPECT_EQ(pout.color, pin.color);
      EXPECT_EQ(pout.colorByLayer, pin.colorByLayer);
      EXPECT_EQ(pout.linetypeByLayer, pin.linetypeByLayer);
      EXPECT_EQ(pout.linetypeId, pin.linetypeId);
      EXPECT_EQ(pout.transform.tx, pin.transform.tx);
      EXPECT_EQ(pout.transform.ty, pin.transform.ty);
      EXPECT_EQ(pout.transform.m00, pin.transform.m00);
      EXPECT_EQ(pout.transform.m10, pin.transform.m10);
      EXPECT_EQ(pout.transform.m01, pin.transform.m01);
      EXPECT_EQ(pout.transform.m11, pin.transform.m11);
      // Spacings are stored as 32-bit floats, so the expected value takes the same way. 1.25
      // survives unchanged, 1e-3 doesn't.
      EXPECT_EQ(pout.columnSpacing, static_cast<double>(static_cast<float>(pin.columnSpacing)));
      EXPECT_EQ(pout.rowSpacing, static_cast<double>(static_cast<float>(pin.rowSpacing)));
      // Exact, including the vertices' full doubles and the stored key and generation.
      EXPECT_EQ(pout.clip, pin.clip);
    }
  }
  // f32 fields come back as floats; an infinite scale as 0; counts clamped to 1..65535.
  const XrefTreeDb::Placement& first = back.nodes[0].placements[0];
  EXPECT_EQ(first.linetypeScale, 0.100000001490116119384765625);
  EXPECT_EQ(back.nodes[1].placements[0].linetypeScale, 0.0);
  EXPECT_EQ(back.nodes[1].placements[0].columnCount, 65535);
  EXPECT_EQ(back.nodes[1].placements[0].rowCount, 1);
  EXPECT_EQ(first.columnCount, 3);
  // Instance data come from the placements, not from what the node was given.
  EXPECT_EQ(back.nodes[0].instanceHandles, std::vector<std::string>{"A1"});
  // Both placements count as instances, but the empty handle is left out of the list: two
  // instances, one handle.
  EXPECT_EQ(back.nodes[0].instanceCount, 2u);
  // The handles H1 and H2 are gone, as no placement carries them.
  EXPECT_EQ(back.nodes[2].instanceCount, 0u);
  EXPECT_TRUE(back.nodes[2].instanceHandles.empty());
  // Empty bounds stay empty; a degenerate box comes back as its float image.
  EXPECT_FALSE(back.nodes[0].bounds.isValid());
  EXPECT_EQ(back.nodes[3].bounds,
            (Aabb2{0.100000001490116119384765625, -1.0, 0.100000001490116119384765625, 2.0}));
}

// Each use of a string gets its own bytes, while empty strings share the sentinel and add none.
// The table therefore has 1 + 5 + 5 + 2 = 13 bytes.
TEST(XrefTreeDbTest, EqualStringsAreStoredTwice) {
  XrefTree tree;
  tree.addNode(0, "", "", kXrefNodeMissing, 0, Aabb2::empty(), "SAME", "", 0, {}, 1, {});
  tree.addNode(0, "b", "", kXrefNodeMissing, 0, Aabb2::empty(), "SAME", "", 0, {}, 1, {});
  XrefTreeDb db;
  ASSERT_TRUE(db.encode(tree));
  // Sentinel, "SAME\0", "SAME\0", "b\0".
  EXPECT_EQ(db.stringTableBytes, 1u + 5u + 5u + 2u);
}

TEST(XrefTreeDbTest, PayloadHashGuardsEverythingAfterTheHeader) {
  XrefTreeDb db;
  ASSERT_TRUE(db.encode(threeLevelTree()));
  const std::vector<std::byte> good = db.image;
  // The first byte after the header, one inside the third node's row, and the last byte of the
  // string table.
  for (std::size_t at : {std::size_t{64}, std::size_t{200}, good.size() - 1}) {
    SCOPED_TRACE(at);
    db.image = good;
    // Exclusive or changes the byte whatever it held, where a plain assignment might store the
    // same value.
    db.image[at] ^= std::byte{0x20};
    XrefTree target;
    std::string error;
    EXPECT_FALSE(db.decode(target, &error));
    EXPECT_EQ(error, "XREF DB payload hash mismatch");
  }
  // Header bytes 48 to 63 are covered neither by the hash nor by a field check, so decode accepts
  // any content there.
  for (std::size_t at = 48; at < 64; ++at) {
    db.image = good;
    db.image[at] = std::byte{0x5A};
    XrefTree target;
    EXPECT_TRUE(db.decode(target)) << at;
  }
}

TEST(XrefTreeDbTest, DamagedImagesFailWithTheirMessage) {
  XrefTreeDb db;
  ASSERT_TRUE(db.encode(threeLevelTree()));
  const std::vector<std::byte> good = db.image;
  const std::size_t nodes = 64;
  // Four node rows of 64 bytes lie between the header and the placements. In the cases below,
  // nodes + 64 is therefore the second node and placements + 0 the first placement.
  const std::size_t placements = nodes + 4 * 64;
  struct Case {
    const char* name;
    std::function<void(std::vector<std::byte>&)> damage;
    const char* message;
  };
  // The offset and value are captured by copy, because the returned function is called after
  // setU32 has ended.
  const auto setU32 = [](std::size_t at, std::uint32_t v) {
    return [at, v](std::vector<std::byte>& image) { storeU32Le(image.data() + at, v); };
  };
  // The large counts aim at overflow: 0x10000000 rows of 64 bytes are 2^34 bytes, which is 0 in 32
  // bits, and the transform count would wrap even in 64 bits. Other values lie just outside what
  // exists: transform index 3 of three transforms, or five vertices from index 6 in a table of
  // eight. An owner of 2 contradicts the first node, whose range holds that placement. The last
  // case uses the largest 32-bit id, which leaves no larger one for the next node.
  const Case cases[] = {
      {"short header", [](auto& image) { image.resize(63); }, "XREF DB truncated header"},
      {"magic", [](auto& image) { image[7] = std::byte{'2'}; }, "XREF DB header/schema mismatch"},
      {"version", [](auto& image) { storeU16Le(image.data() + 8, 2); },
       "XREF DB header/schema mismatch"},
      {"node size", [](auto& image) { storeU16Le(image.data() + 12, 32); },
       "XREF DB header/schema mismatch"},
      {"node count", setU32(16, 0x10000000), "XREF DB node table truncated"},
      {"placement count", setU32(20, 0x10000000), "XREF DB placement table truncated"},
      {"transform count", [](auto& image) { storeU64Le(image.data() + 32, 0xFFFFFFFFFFFFFFFFull); },
       "XREF DB transform payload truncated"},
      {"clip vertex count", setU32(28, 0x10000000), "XREF DB clip payload truncated"},
      {"string bytes", setU32(24, 3), "XREF DB string payload size mismatch"},
      {"string sentinel",
       [](auto& image) { image[image.size() - loadU32Le(image.data() + 24)] = std::byte{'x'}; },
       "XREF DB string table sentinel missing"},
      {"zero node id", setU32(nodes + 64, 0), "XREF DB duplicate/zero node id"},
      {"repeated node id", setU32(nodes + 64, 1), "XREF DB duplicate/zero node id"},
      {"node placement range", setU32(nodes + 12, 4), "XREF DB node placement range invalid"},
      {"placement owner", setU32(placements + 0, 2),
       "XREF DB placement ownership/transform invalid"},
      {"transform index", setU32(placements + 48, 3),
       "XREF DB placement ownership/transform invalid"},
      {"clip range", setU32(placements + 28, 6), "XREF DB clip range invalid"},
      {"parent id", setU32(nodes + 64 + 4, 9), "XREF DB parent id missing"},
      {"restore", setU32(nodes + 3 * 64, 4294967295u), "XREF DB restore validation failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the good image, so the message belongs to one damage alone.
    std::vector<std::byte> image = good;
    c.damage(image);
    // The image cut to 63 bytes has no complete header to hold a hash, so it is left as it is.
    if (image.size() >= 64) rehash(image);
    db.image = image;
    XrefTree target;
    // A mark that must survive: a failed decode leaves the target's next id and nodes alone.
    target.nextNodeId = 77;
    std::string error;
    EXPECT_FALSE(db.decode(target, &error));
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(target.nextNodeId, 77u);
    EXPECT_TRUE(target.nodes.empty());
  }
}

// Rows can each stay inside their table and still share data, which would let a small image decode
// into a much larger tree. Both vertices and strings are tried here.
TEST(XrefTreeDbTest, OverlappingRecordsCannotInflateTheTree) {
  XrefTree tree;
  XrefTreeDb::Placement first = placement("P1", 0.0);
  first.clip = clip(4);
  XrefTreeDb::Placement second = placement("P2", 0.0);
  second.clip = clip(4);
  tree.addNode(0, "a.dwg", "/p/a.dwg", kXrefNodeLoaded, 0, Aabb2::empty(), "A", "", 0, {}, 1,
               {first, second});
  tree.addNode(0, "b.dwg", "/p/b.dwg", kXrefNodeLoaded, 0, Aabb2::empty(), "B", "", 0, {}, 1, {});
  XrefTreeDb db;
  ASSERT_TRUE(db.encode(tree));
  const std::vector<std::byte> good = db.image;
  const std::size_t placements = 64 + 2 * 64;

  // The second placement naming all eight vertices, the first four of them the first's.
  db.image = good;
  // Offset 26 of a placement row is its vertex count and 28 its first vertex. Eight from 0 fits
  // the table of eight, so the overlap with the first placement's four is what gets refused.
  storeU16Le(db.image.data() + placements + 64 + 26, 8);
  storeU32Le(db.image.data() + placements + 64 + 28, 0);
  rehash(db.image);
  XrefTree target;
  std::string error;
  EXPECT_FALSE(db.decode(target, &error));
  EXPECT_EQ(error, "XREF DB clip range invalid");

  // The second node naming the first node's recorded path as its own four strings.
  db.image = good;
  // A node row keeps four string offsets at 16, 20, 24 and 28; the recorded path is the one at 24.
  const std::uint32_t path = loadU32Le(db.image.data() + 64 + 24);
  for (std::size_t field = 16; field < 32; field += 4)
    storeU32Le(db.image.data() + 64 + 64 + field, path);
  rehash(db.image);
  // Sharing as such is accepted. The table has 41 bytes, and the strings now read from it come to
  // 14 + 20 + 4 = 38 characters.
  EXPECT_TRUE(db.decode(target, &error)) << error;
  db.image = good;
  for (std::size_t field = 16; field < 32; field += 4) {
    storeU32Le(db.image.data() + 64 + field, path);
    storeU32Le(db.image.data() + 64 + 64 + field, path);
  }
  // Offset 4 of a placement row is its handle. With these two, ten offsets name the five
  // characters of a.dwg, which makes 50 characters out of a table of 41 bytes.
  storeU32Le(db.image.data() + placements + 4, path);
  storeU32Le(db.image.data() + placements + 64 + 4, path);
  rehash(db.image);
  EXPECT_FALSE(db.decode(target, &error));
  EXPECT_EQ(error, "XREF DB string payload size mismatch");
}

TEST(XrefTreeDbTest, ClipVertexLimit) {
  XrefTree tree;
  XrefTreeDb::Placement big = placement("P", 0.0);
  // The largest count that the 16-bit field of a placement row can hold. One vertex more would be
  // stored as 0.
  big.clip = clip(65535);
  tree.addNode(0, "a.dwg", "", kXrefNodeMissing, 0, Aabb2::empty(), "A", "", 0, {}, 1, {big});
  XrefTreeDb db;
  std::string error;
  ASSERT_TRUE(db.encode(tree, &error)) << error;
  XrefTree back;
  ASSERT_TRUE(db.decode(back, &error)) << error;
  EXPECT_EQ(back.nodes[0].placements[0].clip, big.clip);

  tree.nodes[0].placements[0].clip.polygon.push_back({1.0, 2.0});
  EXPECT_FALSE(db.encode(tree, &error));
  EXPECT_EQ(error, "XREF placement clip exceeds 65535 vertices");
  // The same db encoded a tree just before, so the old image and counts have to be cleared. A
  // caller that missed the error could otherwise write the previous tree.
  EXPECT_TRUE(db.image.empty());
  EXPECT_EQ(db.byteSize, 0u);
  EXPECT_EQ(db.nodeCount, 0u);
  EXPECT_EQ(db.clipVertexCount, 0u);
}

TEST(XrefTreeDbTest, AnUnknownParentNoLongerReachesTheDatabase) {
  // addNode used to keep a node under a parent no node had, and the tree then failed its own
  // decode; such a node is now refused, so every tree addNode builds round-trips.
  XrefTree tree;
  EXPECT_EQ(
      tree.addNode(7, "a.dwg", "", kXrefNodeMissing, 0, Aabb2::empty(), "A", "", 0, {}, 1, {}), 0u);
  tree.addNode(0, "b.dwg", "", kXrefNodeMissing, 0, Aabb2::empty(), "B", "", 0, {}, 1, {});
  XrefTreeDb db;
  ASSERT_TRUE(db.encode(tree));
  XrefTree back;
  EXPECT_TRUE(db.decode(back));
  // The refused node left nothing behind, and b.dwg is the only one in the image.
  EXPECT_EQ(back.nodes.size(), 1u);
}

TEST(XrefTreeDbTest, StringTableReadsAndFloatClamping) {
  const std::vector<std::byte> table = {std::byte{0}, std::byte{'a'}, std::byte{'b'}, std::byte{0},
                                        std::byte{'c'}};
  EXPECT_EQ(xrefDbString(table, 0), "");
  EXPECT_EQ(xrefDbString(table, 1), "ab");
  // An offset may point into the middle of a string; reading goes from there to the next zero
  // byte.
  EXPECT_EQ(xrefDbString(table, 2), "b");
  EXPECT_EQ(xrefDbString(table, 4), "");  // no terminator before the end
  EXPECT_EQ(xrefDbString(table, 5), "");
  // Offsets at or past the end give an empty string instead of a read outside the table.
  EXPECT_EQ(xrefDbString(table, 1ull << 40), "");

  EXPECT_EQ(toFloatClamped(std::numeric_limits<double>::quiet_NaN()), 0.0f);
  EXPECT_EQ(toFloatClamped(-std::numeric_limits<double>::infinity()), 0.0f);
  // Finite values beyond the float range go to the nearest limit, unlike infinity, which gives 0.
  // In C++ a plain conversion of such a value is undefined, so the clamp has to come before the
  // cast.
  EXPECT_EQ(toFloatClamped(1e300), std::numeric_limits<float>::max());
  EXPECT_EQ(toFloatClamped(-1e300), -std::numeric_limits<float>::max());
  EXPECT_EQ(toFloatClamped(0.1), 0.1f);
}

}  // namespace
}  // namespace kv
