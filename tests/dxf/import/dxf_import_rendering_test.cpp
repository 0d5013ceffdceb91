// What an imported DXF draws: the texts of block attributes, each once where its ATTRIB puts
// it, and dimension texts at the height of their style's defaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/blocks/block_records.h"
#include "core/store/entity_records.h"
#include "core/text/ascii_upper.h"
#include "core/text/text_block_lines.h"
#include "document/document.h"
#include "tests/dxf/import/imported_dxf.h"
#include "tests/render/core/recording_backend.h"
#include "tests/support/attribute_doors_dxf.h"
#include "tests/support/dxf_lines.h"

namespace kv {
namespace {

// The constant definition shows in both instances, the filled-in one as each INSERT's value (the
// tag in any case), the unfilled one nowhere, the secret one only where its ATTRIB is not marked
// invisible; the ATTRIB without a definition and the free ATTDEF stand alone, the free ATTDEF as
// its tag. A DXF save keeps the marks: read again, the drawing shows the same.
TEST(DxfImportRendering, AnInsertDrawsEachAttributeOnceWhereItsAttribPutsIt) {
  const Document document =
      test::importedDxf(test::dxfFromLines(test::attributeDoorsDxf(true, true)));
  const std::vector<render::testing::RecordedText> rendered =
      render::testing::renderedTexts(document);
  std::vector<std::string> texts;
  for (const auto& text : rendered)
    texts.push_back(text.string);
  EXPECT_EQ(texts,
            (std::vector<std::string>{"D7", "D8", "FREETAG", "LOOSE", "S8", "WOOD", "WOOD"}));
  std::vector<std::string> again;
  for (const auto& text : render::testing::renderedTexts(test::savedAsDxfAndImported(document)))
    again.push_back(text.string);
  EXPECT_EQ(again, texts);

  for (const auto& text : rendered) {
    SCOPED_TRACE(text.string);
    if (text.string == "D7") {
      EXPECT_NEAR(text.text.position.x, 10.0, 1e-9);
      EXPECT_NEAR(text.text.position.y, 1.0, 1e-9);
      EXPECT_NEAR(text.text.height, 1.0, 1e-9);
    } else if (text.string == "D8") {
      EXPECT_NEAR(text.text.position.x, 5.0, 1e-9);
      EXPECT_NEAR(text.text.position.y, 20.0, 1e-9);
      EXPECT_NEAR(text.text.height, 3.0, 1e-9);
      EXPECT_NEAR(text.text.rotation, 30.0 * std::numbers::pi / 180.0, 1e-9);
    }
  }
}

// An INSERT inside a block gives the attribute of the block it places: drawn once for each
// placement of the outer block, and saved again as the ATTRIB of the nested INSERT.
TEST(DxfImportRendering, ANestedInsertDrawsItsAttributeOnceAndSavesIt) {
  // clang-format off
  const std::string text = test::dxfFromLines({
      "0 SECTION", "2 BLOCKS",
      "0 BLOCK", "2 OUTER", "70 0", "10 0", "20 0",
      "0 INSERT", "8 0", "2 INNER", "66 1", "10 6", "20 3",
      "0 ATTRIB", "8 0", "10 1", "20 -3", "40 1", "1 Gamma", "2 WHAT", "70 0",
      "0 SEQEND", "8 0",
      "0 ENDBLK",
      "0 BLOCK", "2 INNER", "70 2", "10 0", "20 0",
      "0 ATTDEF", "8 0", "10 -5", "20 -3", "40 1", "1 not set", "2 WHAT", "70 0",
      "0 ENDBLK", "0 ENDSEC",
      "0 SECTION", "2 ENTITIES",
      "0 INSERT", "8 0", "2 OUTER", "10 -2", "20 3",
      "0 INSERT", "8 0", "2 OUTER", "10 100", "20 0",
      "0 ENDSEC"});
  // clang-format on
  const auto expectGammaTwice = [](const Document& document) {
    const std::vector<render::testing::RecordedText> texts =
        render::testing::renderedTexts(document);
    ASSERT_EQ(texts.size(), 2u);
    for (const auto& drawn : texts)
      EXPECT_EQ(drawn.string, "Gamma");
    EXPECT_NEAR(texts[0].text.position.x + texts[1].text.position.x, -1.0 + 101.0, 1e-9);
    EXPECT_NEAR(texts[0].text.position.y + texts[1].text.position.y, 0.0 + -3.0, 1e-9);
  };
  const Document document = test::importedDxf(text);
  expectGammaTwice(document);

  expectGammaTwice(test::savedAsDxfAndImported(document));
}

// What a drawing puts in paper space (group 67), a polyline with its vertices included, is kept
// apart from model space: the model view does not draw it, and a save writes it back into the
// paper-space layout.
TEST(DxfImportRendering, PaperSpaceEntitiesStayInTheirLayout) {
  // clang-format off
  const std::string text = test::dxfFromLines({
      "0 SECTION", "2 ENTITIES",
      "0 TEXT", "8 0", "10 0", "20 0", "40 2", "1 PLAN",
      "0 TEXT", "8 0", "67 1", "10 5", "20 5", "40 2", "1 TITLE",
      "0 POLYLINE", "8 0", "67 1", "66 1", "10 0", "20 0",
      "0 VERTEX", "8 0", "10 0", "20 0",
      "0 VERTEX", "8 0", "10 9", "20 0",
      "0 SEQEND", "8 0",
      "0 TEXT", "8 0", "67 0", "10 0", "20 9", "40 2", "1 NOTE",
      "0 ENDSEC"});
  // clang-format on
  const auto expectModelAndLayout = [](const Document& document) {
    std::vector<std::string> drawn;
    for (const auto& rendered : render::testing::renderedTexts(document))
      drawn.push_back(rendered.string);
    EXPECT_EQ(drawn, (std::vector<std::string>{"NOTE", "PLAN"}));
    const auto layout = std::find_if(
        document.blocks.definitions().begin(), document.blocks.definitions().end(),
        [](const BlockDefinition& d) { return asciiUpperCopy(d.name) == "*PAPER_SPACE"; });
    ASSERT_NE(layout, document.blocks.definitions().end());
    std::vector<std::uint64_t> members = layout->memberEntityIds;
    for (const BlockComponent& component : layout->components)
      if (component.kind == kBlockComponentEntity) members.push_back(component.entityId);
    std::vector<std::string> titles;
    std::size_t polylines = 0;
    for (const std::uint64_t member : members) {
      if (const TextRecord* title = document.store.textRecord(member))
        titles.push_back(title->text);
      polylines +=
          document.store.entityKind(member) == static_cast<std::uint8_t>(EntityKind::kPolyline);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"TITLE"}));
    EXPECT_EQ(polylines, 1u);
    EXPECT_TRUE(document.blocks.instances().empty());
  };
  const Document document = test::importedDxf(text);
  expectModelAndLayout(document);

  expectModelAndLayout(test::savedAsDxfAndImported(document));
}

// A drawing shows a dimension as its block. One whose block holds nothing, as the constraints
// a drawing keeps as dimensions do, is kept but not drawn, and stays hidden through a save; one
// whose block is missing is drawn from its points.
TEST(DxfImportRendering, ADimensionWhoseBlockIsEmptyIsKeptButNotDrawn) {
  const auto drawing = [](const std::string& block) {
    return test::dxfFromLines({"0 SECTION",  "2 BLOCKS",    "0 BLOCK",  "2 *D1",      "70 1",
                               "10 0",       "20 0",        "0 ENDBLK", "0 ENDSEC",   "0 SECTION",
                               "2 ENTITIES", "0 DIMENSION", "8 0",      "2 " + block, "3 Standard",
                               "70 1",       "10 0",        "20 5",     "13 0",       "23 0",
                               "14 30",      "24 0",        "0 ENDSEC"});
  };
  const auto expectKeptButNotDrawn = [](Document& document) {
    EXPECT_TRUE(render::testing::renderedTexts(document).empty());
    const std::span<const std::uint64_t> ids = document.store.entityIds();
    EXPECT_EQ(std::count_if(
                  ids.begin(), ids.end(),
                  [&](std::uint64_t id) { return document.store.findDimension(id).has_value(); }),
              1);
  };
  Document constraint = test::importedDxf(drawing("*D1"));
  expectKeptButNotDrawn(constraint);
  Document saved = test::savedAsDxfAndImported(constraint);
  expectKeptButNotDrawn(saved);

  EXPECT_EQ(render::testing::renderedTexts(test::importedDxf(drawing("*D9"))).size(), 1u);
}

// A text's control characters and carets are written as caret pairs ("^I" a tab, "^ " a caret),
// and an MTEXT's line spacing factor (44) keeps its lines apart; both come back through a save.
TEST(DxfImportRendering, TextsKeepTheirCaretPairsAndLineSpacingThroughASave) {
  Document document = test::importedDxf(test::dxfFromLines(
      {"0 SECTION", "2 ENTITIES", "0 MTEXT", "8 0", "10 0", "20 0", "40 2", "44 2", "1 a^Ib^ c",
       "0 TEXT", "8 0", "10 0", "20 9", "40 2", "1 x^ J", "0 ENDSEC"}));
  const auto expectTexts = [](Document& drawing) {
    std::vector<std::string> texts;
    for (const std::uint64_t id : drawing.store.entityIds()) {
      const std::optional<TextRecord> text = drawing.store.findText(id);
      if (!text) continue;
      texts.push_back(text->text);
      if (text->isMText != 0) {
        EXPECT_NEAR(text->lineSpacing, 2 * 5.0 / 3.0, 1e-9);
      }
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"a\tb^c", "x^J"}));
  };
  expectTexts(document);
  Document saved = test::savedAsDxfAndImported(document);
  expectTexts(saved);
}

// Group 41 of a TEXT narrows or widens its letters and group 51 leans them; a fitted text keeps
// its height and spans its two points by its width; a block stretched along a text's baseline
// widens it. All of it is drawn, and a save writes it back.
TEST(DxfImportRendering, TextsKeepTheirWidthFactorAndObliqueAngleThroughASave) {
  const Document document = test::importedDxf(test::dxfFromLines(
      {"0 SECTION", "2 BLOCKS",  "0 BLOCK",    "2 LABEL",  "70 0",   "10 0",   "20 0",
       "0 TEXT",    "8 0",       "10 0",       "20 0",     "40 1",   "1 WIDE", "0 ENDBLK",
       "0 ENDSEC",  "0 SECTION", "2 ENTITIES", "0 TEXT",   "8 0",    "10 0",   "20 0",
       "40 2",      "41 0.7",    "51 15",      "1 NARROW", "0 TEXT", "8 0",    "10 0",
       "20 10",     "40 2",      "51 345",     "1 BACK",   "0 TEXT", "8 0",    "10 0",
       "20 20",     "11 40",     "21 20",      "40 2",     "72 5",   "1 FIT",  "0 INSERT",
       "8 0",       "2 LABEL",   "10 0",       "20 30",    "41 3",   "42 1.5", "0 ENDSEC"}));
  const double fitted = 40.0 / (3 * kTextCharacterWidth * 2);
  const std::map<std::string, std::pair<double, double>> expected = {{"NARROW", {0.7, 15.0}},
                                                                     {"BACK", {1.0, -15.0}},
                                                                     {"FIT", {fitted, 0.0}},
                                                                     {"WIDE", {2.0, 0.0}}};
  const auto expectSlants = [&](const Document& drawing) {
    std::map<std::string, std::pair<double, double>> drawn;
    for (const render::testing::RecordedText& text : render::testing::renderedTexts(drawing)) {
      const double degrees =
          std::remainder(text.text.obliqueAngle, 2 * std::numbers::pi) * 180 / std::numbers::pi;
      drawn[text.string] = {text.text.widthFactor, degrees};
      if (text.string == "FIT") {
        EXPECT_NEAR(text.text.height, 2.0, 1e-9);
      }
    }
    ASSERT_EQ(drawn.size(), expected.size());
    for (const auto& [string, slant] : expected) {
      SCOPED_TRACE(string);
      EXPECT_NEAR(drawn[string].first, slant.first, 1e-9);
      EXPECT_NEAR(drawn[string].second, slant.second, 1e-9);
    }
  };
  expectSlants(document);
  expectSlants(test::savedAsDxfAndImported(document));
}

// An ATTRIB says how its value stands in the block that holds its INSERT, its width factor too:
// a half-width attribute of an instance stretched upwards twice, inside a block stretched twice
// along x, shows letters of the font's width, as its drawing does.
TEST(DxfImportRendering, AnAttributeKeepsItsOwnWidthFactor) {
  const Document document = test::importedDxf(test::dxfFromLines(
      {"0 SECTION", "2 BLOCKS",   "0 BLOCK",  "2 INNER",  "70 2",    "10 0",     "20 0",
       "0 ATTDEF",  "8 0",        "10 0",     "20 0",     "40 0.2",  "1 x",      "3 Prompt",
       "2 WHAT",    "70 0",       "0 ENDBLK", "0 BLOCK",  "2 OUTER", "70 0",     "10 0",
       "20 0",      "0 INSERT",   "8 0",      "2 INNER",  "66 1",    "10 0",     "20 0",
       "42 2",      "0 ATTRIB",   "8 0",      "10 0",     "20 0",    "40 0.4",   "41 0.5",
       "1 Gamma",   "2 WHAT",     "70 0",     "0 SEQEND", "8 0",     "0 ENDBLK", "0 ENDSEC",
       "0 SECTION", "2 ENTITIES", "0 INSERT", "8 0",      "2 OUTER", "10 0",     "20 0",
       "41 2",      "0 ENDSEC"}));
  const std::vector<render::testing::RecordedText> texts = render::testing::renderedTexts(document);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].string, "Gamma");
  EXPECT_NEAR(texts[0].text.height, 0.4, 1e-9);
  EXPECT_NEAR(texts[0].text.widthFactor, 1.0, 1e-9);
}

// An MTEXT placed by its top centre keeps its lines centred in its box, and a save places it by
// the same point again.
TEST(DxfImportRendering, CentredMTextStaysCentredThroughASave) {
  Document document = test::importedDxf(
      test::dxfFromLines({"0 SECTION", "2 ENTITIES", "0 MTEXT", "8 0", "10 50", "20 10", "40 2",
                          "41 40", "71 2", "1 WIDE LINE\\PX", "0 ENDSEC"}));
  const auto expectCentred = [](Document& drawing) {
    std::vector<TextRecord> texts;
    for (const std::uint64_t id : drawing.store.entityIds())
      if (const TextRecord* text = drawing.store.textRecord(id)) texts.push_back(*text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].lineAlignment, kTextLinesCentred);
    EXPECT_NEAR(texts[0].position.x, 30.0, 1e-9);  // the box's left edge
    EXPECT_NEAR(texts[0].position.y, 10.0, 1e-9);
  };
  expectCentred(document);
  Document saved = test::savedAsDxfAndImported(document);
  expectCentred(saved);
}

// A DIMSTYLE without DIMTXT: the text is DXF's default height in drawing units, 0.18 in an
// imperial drawing and 2.5 in a metric one, whatever the units are.
TEST(DxfImportRendering, DimensionTextsTakeTheDefaultHeightOfTheMeasurementSystem) {
  struct Case {
    const char* name;
    const char* insunits;
    const char* measurement;
    double expected;  // millimetres
  };
  const Case cases[] = {
      {"inches", "1", "0", 0.18 * 25.4},
      {"millimetres", "4", "1", 2.5},
      {"metres", "6", "1", 2500.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Document document =
        test::importedDxf(test::dxfFromLines({"0 SECTION",      "2 HEADER",
                                              "9 $INSUNITS",    std::string("70 ") + c.insunits,
                                              "9 $MEASUREMENT", std::string("70 ") + c.measurement,
                                              "0 ENDSEC",       "0 SECTION",
                                              "2 TABLES",       "0 TABLE",
                                              "2 DIMSTYLE",     "0 DIMSTYLE",
                                              "2 Standard",     "70 0",
                                              "0 ENDTAB",       "0 ENDSEC",
                                              "0 SECTION",      "2 ENTITIES",
                                              "0 DIMENSION",    "8 0",
                                              "3 Standard",     "70 1",
                                              "10 0",           "20 0.5",
                                              "13 0",           "23 0",
                                              "14 0.3",         "24 0",
                                              "0 ENDSEC"}));
    const std::vector<render::testing::RecordedText> texts =
        render::testing::renderedTexts(document);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NEAR(texts[0].text.height, c.expected, 1e-9 * c.expected);
  }
}

// The first piece the renderer draws of the drawing's one line, seen whole.
render::testing::RecordedLine firstDrawnPiece(const Document& drawing, double length) {
  render::FrameInfo frame;
  frame.viewRect = {-0.1 * length, -0.5 * length, 1.1 * length, 0.5 * length};
  frame.viewportWidth = 1000;
  frame.viewportHeight = 1000;
  frame.unitsPerPixel = 1.2 * length / 1000;
  render::CoreSceneRenderer renderer;
  render::testing::RecordingBackend backend;
  renderer.render(drawing, frame, backend, render::testing::everything());
  EXPECT_FALSE(backend.lines.empty());
  return backend.lines.empty() ? render::testing::RecordedLine{} : backend.lines.front();
}

// A linetype's dashes are lengths in the drawing's units, as its geometry is: a DASHED line of a
// drawing in metres has dashes of 12.7 m, one in inches at LTSCALE 2 of 25.4 inches, and a
// save gives back the same dashes.
TEST(DxfImportRendering, LinetypeDashesAreLengthsInTheDrawingsUnits) {
  struct Case {
    const char* name;
    const char* insunits;
    const char* ltscale;
    double millimetresPerUnit;
    double dash;  // millimetres
  };
  const Case cases[] = {
      {"metres", "6", "1", 1000.0, 12700.0},
      {"inches at LTSCALE 2", "1", "2", 25.4, 645.16},
      {"millimetres", "4", "1", 1.0, 12.7},
      {"unitless", "0", "1", 1.0, 12.7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Document document = test::importedDxf(test::dxfFromLines(
        {"0 SECTION", "2 HEADER", "9 $INSUNITS", std::string("70 ") + c.insunits, "9 $LTSCALE",
         std::string("40 ") + c.ltscale, "0 ENDSEC", "0 SECTION", "2 ENTITIES", "0 LINE", "8 0",
         "6 DASHED", "10 0", "20 0", "11 100", "21 0", "0 ENDSEC"}));
    const double length = 100 * c.millimetresPerUnit;
    const Document saved = test::savedAsDxfAndImported(document);
    for (const Document* drawing : {&document, &saved}) {
      const render::testing::RecordedLine piece = firstDrawnPiece(*drawing, length);
      EXPECT_NEAR(piece.a.x, 0.0, 1e-9 * length);
      EXPECT_NEAR(piece.b.x - piece.a.x, c.dash, 1e-9 * c.dash);
    }
  }
}

}  // namespace
}  // namespace kv
