// ezdxf reads and audits what the writer emits: a drawing holding every kind of record it writes,
// whose blocks ezdxf finds as they were written, and a drawing of several layouts, whose every
// sheet comes back with its name, tab and content through the import, the save and the native
// file.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "document_io/native/native_file.h"
#include "dwg/dwg_import_options.h"
#include "dwg/validation/dwg_validation_report.h"
#include "dxf/import/dxf_import.h"
#include "platform/process/restricted_process.h"
#include "tests/dxf/writer/dxf_writer_test_support.h"
#include "tests/dxf/writer/every_kind_drawing.h"
#include "tests/support/missing_peer.h"

namespace kv::test {
namespace {

constexpr const char* kPython = "/usr/bin/python3";
// The scripts exit with this code when ezdxf does not import.
constexpr int kNoEzdxfExitCode = 3;

using BlockTypes = std::map<std::string, std::string>;

// What ezdxf_audit.py read of a drawing.
struct EzdxfReading {
  BlockTypes blocks;
  std::vector<std::string> layouts;  // "name<tab>tab order<tab>types", in tab order
  std::string units;
  std::vector<std::string> errors;
  std::vector<std::string> fixes;
};

enum class ScriptRun { kDone, kNoEzdxf, kFailed };

ScriptRun runScript(const TempDir& dir, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), kPython);
  platform::RestrictedProcess process;
  if (!platform::launchRestrictedProcess(process, arguments, dir.path())) return ScriptRun::kFailed;
  const int exitCode = process.wait(std::chrono::seconds(60));
  if (exitCode == kNoEzdxfExitCode) return ScriptRun::kNoEzdxf;
  return exitCode == 0 ? ScriptRun::kDone : ScriptRun::kFailed;
}

ScriptRun readWithEzdxf(const TempDir& dir, const std::filesystem::path& drawing,
                        EzdxfReading& reading) {
  const std::filesystem::path output = dir / (drawing.stem().string() + ".audit.txt");
  const ScriptRun run = runScript(
      dir, {KV_DXF_WRITER_TEST_SCRIPTS "/ezdxf_audit.py", drawing.string(), output.string()});
  if (run != ScriptRun::kDone) return run;
  std::istringstream lines(readFileBytes(output));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t tab = line.find('\t');
    const std::string kind = line.substr(0, tab);
    const std::string rest = line.substr(tab + 1);
    if (kind == "ERROR") {
      reading.errors.push_back(rest);
    } else if (kind == "FIX") {
      reading.fixes.push_back(rest);
    } else if (kind == "UNITS") {
      reading.units = rest;
    } else if (kind == "LAYOUT") {
      reading.layouts.push_back(rest);
    } else {
      const std::size_t second = rest.find('\t');
      reading.blocks[rest.substr(0, second)] = rest.substr(second + 1);
    }
  }
  return ScriptRun::kDone;
}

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
  if (!std::filesystem::exists(kPython)) KV_SKIP_WITHOUT_PEER() << "no " << kPython;
  TempDir dir;
  EveryKindDrawing drawing;
  std::string error;
  ASSERT_TRUE(drawing.document.exportDxf(dir / "every.dxf", &error)) << error;
  const std::string text = readFileBytes(dir / "every.dxf");

  EzdxfReading read;
  const ScriptRun run = readWithEzdxf(dir, dir / "every.dxf", read);
  if (run == ScriptRun::kNoEzdxf) KV_SKIP_WITHOUT_PEER() << "ezdxf does not import";
  ASSERT_EQ(run, ScriptRun::kDone);
  EXPECT_EQ(read.errors, std::vector<std::string>{});
  EXPECT_EQ(read.fixes, std::vector<std::string>{});
  // Millimetres, metric: read in other units the drawing would come back scaled.
  EXPECT_EQ(read.units, "4\t1");

  const BlockTypes written = writtenBlockTypes(text);
  ASSERT_EQ(written.size(), 5u);
  for (const auto& [name, types] : written) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(read.blocks.contains(name));
    EXPECT_EQ(read.blocks.at(name), types);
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

// A drawing of several sheets keeps every one with its name, tab order and content through the
// DXF import, SAVE .dxf, and SAVE and LOAD of the native file; ezdxf reads each save without a
// thing to repair.
TEST(EzdxfAudit, KeepsEveryLayoutWithItsNameTabAndContent) {
  if (!std::filesystem::exists(kPython)) KV_SKIP_WITHOUT_PEER() << "no " << kPython;
  TempDir dir;
  const std::filesystem::path source = dir / "sheets.dxf";
  const ScriptRun written =
      runScript(dir, {KV_DXF_WRITER_TEST_SCRIPTS "/ezdxf_layout_fixture.py", source.string()});
  if (written == ScriptRun::kNoEzdxf) KV_SKIP_WITHOUT_PEER() << "ezdxf does not import";
  ASSERT_EQ(written, ScriptRun::kDone);

  Document imported;
  DwgValidationReport report;
  std::string error;
  ASSERT_TRUE(importCanonicalDxf(imported, source, DwgImportOptions{}, {}, &report, &error))
      << error;
  ASSERT_TRUE(imported.exportDxf(dir / "saved.dxf", &error)) << error;
  ASSERT_TRUE(imported.saveKvbinFile(dir / "saved.kvbin", &error)) << error;
  Document loaded;
  ASSERT_TRUE(openKvbinFile(loaded, dir / "saved.kvbin", &error)) << error;
  ASSERT_TRUE(loaded.exportDxf(dir / "loaded.dxf", &error)) << error;

  const std::vector<std::string> sheets = {"Model\t0\tLINE", "Sheet2\t1\tCIRCLE LINE",
                                           "Layout1\t2\tLINE", "Empty sheet\t3\t"};
  for (const char* name : {"saved.dxf", "loaded.dxf"}) {
    SCOPED_TRACE(name);
    EzdxfReading read;
    ASSERT_EQ(readWithEzdxf(dir, dir / name, read), ScriptRun::kDone);
    EXPECT_EQ(read.layouts, sheets);
    EXPECT_EQ(read.errors, std::vector<std::string>{});
    EXPECT_EQ(read.fixes, std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace kv::test
