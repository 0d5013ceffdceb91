// Decodes a drawing that ezdxf wrote and compares the world points ezdxf computes itself.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/curve/nurbs_curve.h"
#include "core/json/json_reader.h"
#include "core/json/json_value.h"
#include "dxf/decode/dxf_geometry_decoder.h"
#include "dxf/drawing_units.h"
#include "dxf/dxf_section_parser.h"
#include "tests/dxf/decode/decode_test_records.h"
#include "tests/dxf/ezdxf_fixture.h"
#include "tests/support/missing_peer.h"

namespace kv {
namespace {

// Has ezdxf write a drawing and a JSON list of expected results, decodes the drawing through the
// full parse and decode path, and compares the two entity by entity. TempFolder holds both files
// for the length of the test and removes them when it goes out of scope, also when an assertion or
// a skip returns early. The small JSON readers do not fail on an absent key but return NAN, an
// empty string or null, and checkPoints uses that to compare only what the JSON gives for an
// entity.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-ezdxf-XXXXXX").string();
    // mkdtemp replaces the X letters in place, so pattern holds the real name only after it
    // succeeds. On failure path_ stays empty, which the test checks first.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    // The overload that takes an error code is used because an exception must not leave a
    // destructor.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// NAN is unequal to everything and within no tolerance, so a number absent from the JSON fails the
// comparison that uses it.
double number(const JsonValue* object, std::string_view key) {
  const JsonValue* value = JsonValue::find(object, key);
  return value && value->kind() == JsonValue::kNumber ? std::get<double>(value->data) : NAN;
}

std::string text(const JsonValue* object, std::string_view key) {
  const JsonValue* value = JsonValue::find(object, key);
  return value && value->kind() == JsonValue::kString ? std::get<std::string>(value->data) : "";
}

Vec2 point(const JsonValue* object) {
  return {number(object, "x"), number(object, "y")};
}

// The tolerance grows with the expected value but never drops below 1e-9: at 2540 it is 2.54e-6,
// at 0.5 it is 1e-9.
void expectClose(Vec2 actual, Vec2 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9 * std::max(1.0, std::fabs(expected.x)));
  EXPECT_NEAR(actual.y, expected.y, 1e-9 * std::max(1.0, std::fabs(expected.y)));
}

// The pointer leads into the parsed tree, so the root must outlive it.
const JsonValue::Array* arrayAt(const JsonValue* object, std::string_view key) {
  const JsonValue* value = JsonValue::find(object, key);
  return value && value->kind() == JsonValue::kArray ? &std::get<JsonValue::Array>(value->data)
                                                     : nullptr;
}

// Each block runs only if the JSON has its key. A failed ASSERT returns from this function alone,
// so the test goes on with the next entity.
void checkPoints(const DecodedDxfEntity& decoded, const JsonValue* expected) {
  const auto* path = std::get_if<DxfPathGeometry>(&decoded.geometry);
  if (const JsonValue* first = JsonValue::find(expected, "first")) {
    ASSERT_NE(path, nullptr);
    expectClose(path->points.front(), point(first));
    expectClose(path->points.back(), point(JsonValue::find(expected, "last")));
  }
  if (const JsonValue::Array* points = arrayAt(expected, "points")) {
    ASSERT_NE(path, nullptr);
    // The sizes must agree before the loop, which indexes both lists with the same i.
    ASSERT_EQ(path->points.size(), points->size());
    for (std::size_t i = 0; i < points->size(); ++i)
      expectClose(path->points[i], point(&(*points)[i]));
  }
  if (const JsonValue::Array* attributes = arrayAt(expected, "attributes")) {
    const auto* insert = std::get_if<DxfInsertGeometry>(&decoded.geometry);
    ASSERT_NE(insert, nullptr);
    ASSERT_EQ(insert->attributes.size(), attributes->size());
    for (std::size_t i = 0; i < attributes->size(); ++i) {
      const JsonValue* attribute = &(*attributes)[i];
      EXPECT_EQ(insert->attributes[i].text.attributeTag, text(attribute, "tag"));
      EXPECT_EQ(insert->attributes[i].text.text, text(attribute, "text"));
      expectClose(insert->attributes[i].text.position, point(attribute));
      EXPECT_NEAR(insert->attributes[i].text.height, number(attribute, "height"), 1e-9);
    }
  }
  if (JsonValue::find(expected, "block") != nullptr) {
    const auto* insert = std::get_if<DxfInsertGeometry>(&decoded.geometry);
    ASSERT_NE(insert, nullptr);
    EXPECT_EQ(insert->blockName, text(expected, "block"));
  }
  // Both sides are evaluated at the same parameter t, so a curve of the right shape but with other
  // knots or weights would still fail.
  if (const JsonValue::Array* samples = arrayAt(expected, "nurbs")) {
    ASSERT_NE(path, nullptr);
    ASSERT_TRUE(path->nurbs.has_value());
    for (const JsonValue& sample : *samples)
      expectClose(evaluateNurbs(*path->nurbs, number(&sample, "t")), point(&sample));
  }
}

TEST(EzdxfDrawing, DecodesEveryKindToTheWorldPointsEzdxfComputes) {
  TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const test::EzdxfFixture fixture = test::writeEzdxfDecodeFixture(folder.path());
  // Only an absent Python or ezdxf leads to a skip; another failure to write the fixture fails the
  // test.
  if (fixture == test::EzdxfFixture::kNoPython || fixture == test::EzdxfFixture::kNoEzdxf)
    KV_SKIP_WITHOUT_PEER() << "no Python with ezdxf";
  ASSERT_EQ(fixture, test::EzdxfFixture::kWritten);

  ParsedDxf parsed;
  std::string error;
  ASSERT_TRUE(parseDxfSections(folder.path() / "decode.dxf", parsed, &error)) << error;
  DwgImportOptions options;
  // A threshold of 0 lets even this small drawing go to the two workers, whereas decodeModelSpace
  // keeps to the calling thread.
  options.parallelDecodeThreshold = 0;
  options.decodeWorkers = 2;
  const double unitScale = insunitsToMillimetres(static_cast<std::uint32_t>(parsed.insunits));
  // The drawing is in inches, so the points compared below also test the scaling to millimetres.
  EXPECT_EQ(unitScale, 25.4);
  DxfGeometryDecoder::decodeParallel(parsed, unitScale, options, nullptr);

  std::ifstream in(folder.path() / "decode.json", std::ios::binary);
  const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  JsonReader reader{json, 1u << 24, 16, 1u << 20, 0, 0};
  JsonValue root;
  ASSERT_TRUE(reader.parse(root, &error)) << error;
  const JsonValue::Array* entities = arrayAt(&root, "entities");
  ASSERT_NE(entities, nullptr);
  ASSERT_GT(entities->size(), 20u);
  for (const JsonValue& expected : *entities) {
    const std::string handle = text(&expected, "handle");
    SCOPED_TRACE(text(&expected, "type") + " " + handle);
    // Handles pair the two lists, so their order need not agree.
    const auto found = std::find_if(
        parsed.decodedEntities.begin(), parsed.decodedEntities.end(),
        [&handle](const DecodedDxfEntity& e) { return e.properties.handle == handle; });
    ASSERT_NE(found, parsed.decodedEntities.end());
    EXPECT_EQ(found->typeName, text(&expected, "type"));
    // The status is compared as a number, so the values in the JSON depend on the order of the
    // DecodedDxfStatus enumerators.
    EXPECT_EQ(static_cast<int>(found->status), number(&expected, "status")) << found->message;
    checkPoints(*found, &expected);
  }
}

}  // namespace
}  // namespace kv
