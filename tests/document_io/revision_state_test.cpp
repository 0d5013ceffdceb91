// The "KVREV01" revision state: round trips, the decoder's refusals, the encoder's limits and
// the older versions it still reads.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "document/document.h"
#include "document_io/revision/revision_state_codec.h"
#include "tests/support/thrown_message.h"

namespace kv::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The version is a 16-bit value right after the eight-byte magic. A reserved 16-bit value follows
// it and completes the 12-byte header.
constexpr std::size_t kVersionAt = 8;
// Header, region flag and box, reference node count.
constexpr std::size_t kProjectionCountAt = 12 + 33 + 4;

// Builds a viewport that passes validation, so a test can spoil one property and know which rule
// answered. The id also sets the name and the status, which keeps several viewports in one
// document distinct.
LayoutViewport soundViewport(std::uint32_t id) {
  LayoutViewport viewport;
  viewport.name = "VP" + std::to_string(id);
  viewport.id = id;
  viewport.status = static_cast<std::int32_t>(id);
  viewport.paperCenterX = 100;
  viewport.paperCenterY = 80;
  viewport.paperWidth = 200;
  viewport.paperHeight = 150;
  viewport.viewCenterX = 5;
  viewport.viewCenterY = 6;
  viewport.viewHeight = 40;
  return viewport;
}

// A document with something in every part the state carries.
Document populatedDocument() {
  Document document;
  document.snapRegionEnabled = 1;
  document.snapRegion = Aabb2{0, 0, 10, 5};
  const std::uint32_t root =
      document.xrefTree.addNode(0, "sub/site.dwg", "/work/sub/site.dwg", 1, 0, Aabb2{0, 0, 1, 1},
                                "SITE", "2F", 2, {"A1", "A2"}, 1, {});
  EXPECT_NE(root, 0u);
  // The child names the first node as its parent, so the round trip covers a nested tree and not
  // just a flat list.
  EXPECT_NE(
      document.xrefTree.addNode(root, "trees.dwg", "", 4, 1, Aabb2{}, "TREES", "", 0, {}, 0, {}),
      0u);
  LegacyLinkedProjection projection;
  projection.id = 7;
  projection.sourcePath = "/work/legacy/plan.dwg";
  projection.placement.tx = 3;
  // No clip bounds are set here, yet the decoded record must have the box (0,0) to (2,3) that
  // encloses these points.
  projection.clipPolygon = {{0, 0}, {2, 0}, {2, 3}};
  projection.columnCount = 2;
  projection.columnStep = {5, 0};
  projection.carriedS = "carried";
  EXPECT_TRUE(document.legacyProjections.restore({projection}));
  // Entry 7 is given its own colour because the state carries it in position 0 as well; with
  // default entries that copy would be hard to notice.
  document.plotStyles.entries[7].rgb = 0x112233;
  document.plotStyles.entries[200].lineweightMm = 0.35;
  document.plotStyles.name = "mono.ctb";
  document.plotStyles.enabled = true;
  document.plotStyleDisplay = 0;
  document.revisionText1 = "first";
  document.revisionValue = 9;
  document.drafting.ortho = 1;
  document.drafting.objectSnapModes = 5;
  document.gridOrigin = {1, 2};
  document.clipPlaneEnabled = 1;
  document.textHeight = 3.5;
  document.dimStyle.name = "ISO-25";
  document.dimStyle.terminator = 1;
  document.viewportBackground = 0x000000;
  LayoutViewport paper = soundViewport(1);
  // Status 0 and view height 0 are accepted together only because this viewport has id 1, paper
  // space itself.
  paper.status = 0;
  paper.viewHeight = 0;
  LayoutViewport detail = soundViewport(2);
  detail.frozenLayers = {"Hidden", "Notes"};
  detail.clipPolygon = {{0, 0}, {1, 0}, {0, 1}};
  // This flag marks a non-rectangular viewport, which needs a boundary; the clip polygon above
  // supplies it.
  detail.statusFlags = 0x10000;
  detail.value = 77;
  document.layoutViewports = {paper, detail};
  document.textFont = "romans.shx";
  // Two of the rows have empty handles, which do not count as duplicates of each other.
  document.dimStyleTable = {{"Standard", "0x1A", "Standard", "txt.shx", {{"DIMTXT", "2.5"}}},
                            {"Arch", "", "", "", {}},
                            {"Metric", "", "", "", {}}};
  document.pointDisplay = {kPointMarkCross | kPointCircle, -5.0};
  return document;
}

Bytes encode(const Document& document) {
  return RevisionStateCodec::encode(document);
}

// Decodes into a fresh document, so nothing carries over between cases. Input that decodes gives
// "<nothing thrown>", which lets accepted and refused cases share one table.
std::string decodeError(const Bytes& bytes) {
  Document target;
  return thrownMessage([&] { RevisionStateCodec::decode(bytes, target); });
}

// Writes the low byte first, the order the state uses for its numbers.
void storeU16(Bytes& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

TEST(RevisionState, NewAndPopulatedDocumentsRoundTripByteForByte) {
  for (bool populated : {false, true}) {
    SCOPED_TRACE(populated ? "populated" : "new");
    const Document source = populated ? populatedDocument() : Document{};
    const Bytes bytes = encode(source);
    // Eight bytes are compared, so the terminating zero after the seven visible characters is part
    // of the magic.
    ASSERT_EQ(std::memcmp(bytes.data(), "KVREV01", 8), 0);
    EXPECT_EQ(bytes[kVersionAt], 9);
    Document decoded;
    RevisionStateCodec::decode(bytes, decoded);
    // Equal bytes alone would not reveal a field that the encoder leaves out, since it would be
    // absent both times. The comparisons below check the decoded values against the source
    // directly.
    EXPECT_EQ(encode(decoded), bytes);
    EXPECT_EQ(decoded.layoutViewports, source.layoutViewports);
    EXPECT_EQ(decoded.dimStyleTable, source.dimStyleTable);
    EXPECT_EQ(decoded.dimStyle, source.dimStyle);
    EXPECT_EQ(decoded.drafting, source.drafting);
    EXPECT_EQ(decoded.textFont, source.textFont);
    EXPECT_EQ(decoded.pointDisplay, source.pointDisplay);
    EXPECT_EQ(decoded.xrefTree.nodes.size(), source.xrefTree.nodes.size());
    EXPECT_EQ(decoded.xrefTree.nextNodeId, source.xrefTree.nextNodeId);
    // Position 0 carries entry 7; nothing reads entry 0.
    EXPECT_EQ(decoded.plotStyles.entries[0], source.plotStyles.entries[7]);
    // Starts at 1 because entry 0 does not come back as itself: in the populated document it
    // returns with the colour 0x112233 of entry 7.
    for (std::size_t i = 1; i < kPlotStyleEntryCount; ++i) {
      EXPECT_EQ(decoded.plotStyles.entries[i], source.plotStyles.entries[i]);
    }
  }
  const Document populated = populatedDocument();
  Document decoded;
  RevisionStateCodec::decode(encode(populated), decoded);
  ASSERT_EQ(decoded.legacyProjections.records.size(), 1u);
  const LegacyLinkedProjection& projection = decoded.legacyProjections.records[0];
  EXPECT_EQ(projection.sourcePath, "/work/legacy/plan.dwg");
  EXPECT_EQ(projection.clipBounds, (Aabb2{0, 0, 2, 3}));
  EXPECT_EQ(projection.sourceId, 0u);
  // The next id is one above the highest restored id, here 7 + 1.
  EXPECT_EQ(decoded.legacyProjections.nextId, 8u);
  EXPECT_EQ(decoded.xrefTree.nodes[0].instanceHandles, (std::vector<std::string>{"A1", "A2"}));
  EXPECT_EQ(decoded.xrefTree.nodes[0].resolvedPath, "/work/sub/site.dwg");
}

TEST(RevisionState, DecoderRefusals) {
  const Bytes good = encode(populatedDocument());
  // Eleven bytes are one short of the header and fail the size check. Twelve bytes pass it with a
  // sound header, then run out at the first field behind it.
  Bytes eleven(good.begin(), good.begin() + 11);
  Bytes twelve(good.begin(), good.begin() + 12);
  Bytes badMagic = good;
  // Index 6 is the final digit, so the magic reads KVREV02.
  badMagic[6] = '2';
  Bytes version4 = good;
  // Versions 4 and 10 lie just outside the range whose ends, 5 and 9, are read by the tests here.
  storeU16(version4, kVersionAt, 4);
  Bytes version10 = good;
  storeU16(version10, kVersionAt, 10);
  // A point size that is not a number, in the last eight bytes.
  Bytes pointSize = good;
  // Read low byte first, these bytes are 0x7FF8000000000000, a quiet NaN. The length is given
  // explicitly because the literal contains zero bytes.
  std::memcpy(pointSize.data() + pointSize.size() - 8, "\x00\x00\x00\x00\x00\x00\xF8\x7F", 8);
  Bytes reserved = good;
  // The two bytes after the version are ignored on reading, so this state must still decode.
  storeU16(reserved, kVersionAt + 2, 0xBEEF);
  Bytes trailing = good;
  trailing.push_back(0);
  Bytes cut(good.begin(), good.end() - 1);
  const Bytes empty = encode(Document{});
  Bytes manyNodes = empty;
  // 1,000,001 is 0x0F4241, stored low byte first. The node count sits at 49 - 4 = 45. The expected
  // message is about the count and not about missing data, so the limit has to be checked before
  // any node is read.
  std::memcpy(manyNodes.data() + kProjectionCountAt - 4, "\x41\x42\x0F\x00", 4);  // 1,000,001
  Bytes manyProjections = empty;
  // Offset 49 holds the projection count only when there are no reference nodes in between, which
  // is why the state of a new document is patched.
  std::memcpy(manyProjections.data() + kProjectionCountAt, "\x41\x42\x0F\x00", 4);
  struct Case {
    const char* name;
    Bytes bytes;
    const char* message;
  };
  const Case cases[] = {
      {"11 bytes", eleven, "revision state bytecode is too small"},
      {"12 bytes", twelve, "binary record exceeds declared payload"},
      {"other magic", badMagic, "bad revision state bytecode"},
      {"version 4", version4, "unsupported revision state version"},
      {"version 10", version10, "unsupported revision state version"},
      {"point size not a number", pointSize, "invalid revision point size"},
      {"any reserved value", reserved, "<nothing thrown>"},
      {"one byte more", trailing, "revision state has trailing bytes"},
      {"one byte less", cut, "binary record exceeds declared payload"},
      {"1,000,001 reference nodes", manyNodes, "revision xref count exceeds safety limit"},
      {"1,000,001 projections", manyProjections,
       "revision legacy linked-projection count exceeds safety limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeError(c.bytes), c.message);
  }
}

TEST(RevisionState, RegionFlagWithAnInvertedBoxKeepsTheBoxDisabled) {
  Document source;
  source.snapRegionEnabled = 1;
  // The minimum x of 5 lies above the maximum x of 1. Decoding keeps the four coordinates but
  // clears the flag, so the box survives without being in force.
  source.snapRegion = Aabb2{5, 0, 1, 4};
  Document decoded;
  RevisionStateCodec::decode(encode(source), decoded);
  EXPECT_EQ(decoded.snapRegionEnabled, 0);
  EXPECT_EQ(decoded.snapRegion, (Aabb2{5, 0, 1, 4}));
  // A cleared flag leaves the target's box as it was.
  Document cleared;
  cleared.snapRegion = Aabb2{1, 1, 2, 2};
  RevisionStateCodec::decode(encode(Document{}), cleared);
  EXPECT_EQ(cleared.snapRegion, (Aabb2{1, 1, 2, 2}));
}

TEST(RevisionState, DimStyleRows) {
  using Rows = std::vector<DimStyleRecord>;
  // 256 fields is the most a row may carry. The pairs are all alike, which shows that repeated
  // keys within a row are allowed.
  std::vector<std::pair<std::string, std::string>> fields256(256, {"K", "V"});
  auto fields257 = fields256;
  fields257.emplace_back("K", "V");
  struct Case {
    const char* name;
    Rows rows;
    // Null when the rows encode and decode.
    const char* message;
  };
  // Names are compared without regard to case, and handles without regard to case or a 0x prefix,
  // so 0x1A and 1a are the same handle. A name needs 1 to 255 bytes and may not contain a line
  // feed.
  const Case cases[] = {
      {"names differing in case",
       {{"Standard", "", "", "", {}}, {"STANDARD", "", "", "", {}}},
       "duplicate/invalid revision DIMSTYLE name"},
      {"handles 0x1A and 1a",
       {{"A", "0x1A", "", "", {}}, {"B", "1a", "", "", {}}},
       "duplicate revision DIMSTYLE handle"},
      {"two empty handles", {{"A", "", "", "", {}}, {"B", "", "", "", {}}}, nullptr},
      {"256 fields", {{"A", "", "", "", fields256}}, nullptr},
      {"257 fields", {{"A", "", "", "", fields257}}, "DIMSTYLE fields exceed revision limit"},
      {"empty name", {{"", "", "", "", {}}}, "duplicate/invalid revision DIMSTYLE name"},
      {"255-byte name", {{std::string(255, 'N'), "", "", "", {}}}, nullptr},
      {"256-byte name",
       {{std::string(256, 'N'), "", "", "", {}}},
       "duplicate/invalid revision DIMSTYLE name"},
      {"line feed in the name",
       {{"A\nB", "", "", "", {}}},
       "duplicate/invalid revision DIMSTYLE name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document;
    document.dimStyleTable = c.rows;
    const std::string encoded = thrownMessage([&] { encode(document); });
    EXPECT_EQ(encoded, c.message ? c.message : "<nothing thrown>");
    // Only rows that encoded are decoded again, which shows that the decoder accepts the same edge
    // values as the encoder, such as 256 fields or a 255-byte name.
    if (c.message == nullptr) {
      Document decoded;
      RevisionStateCodec::decode(encode(document), decoded);
      EXPECT_EQ(decoded.dimStyleTable, c.rows);
    }
  }
}

// A state whose rows the encoder would refuse, written by swapping a sound row's bytes.
TEST(RevisionState, DecoderRefusesRowsTheEncoderWould) {
  struct Case {
    const char* name;
    std::string stand;
    std::string patched;
    const char* message;
  };
  // Each pair of texts has equal length, so overwriting one with the other leaves the stored
  // string lengths and all later offsets valid. The decoder then meets a bad row and not a damaged
  // stream.
  const Case cases[] = {
      {"names differing in case", "Xtandard", "STANDARD",
       "invalid/duplicate revision DIMSTYLE row"},
      {"handles 0x1A and 1a", "0x2B", "0x1a", "duplicate revision DIMSTYLE handle"},
      {"line feed in the name", "A-B", "A\nB", "invalid/duplicate revision DIMSTYLE row"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document;
    // The first row holds the name and handle that the patched second row collides with.
    document.dimStyleTable = {{"Standard", "0x1A", "", "", {}}, {"Second", "", "", "", {}}};
    // A text starting with 0x goes into the handle, any other into the name, so one table serves
    // both kinds of case.
    DimStyleRecord& second = document.dimStyleTable[1];
    (c.stand.find("0x") == 0 ? second.handle : second.name) = c.stand;
    Bytes bytes = encode(document);
    const std::string text(bytes.begin(), bytes.end());
    // Searching from the end finds the text in the second row, as the rows are close to the end of
    // the state.
    const std::size_t at = text.rfind(c.stand);
    ASSERT_NE(at, std::string::npos);
    std::memcpy(bytes.data() + at, c.patched.data(), c.patched.size());
    EXPECT_EQ(decodeError(bytes), c.message);
  }
  // 257 fields: the count of a 256-field row raised by one.
  Document document;
  document.dimStyleTable = {
      {"A", "", "", "", std::vector<std::pair<std::string, std::string>>(256, {"K", "V"})}};
  Bytes bytes = encode(document);
  // The point display's mode and size follow the rows.
  const std::size_t countAt = bytes.size() - 256 * 10 - 4 - 12;
  // Each field takes 4 + 1 bytes for K and 4 + 1 for V, so 256 of them take 2560 bytes, with the
  // four-byte count just before. 256 is 0x100, hence a low byte of 0 and then 1; these checks
  // prove the offset before it is patched.
  ASSERT_EQ(bytes[countAt], 0);
  ASSERT_EQ(bytes[countAt + 1], 1);
  // Raises the low byte, turning 0x100 into 0x101, which is 257.
  bytes[countAt] = 1;
  EXPECT_EQ(decodeError(bytes), "invalid/duplicate revision DIMSTYLE row");
}

TEST(RevisionState, LayoutViewportValidation) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing. An empty
    // reason marks a viewport that must be accepted.
    void (*edit)(LayoutViewport&);
    const char* reason;
  };
  // Some values are refused although they are not exactly zero: a paper width of 1e-9 counts as no
  // window, and a direction of 1e-13 as no direction. Render mode 6 is the highest accepted.
  const Case cases[] = {
      {"sound", [](LayoutViewport&) {}, ""},
      {"paper space itself",
       [](LayoutViewport& v) {
         v.id = 1;
         v.status = 0;
         v.viewHeight = 0;
       },
       ""},
      {"height 0 as id 2",
       [](LayoutViewport& v) {
         // The same status and height as in the case above, but under id 2, so the exemption
         // depends on the id.
         v.id = 2;
         v.status = 0;
         v.viewHeight = 0;
       },
       "layout viewport has invalid model view"},
      {"paper width 1e-9", [](LayoutViewport& v) { v.paperWidth = 1e-9; },
       "layout viewport has invalid paper window"},
      {"paper centre NaN", [](LayoutViewport& v) { v.paperCenterX = std::nan(""); },
       "layout viewport has invalid paper window"},
      {"target infinite", [](LayoutViewport& v) { v.viewTargetZ = INFINITY; },
       "layout viewport has invalid model view"},
      {"zero direction", [](LayoutViewport& v) { v.viewDirectionZ = 1e-13; },
       "layout viewport has zero view direction"},
      {"render mode 7", [](LayoutViewport& v) { v.renderMode = 7; },
       "layout viewport render mode is outside DXF VIEWPORT range"},
      {"render mode 6", [](LayoutViewport& v) { v.renderMode = 6; }, ""},
      {"two clip points",
       [](LayoutViewport& v) {
         v.clipPolygon = {{0, 0}, {1, 1}};
       },
       "layout viewport clip polygon has fewer than three vertices"},
      {"NaN clip point",
       [](LayoutViewport& v) {
         // Three points satisfy the minimum count, so it is the NaN that gets this polygon
         // refused.
         v.clipPolygon = {{0, 0}, {1, 1}, {NAN, 0}};
       },
       "layout viewport clip polygon contains NaN/Inf"},
      {"non-rectangular without a boundary", [](LayoutViewport& v) { v.statusFlags = 0x10000; },
       "non-rectangular layout viewport has no native polygon or DXF boundary handle"},
      {"non-rectangular with a handle",
       [](LayoutViewport& v) {
         v.statusFlags = 0x10000;
         // A handle alone satisfies the boundary rule; no polygon is needed beside it.
         v.clipBoundaryHandle = "3F";
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Id 3 keeps the paper space exemption out of play unless a case sets the id itself.
    LayoutViewport viewport = soundViewport(3);
    c.edit(viewport);
    std::string reason;
    EXPECT_EQ(viewport.validate(&reason), *c.reason == '\0');
    EXPECT_EQ(reason, c.reason);
    Document document;
    document.layoutViewports = {viewport};
    // The encoder puts its own prefix before the reason from validate(); the decoder uses a
    // different one, checked at the end of this test.
    const std::string expected = *c.reason == '\0'
                                     ? "<nothing thrown>"
                                     : std::string("invalid layout viewport: ") + c.reason;
    EXPECT_EQ(thrownMessage([&] { encode(document); }), expected);
  }
  // The decoder checks each record again: id 1 patched to 2 in a sound state.
  Document document;
  LayoutViewport paper = soundViewport(1);
  paper.status = 0;
  paper.viewHeight = 0;
  // A distinctive name makes the record easy to find in the bytes.
  paper.name = "PAPERVIEW";
  document.layoutViewports = {paper};
  Bytes bytes = encode(document);
  const std::string text(bytes.begin(), bytes.end());
  // The id directly follows the nine characters of the name.
  const std::size_t idAt = text.find("PAPERVIEW") + 9;
  ASSERT_EQ(bytes[idAt], 1);
  // With id 2 the view height of 0 is no longer excused, so the decoder has to refuse a record
  // that the encoder had accepted.
  bytes[idAt] = 2;
  EXPECT_EQ(decodeError(bytes),
            "invalid revision layout viewport: layout viewport has invalid model view");
}

TEST(RevisionState, EncoderRefusesCountsTheDecoderWould) {
  struct Case {
    const char* name;
    std::size_t count;
    const char* message;
  };
  // The limit is inclusive: exactly one million passes and one more is refused. The handles may be
  // empty strings, since only their number matters here.
  const Case handles[] = {
      {"1,000,000 insert handles", 1000000, "<nothing thrown>"},
      {"1,000,001 insert handles", 1000001,
       "revision xref insert-handle count exceeds safety limit"},
  };
  for (const Case& c : handles) {
    SCOPED_TRACE(c.name);
    Document document;
    ASSERT_NE(document.xrefTree.addNode(0, "a.dwg", "", 2, 0, Aabb2{}, "A", "", 0,
                                        std::vector<std::string>(c.count), 1, {}),
              0u);
    EXPECT_EQ(thrownMessage([&] { encode(document); }), c.message);
  }
  const Case clips[] = {
      {"1,000,000 clip points", 1000000, "<nothing thrown>"},
      {"1,000,001 clip points", 1000001,
       "revision legacy linked-projection clip exceeds safety limit"},
  };
  for (const Case& c : clips) {
    SCOPED_TRACE(c.name);
    Document document;
    LegacyLinkedProjection projection;
    projection.id = 1;
    projection.clipPolygon.resize(c.count);
    // Filling the records directly, without restore(), means that a refusal can come only from the
    // codec.
    document.legacyProjections.records = {projection};
    std::string message = "<nothing thrown>";
    // Covers both encoding and decoding, so a limit that the decoder set lower than the encoder
    // would also show up as an unexpected message.
    try {
      const Bytes bytes = encode(document);
      Document decoded;
      RevisionStateCodec::decode(bytes, decoded);
      EXPECT_EQ(decoded.legacyProjections.records[0].clipPolygon.size(), c.count);
    } catch (const std::runtime_error& error) {
      message = error.what();
    }
    EXPECT_EQ(message, c.message);
  }
}

// Version 5 wrote no linked projections, no DIMSTYLE rows and no point display, and its viewports
// in a shorter form; assembled here from a version 9 state of a new document.
TEST(RevisionState, VersionFiveReadsWithDefaults) {
  const Bytes modern = encode(Document{});
  // The point display is a four-byte mode and an eight-byte size.
  const std::size_t pointDisplay = 4 + 8;
  // Length and seven bytes of the default font name, the count of DIMSTYLE rows, then the point
  // display: 4 + 7 + 4 + 12 = 27 bytes at the end of the state.
  const std::size_t fontAndRows = 4 + 7 + 4 + pointDisplay;
  // A new document has no viewports, so their count of zero is all that stands before the font, 31
  // bytes from the end.
  const std::size_t viewportCountAt = modern.size() - fontAndRows - 4;
  Bytes old(modern.begin(), modern.begin() + kProjectionCountAt);
  // Skips the four bytes of the projection count, which version 5 lacks, and stops before the
  // viewport count, which is written anew below.
  old.insert(old.end(), modern.begin() + kProjectionCountAt + 4, modern.begin() + viewportCountAt);
  auto appendU32 = [&](std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
      old.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  auto appendF64 = [&](double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i)
      old.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  };
  appendU32(2);
  // Writes V1 switched on and then V0 switched off. Each record is 4 + 2 + 80 + 1 = 87 bytes and
  // holds no id, status or flags, so the decoder must supply those.
  for (std::uint8_t on : {1, 0}) {
    appendU32(2);
    old.push_back('V');
    old.push_back(static_cast<std::uint8_t>('0' + on));
    // The order matters: the third number is read as the paper width, the eighth as the target's
    // y, the ninth as the view height and the last as viewParameter7.
    for (double value : {10.0, 20.0, 30.0, 40.0, 1.0, 2.0, 3.0, 4.0, 50.0, 0.5})
      appendF64(value);
    old.push_back(on);
  }
  // Copies only the font, the first 11 of the 27 closing bytes, leaving out the row count and the
  // point display.
  old.insert(old.end(), modern.end() - fontAndRows, modern.end() - 4 - pointDisplay);
  // The copied header still says 9, and the decoder would otherwise expect the newer layout.
  storeU16(old, kVersionAt, 5);

  Document decoded;
  // The target starts with other values so that the test can tell a reset from a field left alone:
  // rows and point display return to their defaults, while the projections stay.
  decoded.dimStyleTable = {{"Old", "", "", "", {}}};
  decoded.pointDisplay = {kPointMarkPlus, 3.0};
  decoded.legacyProjections.records = {LegacyLinkedProjection{}};
  RevisionStateCodec::decode(old, decoded);
  EXPECT_TRUE(decoded.dimStyleTable.empty());
  EXPECT_EQ(decoded.pointDisplay, PointDisplay{});
  EXPECT_EQ(decoded.legacyProjections.records.size(), 1u);  // left as it is
  ASSERT_EQ(decoded.layoutViewports.size(), 2u);
  const LayoutViewport& first = decoded.layoutViewports[0];
  // Ids follow the position in the list, starting at 1.
  EXPECT_EQ(first.id, 1u);
  EXPECT_EQ(first.status, 1);
  EXPECT_EQ(first.statusFlags, 0u);
  EXPECT_EQ(first.paperWidth, 30.0);
  EXPECT_EQ(first.viewTargetY, 4.0);
  EXPECT_EQ(first.viewHeight, 50.0);
  EXPECT_EQ(first.viewParameter7, 0.5);
  const LayoutViewport& second = decoded.layoutViewports[1];
  EXPECT_EQ(second.id, 2u);
  EXPECT_EQ(second.status, 0);
  // A viewport that was switched off gets status 0 and this flag; the one switched on gets status
  // 1 and no flags.
  EXPECT_EQ(second.statusFlags, 0x20000u);
}

}  // namespace
}  // namespace kv::test
