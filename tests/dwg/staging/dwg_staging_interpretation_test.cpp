// What the staging reader interprets of what the bridge stages as the file holds it (version 28
// on): colour indices, fit points, hatch spline edges, leaders and attribute tags, each by the
// rule the DXF import follows, and what it omits or refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/curve/fit_point_spline.h"
#include "core/store/entity_records.h"
#include "core/text/text_block_lines.h"
#include "document/document.h"
#include "dwg/dwg_import_options.h"
#include "dwg/import/dwg_import.h"
#include "dwg/staging/dwg_staging_document.h"
#include "dwg/staging_reader/dwg_staging_reader.h"
#include "dxf/aci_color.h"
#include "dxf/rational_bspline.h"
#include "tests/dwg/support/staging_file_builder.h"
#include "tests/support/dxf_lines.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

// A namespace of its own: the test build joins this file with the reader's tests.
namespace kv::staging_interpretation {
namespace {

using test::StagingFileBuilder;

struct ReadResult {
  bool ok = false;
  std::string error;
  DwgStagingDocument document;
};

ReadResult readBuilt(const StagingFileBuilder& b) {
  test::TempDir dir;
  const auto path = dir.path() / "document.kvdwg";
  b.writeTo(path);
  ReadResult result;
  result.ok = readDwgStagingFile(path, result.document, &result.error);
  return result;
}

using Records = std::function<void(StagingFileBuilder&)>;

// A file of the version: layer "0", definition "B", the DIMSTYLE table `styles` writes (none when
// empty) and `count` entity records that `records` writes.
StagingFileBuilder stagingFile(std::uint32_t version, std::uint64_t count, const Records& records,
                               const Records& styles = {}) {
  StagingFileBuilder b;
  b.version = version;
  b.layerCount = 1;
  b.definitionCount = 1;
  b.entityCount = count;
  b.scales().layer("0").block("B");
  if (styles) {
    styles(b);
  } else {
    b.u32(0);
  }
  records(b);
  return b;
}

StagingFileBuilder version28(std::uint64_t count, const Records& records,
                             const Records& styles = {}) {
  return stagingFile(28, count, records, styles);
}

// A polyline record of fit points, closed when asked, with the tangents given.
void fitPointSpline(StagingFileBuilder& b, const std::vector<Vec2>& fit, bool closed,
                    std::optional<Vec2> start = {}, std::optional<Vec2> end = {}) {
  b.prefix(5, 0, -1, "1A", closed ? 7 : 5).u32(0).u8(2).u32(static_cast<std::uint32_t>(fit.size()));
  for (const Vec2& p : fit)
    b.pt(p.x, p.y);
  b.u8((start ? 1 : 0) | (end ? 2 : 0));
  if (start) b.pt(start->x, start->y);
  if (end) b.pt(end->x, end->y);
  b.noSource();
}

// A solid hatch record in its own frame whose loops `loops` writes.
void hatch(StagingFileBuilder& b, std::string_view handle, const Records& loops) {
  b.prefix(10, 0, -1, handle).pt(0, 0).pt(1, 0).pt(0, 1).str("SOLID").u8(1).f64(1).f64(0);
  loops(b);
  b.u32(0).noSource();
}

// The control net of a half circle of radius 1 about the origin, from (1, 0) over (0, 1).
const std::vector<Vec2> kHalfCircle = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
const std::vector<double> kHalfCircleWeights = {1, M_SQRT1_2, 1, M_SQRT1_2, 1};
const std::vector<double> kHalfCircleKnots = {0, 0, 0, 0.5, 0.5, 1, 1, 1};

void halfCircleNet(StagingFileBuilder& b) {
  b.u8(1).i32(2).u32(5);
  for (const Vec2& p : kHalfCircle)
    b.pt(p.x, p.y);
  b.u8(1);
  for (const double w : kHalfCircleWeights)
    b.f64(w);
  b.u32(8);
  for (const double k : kHalfCircleKnots)
    b.f64(k);
}

// Layers stage a colour index, entities an index or (flag 16) a true colour; the program
// resolves an index with the palette its DXF import uses.
TEST(DwgStagingInterpretation, ColourIndicesResolveWithTheDxfPalette) {
  struct Layer {
    std::uint32_t word;
    std::int16_t aci;
    bool trueColour;
    std::uint32_t colour;
  };
  const Layer layers[] = {
      {0, 5, false, 0x0000FF},      {0, 80, false, aciToRgb(80)},       {0, -3, false, 0x00FF00},
      {0, -32768, false, 0xFFFFFF}, {0x102030, -32768, true, 0x102030},
  };
  StagingFileBuilder b;
  b.version = 28;
  b.layerCount = std::size(layers);
  b.definitionCount = 0;
  b.entityCount = 4;
  b.scales();
  for (const Layer& layer : layers)
    b.str("L" + std::to_string(&layer - layers))
        .u32(layer.word)
        .u8(9)
        .str("")
        .i16(layer.aci)
        .u8(layer.trueColour ? 1 : 0)
        .i16(-3)
        .u8(0)
        .str("");
  b.u32(0);
  const auto line = [&b](std::uint8_t flags, std::uint32_t word) {
    b.u8(1).u8(flags).u16(0).f64(1).u32(0).u32(word).i32(-1).str("1A").u64(0x1A);
    b.pt(0, 0).pt(1, 1).noSource();
  };
  line(4, 1);
  line(4, 250);
  line(4 | 16, 0xABCDEF);
  line(4, 0);
  const ReadResult r = readBuilt(b);
  ASSERT_TRUE(r.ok) << r.error;
  for (std::size_t i = 0; i < std::size(layers); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r.document.layers[i].colour, layers[i].colour);
  }
  const auto& e = r.document.entities;
  EXPECT_EQ(e[0].colour, 0xFF0000u);
  EXPECT_EQ(e[1].colour, 0x333333u);
  EXPECT_EQ(e[2].colour, 0xABCDEFu);
  EXPECT_EQ(e[3].colour, 0xFFFFFFu);

  struct Fault {
    std::uint8_t flags;
    std::uint32_t word;
    const char* error;
  };
  const Fault faults[] = {{4, 258, "DWG staging entity has an invalid colour index"},
                          {4 | 16, 0x1000000, "DWG staging entity has an invalid true colour"}};
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.error);
    const ReadResult bad = readBuilt(version28(1, [&](StagingFileBuilder& f) {
      f.u8(1).u8(fault.flags).u16(0).f64(1).u32(0).u32(fault.word).i32(-1).str("1A").u64(0x1A);
      f.pt(0, 0).pt(1, 1).noSource();
    }));
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.error, fault.error);
  }
}

// The fit points of a SPLINE give the curve the DXF import makes of them; a closed spline returns
// to its first fit point; where no curve may go through them (more points than a spline holds),
// the polyline through them, as the DXF import draws it.
TEST(DwgStagingInterpretation, FitPointsGiveTheCurveTheDxfImportMakes) {
  const std::vector<Vec2> fit = {{0, 0}, {10, 20}, {30, 30}, {40, 0}, {60, -10}};
  const ReadResult open = readBuilt(version28(1, [&](StagingFileBuilder& b) {
    fitPointSpline(b, fit, false, Vec2{1, 0}, Vec2{0, -1});
  }));
  ASSERT_TRUE(open.ok) << open.error;
  const std::optional<NurbsCurveData> expected = interpolateFitPoints(fit, Vec2{1, 0}, Vec2{0, -1});
  ASSERT_TRUE(open.document.entities[0].spline && expected);
  EXPECT_EQ(*open.document.entities[0].spline, *expected);

  const ReadResult closed =
      readBuilt(version28(1, [&](StagingFileBuilder& b) { fitPointSpline(b, fit, true); }));
  ASSERT_TRUE(closed.ok) << closed.error;
  std::vector<Vec2> around = fit;
  around.push_back(fit.front());
  EXPECT_EQ(*closed.document.entities[0].spline, *interpolateFitPoints(around));
  EXPECT_TRUE(closed.document.entities[0].closed);

  // The DXF import of a SPLINE of those fit points draws the polyline through them; so does the
  // staged one (the bridge's own copy of the rule drew a curve through up to 200000).
  std::vector<Vec2> many;
  std::string dxf = "0\nSECTION\n2\nENTITIES\n0\nSPLINE\n8\n0\n70\n8\n71\n3\n";
  for (std::size_t i = 0; i + 1 < kMaxNurbsControlPoints; ++i) {
    many.push_back({static_cast<double>(i), static_cast<double>(i % 7)});
    dxf += "11\n" + std::to_string(i) + "\n21\n" + std::to_string(i % 7) + "\n";
  }
  dxf += "0\nENDSEC\n0\nEOF\n";
  ASSERT_FALSE(interpolateFitPoints(many));
  test::TempDir dir;
  test::writeFileBytes(dir / "long.dxf", dxf);
  Document imported;
  std::string error;
  ASSERT_TRUE(importDxfFile(imported, dir / "long.dxf", DwgImportOptions{}, nullptr, &error))
      << error;
  const std::vector<std::uint64_t> curves =
      imported.store.entityIdsOfKind(static_cast<std::uint8_t>(EntityKind::kCurve));
  ASSERT_EQ(curves.size(), 1u);
  const std::span<const Vec2> drawn = imported.store.pathPoints(curves[0]);
  const ReadResult polyline =
      readBuilt(version28(1, [&](StagingFileBuilder& b) { fitPointSpline(b, many, false); }));
  ASSERT_TRUE(polyline.ok) << polyline.error;
  EXPECT_FALSE(polyline.document.entities[0].spline);
  EXPECT_EQ(polyline.document.entities[0].vertices, many);
  EXPECT_TRUE(std::equal(drawn.begin(), drawn.end(), many.begin(), many.end()));

  const ReadResult one = readBuilt(version28(1, [](StagingFileBuilder& b) {
    fitPointSpline(b, {{1, 1}}, false);
  }));
  EXPECT_FALSE(one.ok);
  EXPECT_EQ(one.error, "DWG staging SPLINE has fewer than two fit points, handle=1A");
}

// A spline edge is sampled as the DXF import samples one; fit-point edges through the curve the
// program's fit-point rule gives. A hatch whose edge gives no curve is omitted with its reason
// and the file read on; edges that cost more than any drawing's refuse the file.
TEST(DwgStagingInterpretation, HatchSplineEdgesAreSampledAsTheDxfImportSamplesThem) {
  const ReadResult r = readBuilt(version28(3, [](StagingFileBuilder& b) {
    hatch(b, "1A", [](StagingFileBuilder& l) {
      l.u32(1).u32(2);
      halfCircleNet(l);
      l.u8(0).u32(2).pt(-1, 0).pt(1, 0);
    });
    // Degree 3 needs four control points.
    hatch(b, "1B", [](StagingFileBuilder& l) {
      l.u32(1).u32(2).u8(1).i32(3).u32(2).pt(0, 0).pt(1, 0).u8(0).u32(0);
      l.u8(0).u32(1).pt(0, 1);
    });
    hatch(b, "1C", [](StagingFileBuilder& l) {
      l.u32(1).u32(2).u8(0).u32(2).pt(-1, 0).pt(1, 0);
      l.u8(2).u32(3).pt(1, 0).pt(0, 1).pt(-1, 0).u8(3).pt(0, 1).pt(0, -1);
    });
  }));
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.document.entities.size(), 2u);
  const std::vector<Vec2> samples =
      sampleSplineEdge(kHalfCircle, kHalfCircleWeights, kHalfCircleKnots, 2);
  ASSERT_EQ(samples.size(), 121u);
  // The closing line adds nothing: its ends are the first and last samples.
  EXPECT_EQ(r.document.entities[0].paths, (std::vector<std::vector<Vec2>>{samples}));
  EXPECT_EQ(r.document.omitted,
            (std::vector<std::string>{"handle=1B type=HATCH reason=hatch boundary with an "
                                      "unusable spline edge"}));
  const std::optional<NurbsCurveData> fitted =
      interpolateFitPoints(std::vector<Vec2>{{1, 0}, {0, 1}, {-1, 0}}, Vec2{0, 1}, Vec2{0, -1});
  const std::vector<Vec2> through = sampleSplineEdge(
      fitted->controlPoints, fitted->weights, fitted->knots, static_cast<int>(fitted->degree));
  const std::vector<Vec2>& loop = r.document.entities[1].paths.at(0);
  // The line's exact ends stand for the samples at them, within rounding; the rest follow.
  ASSERT_EQ(loop.size(), through.size());
  EXPECT_EQ(loop[0], (Vec2{-1, 0}));
  EXPECT_EQ(loop[1], (Vec2{1, 0}));
  EXPECT_EQ(std::vector<Vec2>(loop.begin() + 2, loop.end()),
            std::vector<Vec2>(through.begin() + 1, through.end() - 1));

  // Each edge of degree 256 costs 2049 samples of 257 squared evaluations.
  const ReadResult costly = readBuilt(version28(1, [](StagingFileBuilder& b) {
    hatch(b, "1D", [](StagingFileBuilder& l) {
      l.u32(1).u32(8);
      for (int edge = 0; edge < 8; ++edge) {
        l.u8(1).i32(256).u32(257);
        for (int i = 0; i < 257; ++i)
          l.pt(i, edge);
        l.u8(0).u32(0);
      }
    });
  }));
  EXPECT_FALSE(costly.ok);
  EXPECT_EQ(costly.error,
            "DWG staging HATCH spline edges ask for more than 1000000000 evaluations");
}

// A LEADER's arrowhead is DIMASZ times DIMSCALE of its style, Standard's when the drawing has no
// style of its name; a MULTILEADER that shows nothing is omitted with the DXF import's reason.
TEST(DwgStagingInterpretation, LeadersAreDrawnAndSizedByTheirStyle) {
  const auto styles = [](StagingFileBuilder& b) {
    b.u32(2);
    b.str("Standard")
        .str("27")
        .str("")
        .str("")
        .u32(2)
        .str("ArrowSize")
        .str("2")
        .str("ScaleFactor")
        .str("1.5");
    // A DIMSCALE of 0 scales nothing.
    b.str("ISO")
        .str("28")
        .str("")
        .str("")
        .u32(2)
        .str("ArrowSize")
        .str("2.5")
        .str("ScaleFactor")
        .str("0");
  };
  const auto leader = [](StagingFileBuilder& b, std::string_view style) {
    b.prefix(16).u8(2).u32(2).pt(0, 0).pt(10, 0).pt(1, 0).str(style).noSource();
  };
  struct Case {
    const char* style;
    double arrow;
  };
  for (const Case c : {Case{"ISO", 2.5}, Case{"iso", 2.5}, Case{"Missing", 3.0}}) {
    SCOPED_TRACE(c.style);
    const ReadResult r = readBuilt(version28(
        1, [&](StagingFileBuilder& b) { leader(b, c.style); }, styles));
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.document.entities.size(), 2u);
    EXPECT_EQ(r.document.entities[0].vertices, (std::vector<Vec2>{{0, 0}, {10, 0}}));
    const std::vector<Vec2>& arrow = r.document.entities[1].paths.at(0);
    EXPECT_EQ(arrow[0], (Vec2{0, 0}));
    EXPECT_NEAR(arrow[1].x, c.arrow, 1e-12);
  }

  const auto multileader = [](StagingFileBuilder& b, std::uint8_t flags) {
    b.prefix(17).f64(1).f64(2.5).f64(1).i32(1).u8(flags).u32(0).noSource();
  };
  const ReadResult nothing = readBuilt(version28(3, [&](StagingFileBuilder& b) {
    multileader(b, 1);
    multileader(b, 1 | 2);
    b.prefix(1).pt(0, 0).pt(1, 1).noSource();
  }));
  ASSERT_TRUE(nothing.ok) << nothing.error;
  ASSERT_EQ(nothing.document.entities.size(), 1u);
  EXPECT_EQ(nothing.document.omitted,
            (std::vector<std::string>{
                "handle=1A type=MULTILEADER reason=MULTILEADER shows no leader line and no text",
                "handle=1A type=MULTILEADER reason=MULTILEADER block content without leader lines "
                "is not drawn"}));
}

// From version 31 a multileader says whether it frames its text and the landing gap the frame
// keeps: the frame is drawn as the DXF import draws it, around the text "T" (2.5 high, top-left
// at (50, 22)) a gap of 1 away and meeting the landing's end at (48, 20). Older files have
// neither and read as written.
TEST(DwgStagingInterpretation, MultileadersFrameTheirTextFromVersion31) {
  const double t = estimatedTextWidth("T", 2.5);
  const auto multileader = [](StagingFileBuilder& b, std::uint8_t flags) {
    b.prefix(17).f64(1).f64(2.5).f64(4).i32(1).u8(flags);
    if (b.version >= 31) b.f64(-1);  // the gap's size counts, not its sign
    b.str("T").pt(50, 22).pt(1, 0).f64(0).f64(0).f64(1.5).i32(1).str("");
    b.u32(1).pt(40, 20).pt(1, 0).f64(8).u8(0).u32(1).u32(2).pt(10, 20).pt(20, 20).noSource();
  };
  struct Case {
    const char* name;
    std::uint32_t version;
    std::uint8_t flags;
    bool ok;
    std::size_t entities;
  };
  const Case cases[] = {{"framed", 31, 1 | 4 | 8, true, 5},
                        {"unframed", 31, 1 | 4, true, 4},
                        {"before frames", 30, 1 | 4, true, 4},
                        {"frame flag before frames", 30, 1 | 4 | 8, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadResult r = readBuilt(
        stagingFile(c.version, 1, [&](StagingFileBuilder& b) { multileader(b, c.flags); }));
    ASSERT_EQ(r.ok, c.ok) << r.error;
    if (!c.ok) continue;
    ASSERT_EQ(r.document.entities.size(), c.entities);
    EXPECT_EQ(r.document.entities[0].type, static_cast<std::uint8_t>(DwgStagedType::MText));
    if (c.entities < 5) continue;
    const DwgStagedEntity& frame = r.document.entities[1];
    EXPECT_EQ(frame.type, static_cast<std::uint8_t>(DwgStagedType::Polyline));
    EXPECT_TRUE(frame.closed);
    const std::vector<Vec2> corners{{48, 23}, {51 + t, 23}, {51 + t, 18.5}, {48, 18.5}};
    ASSERT_EQ(frame.vertices.size(), corners.size());
    for (std::size_t i = 0; i < corners.size(); ++i) {
      EXPECT_NEAR(frame.vertices[i].x, corners[i].x, 1e-9) << i;
      EXPECT_NEAR(frame.vertices[i].y, corners[i].y, 1e-9) << i;
    }
  }
}

// A dimension takes the values of its style (by name in any case, else the drawing's Standard),
// read as the DXF import reads the same DIMSTYLE: sizes times DIMSCALE, the measurement's
// decimals and scale, the text around "<>", the placement options, defaults for what the style
// leaves out. Before, the staged dimension drew its text at the height the program gives new
// texts.
TEST(DwgStagingInterpretation, DimensionsTakeTheirStyleAsTheDxfImportDoes) {
  const std::vector<std::pair<std::string, std::string>> standard = {{"TextHeight", "0.2"},
                                                                     {"ArrowSize", "0.15"}};
  const std::vector<std::pair<std::string, std::string>> plan = {
      {"ScaleFactor", "2"},           {"ArrowSize", "0.5"},
      {"TextHeight", "0.3"},          {"DimensionLineGap", "0.1"},
      {"DecimalPlaces", "3"},         {"PostFix", "<> m"},
      {"TextVerticalPlacement", "1"}, {"TextInsideHorizontal", "False"},
      {"LinearScaleFactor", "10"},    {"ToleranceEnabled", "True"}};
  const auto styles = [&](StagingFileBuilder& b) {
    b.u32(2);
    for (const auto& [name, variables] : {std::pair{"Standard", &standard}, {"Plan", &plan}}) {
      b.str(name).str("").str("").str("").u32(static_cast<std::uint32_t>(variables->size()));
      for (const auto& [key, value] : *variables)
        b.str(key).str(value);
    }
  };
  const std::vector<std::string> names = {"Plan", "PLAN", "Missing"};
  const auto dimension = [](StagingFileBuilder& b, std::string_view style, double x) {
    b.prefix(12).pt(x, 0).pt(x + 5, 5).pt(x - 1, 1).u8(1).f64(0).str(style).str("");
    b.i32(-1).f64(1).f64(0).f64(0).str("").str("");
    b.f64(0).f64(0).f64(0).f64(0).f64(1).i32(-1).i32(-1).i32(-1).i32(0).str("").str("").str("");
    b.u8(0).f64(0).f64(1);
    for (int i = 0; i < 9; ++i)
      b.i32(-1);
    b.noSource();
  };
  const ReadResult r = readBuilt(version28(
      3,
      [&](StagingFileBuilder& b) {
        for (std::size_t i = 0; i < names.size(); ++i)
          dimension(b, names[i], 20.0 * static_cast<double>(i));
      },
      styles));
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.document.entities.size(), 3u);

  // The same drawing as DXF, in millimetres so that neither import scales it.
  std::vector<std::string> groups = {
      "0 SECTION", "2 HEADER",   "9 $INSUNITS", "70 4",       "0 ENDSEC",   "0 SECTION",
      "2 TABLES",  "0 TABLE",    "2 DIMSTYLE",  "0 DIMSTYLE", "2 Standard", "140 0.2",
      "41 0.15",   "0 DIMSTYLE", "2 Plan",      "40 2",       "41 0.5",     "140 0.3",
      "147 0.1",   "271 3",      "3 <> m",      "77 1",       "73 0",       "144 10",
      "71 1",      "0 ENDTAB",   "0 ENDSEC",    "0 SECTION",  "2 ENTITIES"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string x = std::to_string(20 * i);
    const std::string x5 = std::to_string(20 * i + 5);
    groups.insert(groups.end(), {"0 DIMENSION", "8 0", "3 " + names[i], "70 1", "10 " + x, "20 1",
                                 "13 " + x, "23 0", "14 " + x5, "24 5"});
  }
  groups.push_back("0 ENDSEC");
  test::TempDir dir;
  test::writeFileBytes(dir / "dimensions.dxf", test::dxfFromLines(groups));
  Document imported;
  std::string error;
  ASSERT_TRUE(importDxfFile(imported, dir / "dimensions.dxf", DwgImportOptions{}, nullptr, &error))
      << error;
  std::vector<DimensionRecord> expected;
  for (const std::uint64_t id : imported.store.entityIds())
    if (const std::optional<DimensionRecord> found = imported.store.findDimension(id))
      expected.push_back(*found);
  std::sort(expected.begin(), expected.end(),
            [](const DimensionRecord& a, const DimensionRecord& b) { return a.p1.x < b.p1.x; });
  ASSERT_EQ(expected.size(), 3u);

  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const DimensionMetadata& staged = r.document.entities[i].dimension;
    const DimensionMetadata& dxf = expected[i].metadata;
    EXPECT_DOUBLE_EQ(staged.textHeight, dxf.textHeight);
    EXPECT_DOUBLE_EQ(staged.arrowSize, dxf.arrowSize);
    EXPECT_DOUBLE_EQ(staged.textGap, dxf.textGap);
    EXPECT_DOUBLE_EQ(staged.extensionOffset, dxf.extensionOffset);
    EXPECT_DOUBLE_EQ(staged.extensionOverrun, dxf.extensionOverrun);
    EXPECT_DOUBLE_EQ(staged.dimLineExtension, dxf.dimLineExtension);
    EXPECT_DOUBLE_EQ(staged.linearScale, dxf.linearScale);
    EXPECT_DOUBLE_EQ(staged.dimScale, dxf.dimScale);
    EXPECT_EQ(staged.precision, dxf.precision);
    EXPECT_EQ(staged.textPrefix, dxf.textPrefix);
    EXPECT_EQ(staged.textSuffix, dxf.textSuffix);
    EXPECT_EQ(staged.sourceOptions, dxf.sourceOptions);
  }
  // The values themselves: Plan's sizes doubled, the missing style drawn by Standard.
  EXPECT_DOUBLE_EQ(r.document.entities[1].dimension.textHeight, 0.6);
  EXPECT_DOUBLE_EQ(r.document.entities[1].dimension.arrowSize, 1.0);
  EXPECT_EQ(r.document.entities[1].dimension.textSuffix, " m");
  EXPECT_DOUBLE_EQ(r.document.entities[2].dimension.textHeight, 0.2);
  EXPECT_DOUBLE_EQ(r.document.entities[2].dimension.textGap, 0.09);
}

// Attribute tags match as in DXF: "NAME" and "name" take the first definition of that tag,
// "Name", whose later "NAME" is a plain text of the block; an attribute no definition takes is
// the text it draws, hidden with its hidden INSERT, and one with nothing to show is dropped.
TEST(DwgStagingInterpretation, AttributeTagsMatchAsTheDxfImportMatchesThem) {
  const auto definition = [](StagingFileBuilder& b, std::string_view tag, std::string_view handle) {
    b.prefix(6, 0, 0, handle)
        .pt(0, 0)
        .f64(1)
        .f64(0)
        .f64(0)
        .str("?")
        .u8(1)
        .str(tag)
        .str("")
        .noSource();
  };
  const auto attribute = [](StagingFileBuilder& b, std::string_view tag, std::string_view text) {
    b.str(tag).str("v").u8(0).u8(1);
    b.prefix(6, 0, -1, "5" + std::string(tag))
        .pt(3, 4)
        .f64(1)
        .f64(0)
        .f64(0)
        .str(text)
        .u8(0)
        .str("")
        .str("")
        .noSource();
  };
  const ReadResult r = readBuilt(version28(3, [&](StagingFileBuilder& b) {
    definition(b, "Name", "D1");
    definition(b, "NAME", "D2");
    // A hidden INSERT of B with four attributes.
    b.prefix(8, 0, -1, "I1", 5 | 8).pt(0, 0).f64(1).f64(1).f64(0).i32(0);
    b.pt(1, 0).pt(0, 1).i32(1).i32(1).f64(0).f64(0).u8(0).u32(0).u32(4);
    attribute(b, "NAME", "a");
    attribute(b, "name", "b");
    attribute(b, "Other", "loose");
    attribute(b, "Gone", "");
    b.i32(-1).noSource();
  }));
  ASSERT_TRUE(r.ok) << r.error;
  const auto& e = r.document.entities;
  ASSERT_EQ(e.size(), 4u);
  EXPECT_TRUE(e[0].attributeDefinition);
  EXPECT_FALSE(e[1].attributeDefinition);
  ASSERT_EQ(e[2].attributes.size(), 2u);
  EXPECT_EQ(e[2].attributes[0].tag, "Name");
  EXPECT_EQ(e[2].attributes[1].tag, "Name");
  EXPECT_EQ(e[3].text, "loose");
  EXPECT_EQ(e[3].handle, "5Other");
  EXPECT_TRUE(e[3].invisible);

  // An attribute's own text is a text record and nothing else.
  const ReadResult nested = readBuilt(version28(1, [&](StagingFileBuilder& b) {
    b.prefix(8).pt(0, 0).f64(1).f64(1).f64(0).i32(0);
    b.pt(1, 0).pt(0, 1).i32(1).i32(1).f64(0).f64(0).u8(0).u32(0).u32(1);
    b.str("T").str("v").u8(0).u8(1).prefix(8);
  }));
  EXPECT_FALSE(nested.ok);
  EXPECT_EQ(nested.error, "DWG staging attribute text is not a text record");
}

}  // namespace
}  // namespace kv::staging_interpretation
