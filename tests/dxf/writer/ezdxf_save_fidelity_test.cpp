// Small drawings written by ezdxf, imported and saved as DXF: ezdxf finds in the saved copy every
// curve with its plane, every INSERT with its plane, Z scale and own style, every style by block
// and lineweight, the layers' colours, the hatch pattern's scale and angle and the MTEXTs'
// attachment points of the source again, and audits the copy clean.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "document/document.h"
#include "dwg/dwg_import_options.h"
#include "dxf/import/dxf_import.h"
#include "platform/process/restricted_process.h"
#include "tests/dxf/writer/dxf_writer_test_support.h"
#include "tests/support/missing_peer.h"

namespace kv::test {
namespace {

constexpr const char* kFidelityPython = "/usr/bin/python3";
// Both scripts exit with this code when ezdxf does not import.
constexpr int kFidelityWithoutEzdxf = 3;

int runFidelityScript(const TempDir& dir, const char* script, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(),
                   {kFidelityPython, std::string(KV_DXF_WRITER_TEST_SCRIPTS "/") + script});
  platform::RestrictedProcess process;
  if (!platform::launchRestrictedProcess(process, arguments, dir.path())) return -1;
  return process.wait(std::chrono::seconds(60));
}

TEST(EzdxfSaveFidelity, SavedDrawingsGiveBackWhatTheirSourcesHold) {
  if (!std::filesystem::exists(kFidelityPython)) KV_SKIP_WITHOUT_PEER() << "no " << kFidelityPython;
  TempDir dir;
  const int written = runFidelityScript(dir, "make_save_fixtures.py", {dir.path().string()});
  if (written == kFidelityWithoutEzdxf) KV_SKIP_WITHOUT_PEER() << "ezdxf does not import";
  ASSERT_EQ(written, 0);
  for (const char* name : {"curves", "inserts", "styles", "tables"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path source = dir / (std::string(name) + ".dxf");
    const std::filesystem::path saved = dir / (std::string(name) + ".saved.dxf");
    const std::filesystem::path report = dir / (std::string(name) + ".txt");
    Document document;
    std::string error;
    ASSERT_TRUE(importCanonicalDxf(document, source, DwgImportOptions{}, {}, nullptr, &error))
        << error;
    ASSERT_TRUE(document.exportDxf(saved, &error)) << error;
    ASSERT_EQ(runFidelityScript(dir, "ezdxf_compare_saved.py",
                                {source.string(), saved.string(), report.string()}),
              0);
    EXPECT_EQ(readFileBytes(report), "");
  }
}

}  // namespace
}  // namespace kv::test
