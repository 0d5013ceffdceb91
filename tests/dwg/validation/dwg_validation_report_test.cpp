// Tests of the validation report: status rules, summary line and the JSON file.
#include "dwg/validation/dwg_validation_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace kv {
namespace {

// Checks what a DwgValidationReport gives out: the status words worked out from its counters and
// flags, the one-line summary and the JSON file. The JSON goes through a real file in a temporary
// directory and is searched for exact fragments, with their indentation, commas and line ends, so
// a change of layout breaks these tests even where the JSON stays valid. A new report counts as
// failed; tests that expect PASS or PARTIAL set passed first.
std::string writeAndRead(const DwgValidationReport& report, const std::filesystem::path& path) {
  std::string reason;
  EXPECT_TRUE(report.writeJson(path, &reason)) << reason;
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(DwgValidationReport, FreshReportDefaultsAndJson) {
  test::TempDir dir;
  const DwgValidationReport report;
  EXPECT_EQ(report.statusText(), "FAIL");
  EXPECT_EQ(report.xrefStatusText(), "NONE");
  const std::string json = writeAndRead(report, dir.path() / "a.dwg.kalvenor.validation.json");
  // rfind with position 0 can match only at the start of the text, so this fixes the opening brace
  // and the first two members in their order.
  EXPECT_EQ(json.rfind("{\n  \"passed\": false,\n  \"compatibilityRecoveryUsed\": false,\n", 0),
            0u);
  // Each fragment starts with a line break, which pins the member's indentation as well as its
  // value. The last one has no comma after its bracket and includes the closing brace and the
  // final line break.
  for (const char* member :
       {"\n  \"status\": \"FAIL\",\n", "\n  \"bounds\": null,\n", "\n  \"denseFitBounds\": null,\n",
        "\n  \"gpuSceneMode\": \"disabled\",\n", "\n  \"semanticRootIndexBackend\": \"KalvDB\",\n",
        "\n  \"xrefPathIndexBackend\": \"NONE\",\n", "\n  \"xrefTraversalStopReason\": \"NONE\",\n",
        "\n  \"nativeDecoderFallback\": true,\n", "\n  \"boundsInflationRatio\": 1,\n",
        "\n  \"xrefStatus\": \"NONE\",\n",
        "\n  \"classification\": {\n    \"blockDefinitions\": 0,\n",
        "\n    \"deferred\": 0\n  },\n", "\n  \"checks\": [\n  ],\n", "\n  \"warnings\": [\n  ],\n",
        "\n  \"diagnostics\": [\n  ]\n}\n"}) {
    SCOPED_TRACE(member);
    EXPECT_NE(json.find(member), std::string::npos);
  }
  // Only the target is left: the staged file was moved into place.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(DwgValidationReport, StatusRules) {
  struct Case {
    const char* name;
    std::function<void(DwgValidationReport&)> change;
    const char* xref;
    const char* status;
  };
  // The two statuses follow separate rules. Unsupported entities alone leave PASS, but one
  // unsupported geometric entity lowers it to PARTIAL. With no reference found the reference
  // status is NONE; with 0 of 3 resolved it is FAIL, yet the drawing as a whole only drops to
  // PARTIAL.
  const Case cases[] = {
      {"clean", [](DwgValidationReport&) {}, "NONE", "PASS"},
      {"one quarantined", [](DwgValidationReport& r) { r.quarantinedEntities = 1; }, "NONE",
       "PARTIAL"},
      {"only unsupported", [](DwgValidationReport& r) { r.unsupportedEntities = 4; }, "NONE",
       "PASS"},
      {"unsupported geometry", [](DwgValidationReport& r) { r.unsupportedGeometricEntities = 1; },
       "NONE", "PARTIAL"},
      {"interchange road", [](DwgValidationReport& r) { r.compatibilityRecoveryUsed = true; },
       "NONE", "PARTIAL"},
      {"2 of 3 references",
       [](DwgValidationReport& r) {
         r.xrefsDiscovered = 3;
         r.xrefsResolved = 2;
         r.xrefsMissing = 1;
       },
       "PARTIAL", "PARTIAL"},
      {"0 of 3 references",
       [](DwgValidationReport& r) {
         r.xrefsDiscovered = 3;
         r.xrefsMissing = 3;
       },
       "FAIL", "PARTIAL"},
      {"all references",
       [](DwgValidationReport& r) {
         r.xrefsDiscovered = 2;
         r.xrefsResolved = 2;
       },
       "PASS", "PASS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DwgValidationReport r;
    // Set before the case's change, so whatever lowers the status comes from that change alone.
    r.passed = true;
    c.change(r);
    EXPECT_EQ(r.xrefStatusText(), c.xref);
    EXPECT_EQ(r.statusText(), c.status);
  }
}

TEST(DwgValidationReport, JsonEscapesStringsAndFormatsNumbers) {
  test::TempDir dir;
  DwgValidationReport r;
  r.passed = true;
  // The length 11 counts 4 letters, the bell byte, 4 characters of " bad" and 2 bytes that are not
  // valid UTF-8. Each of those two bytes becomes a replacement character of its own, hence two in
  // the output.
  r.warnings = {"tab\there \"quoted\" back\\slash", std::string("bell\x07 bad\xC0\x80", 11)};
  // The same 0.1 is stored in two members to show two formats: functionMaxErrorMm is written with
  // 17 significant digits and bridgeMs with 6. Six digits also turn 1234567.5 into 1.23457e+06.
  r.functionMaxErrorMm = 0.1;
  r.bridgeMs = 0.1;
  r.totalImportMs = 1234567.5;
  r.stagingReadMs = std::numeric_limits<double>::quiet_NaN();
  r.bounds = {0.0, -1.5, 10.0, 2.0};
  // JSON has no infinity, and a single infinite side makes the whole box null, not just that side.
  r.denseFitBounds = {0.0, 0.0, std::numeric_limits<double>::infinity(), 1.0};
  const std::string json = writeAndRead(r, dir.path() / "r.json");
  for (const char* member :
       {"    \"tab\\there \\\"quoted\\\" back\\\\slash\",\n",
        "    \"bell\\u0007 bad\\ufffd\\ufffd\"\n", "\"functionMaxErrorMm\": 0.10000000000000001,",
        "\"bridgeMs\": 0.1,", "\"totalImportMs\": 1.23457e+06,", "\"stagingReadMs\": null,",
        "\"bounds\": {\"minX\": 0, \"minY\": -1.5, \"maxX\": 10, \"maxY\": 2},",
        "\"denseFitBounds\": null,", "\"status\": \"PASS\","}) {
    SCOPED_TRACE(member);
    EXPECT_NE(json.find(member), std::string::npos);
  }
}

TEST(DwgValidationReport, BoundsWithMaxBelowMinAreNull) {
  std::string out;
  // Only the x range is reversed, 5 down to 1, and that is enough for null. The text ends without
  // a comma or line break, so the caller has to add them.
  writeBoundsJson(out, "bounds", Aabb2{5.0, 0.0, 1.0, 1.0});
  EXPECT_EQ(out, "  \"bounds\": null");
}

TEST(DwgValidationReport, UnwritableTargetFailsWithMessage) {
  test::TempDir dir;
  std::string reason;
  // The parent directory does not exist and the writer is expected not to create it.
  EXPECT_FALSE(DwgValidationReport{}.writeJson(dir.path() / "missing" / "r.json", &reason));
  EXPECT_EQ(reason, "cannot create DWG validation JSON");
}

TEST(DwgValidationReport, SummaryLine) {
  DwgValidationReport r;
  r.passed = true;
  r.backend = "bridge";
  r.entities = 12;
  r.quarantinedEntities = 1;
  r.bridgeMs = 1234567.5;
  const std::string s = r.summaryText();
  // Only the start of the line is compared, up to the bridge time, so the phases after it can
  // change without touching this text. PARTIAL comes from the one quarantined entity in a passed
  // report.
  EXPECT_EQ(s.rfind("PARTIAL backend=bridge entities=12 layers=0 compatibilityRecovery=no "
                    "cache(blocks=0/0,line=0,poly=0,curve=0) properties=0/0B L3=0B[stream] "
                    "NUMA=off/1n/1s decode=serial/1w/0j gpuScene=disabled/none/0p/0v/0i "
                    "native=/0B/0c/1w[fallback] nativeKalvDB=off/0r semanticIndex=KalvDB/0r/0s "
                    "ostrelin64=off/0r/0B phaseMs(native=0,bridge=1.23457e+06,",
                    0),
            0u)
      << s;
  EXPECT_NE(s.find(" xref=NONE:0/0 resolved missing=0"), std::string::npos);
  EXPECT_NE(s.find(" quarantined=1 unsupported=0 fitInflation=1x functionMax=0mm"),
            std::string::npos);
}

}  // namespace
}  // namespace kv
