// ezdxf reads and audits a drawing holding every kind of record the writer emits, and finds the
// entity types of every block as they were written.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process/restricted_process.h"
#include "tests/dxf/writer/dxf_writer_test_support.h"
#include "tests/dxf/writer/every_kind_drawing.h"

namespace kv::test {
namespace {

constexpr const char* kPython = "/usr/bin/python3";
// The script exits with this code when ezdxf does not import.
constexpr int kNoEzdxfExitCode = 3;

using BlockTypes = std::map<std::string, std::string>;

// The entity types of each block as written; ATTRIBs and SEQENDs belong to their INSERT.
BlockTypes writtenBlockTypes(const std::string& text) {
  BlockTypes blocks;
  const std::vector<WrittenRecord> records = dxfRecords(text);
  std::string current;
  const auto add = [&blocks](const std::string& block, const std::string& type) {
    if (type == "ATTRIB" || type == "SEQEND") return;
    std::string& types = blocks[block];
    types += (types.empty() ? "" : " ") + type;
  };
  for (const WrittenRecord& record : sectionRecords(records, "BLOCKS")) {
    if (record.type == "BLOCK") {
      current = record.value(2);
      blocks[current];
    } else if (record.type != "ENDBLK") {
      add(current, record.type);
    }
  }
  for (const WrittenRecord& record : sectionRecords(records, "ENTITIES"))
    add("*Model_Space", record.type);
  return blocks;
}

TEST(EzdxfAudit, ReadsEveryEmittedKindWithoutAuditErrors) {
  if (!std::filesystem::exists(kPython)) GTEST_SKIP() << "no " << kPython;
  TempDir dir;
  EveryKindDrawing drawing;
  std::string error;
  ASSERT_TRUE(drawing.document.exportDxf(dir / "every.dxf", &error)) << error;
  const std::string text = readFileBytes(dir / "every.dxf");

  platform::RestrictedProcess process;
  ASSERT_TRUE(platform::launchRestrictedProcess(
      process,
      {kPython, KV_DXF_WRITER_TEST_SCRIPTS "/ezdxf_audit.py", (dir / "every.dxf").string(),
       (dir / "audit.txt").string()},
      dir.path()));
  const int exitCode = process.wait(std::chrono::seconds(60));
  if (exitCode == kNoEzdxfExitCode) GTEST_SKIP() << "ezdxf does not import";
  ASSERT_EQ(exitCode, 0);

  BlockTypes read;
  std::string units;
  std::vector<std::string> auditErrors;
  std::istringstream lines(readFileBytes(dir / "audit.txt"));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t tab = line.find('\t');
    const std::string kind = line.substr(0, tab);
    const std::string rest = line.substr(tab + 1);
    if (kind == "ERROR") {
      auditErrors.push_back(rest);
      continue;
    }
    if (kind == "UNITS") {
      units = rest;
      continue;
    }
    const std::size_t second = rest.find('\t');
    read[rest.substr(0, second)] = rest.substr(second + 1);
  }
  EXPECT_EQ(auditErrors, std::vector<std::string>{});
  // Millimetres, metric: read in other units the drawing would come back scaled.
  EXPECT_EQ(units, "4\t1");

  const BlockTypes written = writtenBlockTypes(text);
  ASSERT_EQ(written.size(), 5u);
  for (const auto& [name, types] : written) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(read.contains(name));
    EXPECT_EQ(read.at(name), types);
  }
  const std::string& model = written.at("*Model_Space");
  for (const char* kind :
       {"LINE", "LWPOLYLINE", "SPLINE", "CIRCLE", "ARC", "POINT", "TEXT", "MTEXT", "SOLID",
        "WIPEOUT", "HATCH", "DIMENSION", "3DFACE", "RAY", "XLINE", "IMAGE", "INSERT"}) {
    EXPECT_NE(model.find(kind), std::string::npos) << kind;
  }
  EXPECT_NE(text.find("\nSPATIAL_FILTER\n"), std::string::npos);
  EXPECT_NE(text.find("\nIMAGEDEF\n"), std::string::npos);
  EXPECT_NE(text.find("\nATTDEF\n"), std::string::npos);
}

}  // namespace
}  // namespace kv::test
