// A drawing of one kind written by ezdxf and imported, and what ezdxf reads and audits of the
// drawing saved again as DXF, for the tests of the kinds brought in as what they draw.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "document/document.h"
#include "dwg/dwg_import_options.h"
#include "dwg/validation/dwg_validation_report.h"
#include "dxf/import/dxf_import.h"
#include "tests/dxf/ezdxf_fixture.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv::test {

// Skips the test without Python or ezdxf; fails it when the script fails.
#define KV_SKIP_UNLESS_EZDXF_WROTE(fixture)                   \
  do {                                                        \
    const ::kv::test::EzdxfFixture kvFixture = (fixture);     \
    if (kvFixture == ::kv::test::EzdxfFixture::kNoPython ||   \
        kvFixture == ::kv::test::EzdxfFixture::kNoEzdxf)      \
      GTEST_SKIP() << "no Python with ezdxf";                 \
    ASSERT_EQ(kvFixture, ::kv::test::EzdxfFixture::kWritten); \
  } while (false)

struct ImportedKind {
  Document document;
  DwgValidationReport report;
  std::string error;
  bool imported = false;
};

inline ImportedKind importKindDrawing(const std::filesystem::path& dxf) {
  ImportedKind result;
  result.imported = importCanonicalDxf(result.document, dxf, DwgImportOptions{}, {}, &result.report,
                                       &result.error);
  return result;
}

inline void expectNearPoint(Vec2 actual, Vec2 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9);
  EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

// The report's warnings that mention the text.
inline std::vector<std::string> warningsWith(const DwgValidationReport& report,
                                             const std::string& text) {
  std::vector<std::string> found;
  for (const std::string& warning : report.warnings)
    if (warning.find(text) != std::string::npos) found.push_back(warning);
  return found;
}

// What ezdxf makes of a saved drawing: the entity types of every block in file order (model space
// as *Model_Space) and the errors of its audit.
struct EzdxfReading {
  std::map<std::string, std::string> blockTypes;
  std::vector<std::string> auditErrors;
};

inline EzdxfFixture readWithEzdxf(const std::filesystem::path& dxf, EzdxfReading& reading) {
  const std::filesystem::path listing = dxf.parent_path() / (dxf.stem().string() + ".audit.txt");
  const EzdxfFixture run =
      runEzdxfScript("writer/ezdxf_audit.py", {dxf.string(), listing.string()}, dxf.parent_path());
  if (run != EzdxfFixture::kWritten) return run;
  std::istringstream lines(readFileBytes(listing));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t tab = line.find('\t');
    const std::string kind = line.substr(0, tab);
    const std::string rest = line.substr(tab + 1);
    if (kind == "ERROR") reading.auditErrors.push_back(rest);
    if (kind != "BLOCK") continue;
    const std::size_t second = rest.find('\t');
    reading.blockTypes[rest.substr(0, second)] = rest.substr(second + 1);
  }
  return run;
}

}  // namespace kv::test
