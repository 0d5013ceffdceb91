// The bridge's conversion of DXF records that make more than one DWG object: dimensions,
// wipeouts, external reference blocks, INSERTs clipped through their OBJECTS graph, and mesh
// polylines with their vertices and faces.
#include <gtest/gtest.h>

#include <array>
#include <numbers>
#include <string>
#include <vector>

#include "dwg/writer/dwg_file_writer.h"
#include "dwg/writer/dxf_to_dwg.h"
#include "tests/support/dxf_lines.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv::dwg {
namespace {

// The folder object lives until the function returns, so the file is still there while it is being
// read. On failure the reader's message is left in reason for the caller to compare.
bool readText(const std::string& text, Drawing& drawing, std::string* reason) {
  const test::TempDir dir;
  test::writeFileBytes(dir / "in.dxf", text);
  return readDxfForDwg(dir / "in.dxf", drawing, reason);
}

// The order fixes the indexes the test uses: *D1 is block 0, B is 1 and SITE is 2. SITE's flags 12
// are 4 + 8, an external reference that is also an overlay, and its group 1 gives the path.
const std::vector<std::string> kBlocks = {
    "0 SECTION", "2 BLOCKS", "0 BLOCK", "2 *D1",      "70 1",     "10 0",     "20 0",
    "0 LINE",    "10 0",     "20 5",    "11 10",      "21 5",     "0 ENDBLK", "0 BLOCK",
    "2 B",       "70 0",     "10 0",    "20 0",       "0 ENDBLK", "0 BLOCK",  "2 SITE",
    "70 12",     "10 1",     "20 2",    "1 site.dwg", "0 ENDBLK", "0 ENDSEC"};

// The order fixes the model-space indexes 0 to 6. Dimension flags 160 are 128 for text placed by
// the user plus 32 for a block used by this dimension alone, which leaves the low bits at 0, a
// rotated dimension. In the polyface, vertex flags 192 mark a position and 128 a face record,
// whose numbers count vertices from 1.
const std::vector<std::string> kEntities = {
    "0 SECTION", "2 ENTITIES",
    // A rotated dimension at 30 degrees whose text the user placed.
    "0 DIMENSION", "2 *D1", "10 10", "20 5", "11 5", "21 6", "70 160", "1 <> mm", "3 ISO-25",
    "13 0", "23 0", "14 10", "24 0", "50 30", "53 15",
    // A wipeout clipped to the rectangle of two pixel corners.
    "0 WIPEOUT", "10 0", "20 0", "11 4", "21 0", "12 0", "22 4", "13 1", "23 1", "71 1", "91 2",
    "14 -0.5", "24 -0.5", "14 0.5", "24 0.5",
    // A clipped INSERT and an overlaid reference.
    "0 INSERT", "5 A0", "102 {ACAD_XDICTIONARY", "360 A1", "102 }", "2 B", "10 1", "20 1",
    "0 INSERT", "2 SITE", "10 0", "20 0",
    // A triangle as a polyface, and a 2 by 2 polygon mesh.
    "0 POLYLINE", "70 64", "71 3", "72 1", "0 VERTEX", "70 192", "10 0", "20 0", "30 0", "0 VERTEX",
    "70 192", "10 1", "20 0", "30 0", "0 VERTEX", "70 192", "10 1", "20 1", "30 1", "0 VERTEX",
    "70 128", "71 1", "72 2", "73 -3", "0 SEQEND", "0 POLYLINE", "70 17", "71 2", "72 2",
    "0 VERTEX", "70 64", "10 0", "20 0", "0 VERTEX", "70 64", "10 0", "20 1", "0 VERTEX", "70 64",
    "10 1", "20 0", "0 VERTEX", "70 64", "10 1", "20 1", "0 SEQEND",
    // A spline known by its fit points and end tangents.
    "0 SPLINE", "70 8", "71 3", "44 0.001", "12 1", "22 0", "13 0", "23 1", "11 0", "21 0", "11 5",
    "21 5", "11 10", "21 0", "0 ENDSEC"};

// The clip is reached by handles: the INSERT A0 names its dictionary A1, whose ACAD_FILTER entry
// leads to A2, whose SPATIAL entry leads to the filter A3. A changed handle has to be changed at
// both ends, or the chain breaks and the INSERT has no clip.
std::vector<std::string> clipObjects() {
  std::vector<std::string> objects = {"0 SECTION",
                                      "2 OBJECTS",
                                      "0 DICTIONARY",
                                      "5 A1",
                                      "330 A0",
                                      "3 ACAD_FILTER",
                                      "360 A2",
                                      "0 DICTIONARY",
                                      "5 A2",
                                      "330 A1",
                                      "3 SPATIAL",
                                      "360 A3",
                                      "0 SPATIAL_FILTER",
                                      "5 A3",
                                      "70 3",
                                      "10 0",
                                      "20 0",
                                      "10 2",
                                      "20 0",
                                      "10 1",
                                      "20 2",
                                      "71 1",
                                      "72 1",
                                      "40 2.5",
                                      "73 0"};
  // Two matrices of 12 values, three rows of four, follow as 24 groups with code 40. The front
  // distance 2.5 uses the same code, so only position tells them apart: group 72 set to 1
  // announces that distance, and group 73 set to 0 means no back distance comes before the
  // matrices.
  for (int matrix = 0; matrix < 2; ++matrix)
    for (const char* value : {"1", "0", "0", "7", "0", "1", "0", "0", "0", "0", "1", "0"})
      objects.push_back(std::string("40 ") + value);
  objects.push_back("0 ENDSEC");
  return objects;
}

TEST(DxfObjectConversion, EveryPartOfTheMultiObjectKindsIsRead) {
  // The sections are joined in file order, so the INSERT comes before the objects that describe
  // its clip. The clip therefore has to be matched to the INSERT by handle, not by being next to
  // it.
  std::vector<std::string> groups = kBlocks;
  groups.insert(groups.end(), kEntities.begin(), kEntities.end());
  const std::vector<std::string> objects = clipObjects();
  groups.insert(groups.end(), objects.begin(), objects.end());
  Drawing drawing;
  std::string reason;
  ASSERT_TRUE(readText(test::dxfFromLines(groups), drawing, &reason)) << reason;
  // The seven are the dimension, the wipeout, two INSERTs, the polyface, the mesh and the spline.
  // VERTEX and SEQEND records are folded into their polyline, and the LINE inside *D1 belongs to
  // its block.
  ASSERT_EQ(drawing.modelSpace.size(), 7u);

  const Entity& dimension = drawing.modelSpace[0];
  EXPECT_EQ(dimension.kind, EntityKind::kDimension);
  EXPECT_EQ(dimension.dimensionKind, DimensionKind::kRotated);
  // The flags are kept whole, although the kind has already been taken from their low bits.
  EXPECT_EQ(dimension.dimensionFlags, 160);
  EXPECT_EQ(dimension.block, "*D1");
  EXPECT_EQ(dimension.dimensionStyle, "ISO-25");
  EXPECT_EQ(dimension.text, "<> mm");
  // Both angles are turned from degrees to radians: 30 gives pi / 6 and 15 gives pi / 12.
  EXPECT_DOUBLE_EQ(dimension.rotation, std::numbers::pi / 6);
  EXPECT_DOUBLE_EQ(dimension.textRotation, std::numbers::pi / 12);
  // Slot 4 holds the point of groups 14 and 24, here (10, 0).
  EXPECT_EQ(dimension.points[4].x, 10.0);

  const Entity& wipeout = drawing.modelSpace[1];
  EXPECT_EQ(wipeout.points[1].x, 4.0);
  // The file gives just two opposite corners. The reader expands them to four, going round from
  // the lower left corner, so the clip has one form whether it was recorded as a rectangle or not.
  EXPECT_EQ(wipeout.pixelClip,
            (std::vector<Point3>{{-0.5, -0.5, 0}, {0.5, -0.5, 0}, {0.5, 0.5, 0}, {-0.5, 0.5, 0}}));

  const Entity& clipped = drawing.modelSpace[2];
  // An assertion, because the lines below go through the pointer.
  ASSERT_NE(clipped.clip, nullptr);
  EXPECT_EQ(clipped.clip->polygon.size(), 3u);
  EXPECT_TRUE(clipped.clip->frontClip);
  EXPECT_EQ(clipped.clip->frontDistance, 2.5);
  ASSERT_EQ(clipped.clip->clipBoundTransform.size(), 12u);
  // Index 3 is the last value of the first row, the shift along x. Finding 7 there shows that the
  // matrix starts after the front distance: one value too early, index 3 would hold 0.
  EXPECT_EQ(clipped.clip->inverseBlockTransform[3], 7.0);
  // The INSERT of SITE has no extension dictionary, so the clip of the INSERT before it must not
  // carry over.
  EXPECT_EQ(drawing.modelSpace[3].clip, nullptr);
  ASSERT_EQ(drawing.blocks.size(), 3u);
  EXPECT_TRUE(drawing.blocks[2].externalReference);
  EXPECT_TRUE(drawing.blocks[2].overlay);
  EXPECT_EQ(drawing.blocks[2].referencePath, "site.dwg");
  // An ordinary block keeps an empty path; the path belongs to references.
  EXPECT_TRUE(drawing.blocks[1].referencePath.empty());

  const Entity& polyface = drawing.modelSpace[4];
  EXPECT_EQ(polyface.kind, EntityKind::kPolyfaceMesh);
  EXPECT_EQ(polyface.vertices.size(), 3u);
  ASSERT_EQ(polyface.faces.size(), 1u);
  // The minus in -3 marks the edge that starts at that corner as invisible, so the sign has to
  // survive. The unused fourth corner of a triangle is 0.
  EXPECT_EQ(polyface.faces[0], (std::array<std::int16_t, 4>{1, 2, -3, 0}));
  const Entity& mesh = drawing.modelSpace[5];
  EXPECT_EQ(mesh.kind, EntityKind::kPolygonMesh);
  // Flags 17 are 16 for a polygon mesh plus 1 for closed in the M direction. They are kept whole,
  // so closure is not lost once the kind is known.
  EXPECT_EQ(mesh.meshFlags, 17);
  // The mesh size and the vertex list must agree: 2 * 2 = 4.
  EXPECT_EQ(mesh.meshM * mesh.meshN, 4);
  EXPECT_EQ(mesh.vertices.size(), 4u);

  const Entity& fit = drawing.modelSpace[6];
  // The spline has no control points and stays that way: it is carried by its fit points,
  // tolerance and end tangents, and no control points are computed for it.
  EXPECT_TRUE(fit.points.empty());
  EXPECT_EQ(fit.fitPoints.size(), 3u);
  EXPECT_EQ(fit.fitTolerance, 0.001);
  EXPECT_EQ(fit.startTangent.x, 1.0);
  EXPECT_EQ(fit.endTangent.y, 1.0);

  // All of it writes.
  const test::TempDir dir;
  // The drawing that was just checked goes to the writer, so what the reader produces for these
  // kinds is also shown to be acceptable as writer input.
  EXPECT_TRUE(writeDwgR2000File(drawing, dir / "out.dwg", &reason)) << reason;
}

TEST(DxfObjectConversion, WhatR2000CannotHoldIsRefusedByName) {
  struct Case {
    const char* label;
    std::vector<std::string> groups;
    const char* reason;
  };
  // The clip of one point is refused although no INSERT uses it, so the rule applies to the filter
  // record itself. The spline case gives a degree but neither kind of point, and having one of the
  // two kinds would be enough.
  const Case cases[] = {
      {"inverted wipeout",
       {"0 SECTION", "2 ENTITIES", "0 WIPEOUT", "10 0", "20 0", "290 1", "0 ENDSEC"},
       "DWG export cannot carry an inverted WIPEOUT clip in R2000"},
      {"dimension without block",
       {"0 SECTION", "2 ENTITIES", "0 DIMENSION", "10 0", "20 0", "70 0", "0 ENDSEC"},
       "DWG export cannot carry a DIMENSION without its block"},
      {"clip of one point",
       {"0 SECTION", "2 OBJECTS", "0 SPATIAL_FILTER", "5 A3", "70 1", "10 0", "20 0", "0 ENDSEC"},
       "DWG export cannot carry an XCLIP boundary of fewer than 2 points"},
      {"spline without points",
       {"0 SECTION", "2 ENTITIES", "0 SPLINE", "70 8", "71 3", "0 ENDSEC"},
       "DWG export: SPLINE without control or fit points"},
      {"ole frame",
       {"0 SECTION", "2 ENTITIES", "0 OLE2FRAME", "70 2", "0 ENDSEC"},
       "DWG export cannot carry OLE2FRAME entities"},
  };
  for (const Case& c : cases) {
    // A new drawing and a new reason for each case keep the result of one refusal out of the next.
    Drawing drawing;
    std::string reason;
    EXPECT_FALSE(readText(test::dxfFromLines(c.groups), drawing, &reason)) << c.label;
    // The whole message is compared, so a change of wording has to be made here too.
    EXPECT_EQ(reason, c.reason) << c.label;
  }
  // An external reference's entities live in its own drawing.
  Drawing drawing;
  // This drawing is built in code because the rule under test is the writer's, not the reader's.
  // The entity is a POINT with its one location, so what is wrong is where it sits, inside a
  // reference block.
  drawing.blocks.push_back({.name = "SITE", .externalReference = true});
  drawing.blocks.back().entities.emplace_back(EntityKind::kPoint);
  drawing.blocks.back().entities.back().points.push_back({});
  const test::TempDir dir;
  std::string reason;
  EXPECT_FALSE(writeDwgR2000File(drawing, dir / "out.dwg", &reason));
  // The message carries the block's name, so the user can find the block in a drawing with many
  // references.
  EXPECT_EQ(reason, "DWG export cannot carry entities inside external reference block SITE");
}

}  // namespace
}  // namespace kv::dwg
