// Tests of the DIMSTYLE reference check: style values applied, overrides kept, missing styles.
#include "dwg/validation/dimension_style_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dwg/validation/dwg_validation_report.h"
#include "dxf/decoded_dxf_entity.h"
#include "dxf/parsed_dxf.h"

namespace kv {
namespace {

// Runs checkDimensionStyleReferences over short entity lists and checks what it leaves in each
// dimension's metadata and in the report. parsedWithStyle supplies a table holding the one style
// ISO-25; dimensionEntity supplies a dimension that names a style and carries precision 5 and text
// height 9.0 of its own, so the value found afterwards tells whether the style or the entity won.
// The check edits the entities in place. It takes the report through a pointer to a pointer, and
// the tests cover a null at either level.
DecodedDxfEntity dimensionEntity(const std::string& styleName) {
  DecodedDxfEntity entity;
  entity.typeName = "DIMENSION";
  DxfDimensionGeometry geometry;
  geometry.styleName = styleName;
  geometry.metadata.precision = 5;
  geometry.metadata.textHeight = 9.0;
  entity.geometry = geometry;
  return entity;
}

const DimensionMetadata& metadataOf(const DecodedDxfEntity& entity) {
  return std::get<DxfDimensionGeometry>(entity.geometry).metadata;
}

// Precision 2 and text height 2.5 differ from the 5 and 9.0 of dimensionEntity. Keep them apart,
// or the tests can no longer tell an applied style from an ignored one.
ParsedDxf parsedWithStyle() {
  ParsedDxf parsed;
  DimensionMetadata style;
  style.precision = 2;
  style.linearScale = 10.0;
  style.textHeight = 2.5;
  style.textSuffix = " mm";
  style.hasTextRotation = 1;
  style.textRotation = 0.25;
  parsed.dimStyles.emplace("ISO-25", style);
  return parsed;
}

TEST(DimensionStyleCheck, AppliesStyleCaseInsensitivelyAndRescales) {
  const ParsedDxf parsed = parsedWithStyle();
  // Neither spelling equals the table key ISO-25, so an exact lookup would find no style for
  // either entity.
  std::vector<DecodedDxfEntity> entities{dimensionEntity("iso-25"), dimensionEntity("Iso-25")};
  DwgValidationReport report;
  DwgValidationReport* reportPointer = &report;
  const double millimetresPerUnit = 2.0;
  checkDimensionStyleReferences({parsed, &millimetresPerUnit, &reportPointer}, entities);
  for (const DecodedDxfEntity& entity : entities) {
    const DimensionMetadata& metadata = metadataOf(entity);
    EXPECT_EQ(metadata.precision, 2);
    // The style's 10.0 is divided by the 2.0 millimetres per unit, which gives 5.0. The text
    // height is not divided and stays at the style's 2.5.
    EXPECT_DOUBLE_EQ(metadata.linearScale, 5.0);
    EXPECT_DOUBLE_EQ(metadata.textHeight, 2.5);
    EXPECT_EQ(metadata.textSuffix, " mm");
    EXPECT_EQ(metadata.hasTextRotation, 1);
    EXPECT_DOUBLE_EQ(metadata.textRotation, 0.25);
  }
  EXPECT_TRUE(report.warnings.empty());
}

TEST(DimensionStyleCheck, OwnTextRotationStaysAndNoFactorKeepsScale) {
  const ParsedDxf parsed = parsedWithStyle();
  std::vector<DecodedDxfEntity> entities{dimensionEntity("ISO-25")};
  // The reference points into the vector, so the rotation is set on the very entity the check will
  // see. With hasTextRotation already 1, the style's 0.25 must not replace 1.5, while precision
  // still comes from the style.
  auto& own = std::get<DxfDimensionGeometry>(entities[0].geometry).metadata;
  own.hasTextRotation = 1;
  own.textRotation = 1.5;
  // The pointer is valid but the factor is zero. Dividing by it would make the scale infinite; the
  // expected result is the style's 10.0 unchanged.
  const double noFactor = 0.0;
  checkDimensionStyleReferences({parsed, &noFactor, nullptr}, entities);
  const DimensionMetadata& metadata = metadataOf(entities[0]);
  EXPECT_EQ(metadata.precision, 2);
  EXPECT_DOUBLE_EQ(metadata.linearScale, 10.0);
  EXPECT_EQ(metadata.hasTextRotation, 1);
  EXPECT_DOUBLE_EQ(metadata.textRotation, 1.5);
}

TEST(DimensionStyleCheck, OtherEntitiesUntouched) {
  const ParsedDxf parsed = parsedWithStyle();
  DecodedDxfEntity text;
  text.geometry = DxfTextGeometry{};
  std::vector<DecodedDxfEntity> entities{text};
  DwgValidationReport report;
  DwgValidationReport* reportPointer = &report;
  checkDimensionStyleReferences({parsed, nullptr, &reportPointer}, entities);
  // Index 3 is the position of DxfTextGeometry in the geometry variant, so the number changes if
  // an alternative is put in before it.
  EXPECT_EQ(entities[0].geometry.index(), 3u);
  EXPECT_TRUE(report.warnings.empty());
}

TEST(DimensionStyleCheck, MissingStyleWarnsUntilEightyWarningsAndKeepsOwnValues) {
  const ParsedDxf parsed = parsedWithStyle();
  struct Case {
    std::size_t warningsBefore;
    bool warns;
  };
  // The limit counts what the report already holds, whatever wrote it: with 79 earlier entries the
  // warning becomes the 80th, and with 80 nothing is added.
  for (const Case& c : {Case{0, true}, Case{79, true}, Case{80, false}}) {
    SCOPED_TRACE(c.warningsBefore);
    std::vector<DecodedDxfEntity> entities{dimensionEntity("Archi tect")};
    DwgValidationReport report;
    report.warnings.assign(c.warningsBefore, "earlier");
    DwgValidationReport* reportPointer = &report;
    const double millimetresPerUnit = 25.4;
    checkDimensionStyleReferences({parsed, &millimetresPerUnit, &reportPointer}, entities);
    const DimensionMetadata& metadata = metadataOf(entities[0]);
    EXPECT_EQ(metadata.precision, 5);
    EXPECT_DOUBLE_EQ(metadata.textHeight, 9.0);
    // Without a style the factor 25.4 is not applied either: the dimension keeps its default scale
    // 1.0 and does not become 1 / 25.4.
    EXPECT_DOUBLE_EQ(metadata.linearScale, 1.0);
    if (c.warns) {
      ASSERT_EQ(report.warnings.size(), c.warningsBefore + 1);
      EXPECT_EQ(report.warnings.back(),
                "DIMENSION references missing DIMSTYLE: Archi tect; presentation precision "
                "unverified");
    } else {
      EXPECT_EQ(report.warnings.size(), c.warningsBefore);
    }
  }
}

// A DXF dimension brings no values of its own: with its style missing it is drawn by the
// drawing's Standard style, else by the defaults of an empty style, never at the height the
// program gives new texts. The warning stays.
TEST(DimensionStyleCheck, MissingStyleWithoutOwnValuesTakesStandardElseTheDefaults) {
  struct Case {
    const char* name;
    bool hasStandard;
    double textHeight;
  };
  // Without $MEASUREMENT a drawing is imperial: DIMTXT defaults to 0.18 of its units.
  for (const Case& c : {Case{"Standard", true, 3.5}, Case{"defaults", false, 0.18}}) {
    SCOPED_TRACE(c.name);
    ParsedDxf parsed = parsedWithStyle();
    if (c.hasStandard) {
      DimensionMetadata standard;
      standard.textHeight = 3.5;
      standard.precision = 1;
      parsed.dimStyles.emplace("STANDARD", standard);
    }
    // Built by hand because dimensionEntity sets a precision and a text height, and a dimension
    // with values of its own keeps them when its style is missing.
    DecodedDxfEntity entity;
    entity.typeName = "DIMENSION";
    DxfDimensionGeometry geometry;
    geometry.styleName = "DIMSTYLE1";
    entity.geometry = geometry;
    std::vector<DecodedDxfEntity> entities{entity};
    DwgValidationReport report;
    DwgValidationReport* reportPointer = &report;
    checkDimensionStyleReferences({parsed, nullptr, &reportPointer}, entities);
    EXPECT_NEAR(metadataOf(entities[0]).textHeight, c.textHeight, 1e-9);
    if (c.hasStandard) {
      EXPECT_EQ(metadataOf(entities[0]).precision, 1);
    }
    // Falling back to Standard does not silence the warning, so both cases expect exactly one.
    EXPECT_EQ(report.warnings.size(), 1u);
  }
}

TEST(DimensionStyleCheck, MissingStyleWithoutReportIsQuiet) {
  const ParsedDxf parsed;
  std::vector<DecodedDxfEntity> entities{dimensionEntity("NONE")};
  // Here the outer pointer is valid and the report it leads to is null, so the check has to test
  // both levels before it adds a warning.
  DwgValidationReport* noReport = nullptr;
  checkDimensionStyleReferences({parsed, nullptr, &noReport}, entities);
  EXPECT_EQ(metadataOf(entities[0]).precision, 5);
}

}  // namespace
}  // namespace kv
