// DWG export: the refusals before anything is written, the bridge's failures, its time limit,
// and the promise that no temporary file stays and a failure leaves the destination alone.
#include "dwg/materialize/dwg_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>

#include "core/geometry/vec2.h"
#include "core/store/entity_style.h"
#include "document/document.h"
#include "tests/dwg/support/fake_dwg_bridge.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

// One line is enough, since these tests are about files and the bridge process and not about what
// the drawing holds.
Document oneLineDocument() {
  Document document;
  Vec2 start{0, 0};
  Vec2 end{10, 5};
  document.store.addLine(start, end, EntityStyle{});
  return document;
}

// Lists only the top level. The set sorts the names, so two listings compare equal whatever order
// the file system returns them in.
std::set<std::string> namesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(folder))
    names.insert(item.path().filename().string());
  return names;
}

struct ExportCase {
  const char* name;
  std::string destination;  // relative to the case's folder
  // Prepares the folder and returns the bridge to name in KALVENOR_DWG_BRIDGE.
  std::function<std::string(const test::TempDir&)> setUp;
  const char* expected;  // empty: the export succeeds
};

std::string realBridge(const test::TempDir&) {
  return KV_DWG_BRIDGE_PROGRAM;
}

TEST(DwgExport, EveryOutcomeLeavesNoTemporaryFileAndAFailureLeavesTheTargetAlone) {
  // The cases run from refusals of the destination, which need no bridge, through a missing bridge
  // to bridges that run and fail. The scripts stand in for the real program and take their paths
  // from its arguments: "$5" is the output file and "$7" the file for the reason. The script that
  // writes AC1009 exits with 0, so only the signature check can stop it.
  const ExportCase cases[] = {
      {"no file name", "out/", realBridge, "Missing DWG output filename"},
      {"upper-case extension", "plan.DWG", realBridge, ""},
      {"an existing plain file is replaced", "plan.dwg",
       [](const test::TempDir& dir) {
         test::writeFileBytes(dir / "plan.dwg", "old drawing");
         return std::string(KV_DWG_BRIDGE_PROGRAM);
       },
       ""},
      {"dxf extension", "plan.dxf", realBridge, "DWG destination must end with .dwg"},
      {"missing folder", "nowhere/plan.dwg", realBridge, "DWG output directory does not exist"},
      {"folder as target", "plan.dwg",
       [](const test::TempDir& dir) {
         std::filesystem::create_directory(dir / "plan.dwg");
         return std::string(KV_DWG_BRIDGE_PROGRAM);
       },
       "DWG target is a directory or reparse point"},
      {"link as target", "plan.dwg",
       [](const test::TempDir& dir) {
         test::writeFileBytes(dir / "elsewhere.dwg", "not mine");
         std::filesystem::create_symlink(dir / "elsewhere.dwg", dir / "plan.dwg");
         return std::string(KV_DWG_BRIDGE_PROGRAM);
       },
       "DWG target is a directory or reparse point"},
      {"bridge variable names a missing file", "plan.dwg",
       [](const test::TempDir& dir) { return (dir / "no-such-bridge").string(); },
       "kalvenor-dwg-bridge is missing; repair the Kalvenor installation"},
      {"bridge exits 3", "plan.dwg",
       [](const test::TempDir& dir) {
         test::writeFileBytes(dir / "plan.dwg", "old drawing");
         // This bridge leaves no reason, so the message ends after the exit code. The case with a
         // reason adds it after a colon, without its final newline.
         return test::writeProgram(dir.path(), "bridge", "exit 3").string();
       },
       "DWG export bridge failed (exit 3)"},
      {"bridge writes AC1009", "plan.dwg",
       [](const test::TempDir& dir) {
         test::writeFileBytes(dir / "plan.dwg", "old drawing");
         return test::writeProgram(dir.path(), "bridge", "printf 'AC1009 old' > \"$5\"").string();
       },
       "DWG export bridge returned invalid DWG signature"},
      {"bridge refuses with a reason", "plan.dwg",
       [](const test::TempDir& dir) {
         return test::writeProgram(dir.path(), "bridge",
                                   "printf 'cannot carry HATCH\\n' > \"$7\"\nexit 3")
             .string();
       },
       "DWG export bridge failed (exit 3): cannot carry HATCH"},
      {"bridge hangs", "plan.dwg",
       [](const test::TempDir& dir) {
         test::writeFileBytes(dir / "plan.dwg", "old drawing");
         // The exec replaces the shell by sleep, so stopping the bridge process stops the sleep
         // itself and leaves no child behind.
         return test::writeProgram(dir.path(), "bridge", "exec sleep 600").string();
       },
       "DWG export bridge timed out"},
  };
  const Document document = oneLineDocument();
  for (const ExportCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string bridge = c.setUp(dir);
    // Listed after setUp, so the scripts and old drawings made there count as present, and before
    // the export, so whatever the export leaves behind shows up as a difference.
    const std::set<std::string> before = namesIn(dir.path());
    const std::filesystem::path target = dir / c.destination;
    // is_regular_file follows links, so in the link case this reads the file the link points to.
    // The later comparison then also proves that the export did not write through the link.
    const std::string targetBefore =
        std::filesystem::is_regular_file(target) ? test::readFileBytes(target) : "";
    const test::ScopedVariable variable("KALVENOR_DWG_BRIDGE", bridge.c_str());
    std::string error;
    // Only the hanging bridge meets a short limit; the others run as long as starved cores need.
    const bool hangs = std::string_view(c.expected) == "DWG export bridge timed out";
    // One second is far below the 600 the script sleeps, so that case ends by the limit and not by
    // the bridge.
    const bool ok = exportDwgThroughBridge(
        target, document, &error, hangs ? std::chrono::milliseconds(1000) : kDwgExportTimeLimit);
    std::set<std::string> expectedNames = before;
    if (std::string_view(c.expected).empty()) {
      EXPECT_TRUE(ok) << error;
      EXPECT_EQ(test::readFileBytes(target).substr(0, 6), "AC1015");
      // The bridge writes owner-only; the drawing is published as any new file would be.
      struct stat info {};
      ASSERT_EQ(::stat(target.c_str(), &info), 0);
      // The process mask can only be read by setting a new one, so it is set to 0 and put back at
      // once. With a mask of 022 the expected mode is 0666 & ~022 = 0644.
      const mode_t mask = ::umask(0);
      ::umask(mask);
      EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
      // Adding a name that is already in the set changes nothing, so this serves both a new
      // drawing and a replaced one.
      expectedNames.insert(target.filename().string());
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(error, c.expected);
      if (!targetBefore.empty()) {
        EXPECT_EQ(test::readFileBytes(target), targetBefore);
      }
    }
    // Holds for successes and failures alike. It also shows that a missing output folder is not
    // created on the way to the refusal.
    EXPECT_EQ(namesIn(dir.path()), expectedNames);
  }
}

TEST(DwgExport, ExceptionsBecomeTheReason) {
  // A name that fits the file system but leaves no room for the temporary names' suffixes.
  test::TempDir dir;
  const test::ScopedVariable variable("KALVENOR_DWG_BRIDGE", KV_DWG_BRIDGE_PROGRAM);
  std::string error;
  // 240 letters and the extension make 244 characters, within the usual limit of 255 for one name
  // but with only 11 left for a suffix.
  EXPECT_FALSE(exportDwg(oneLineDocument(), dir / (std::string(240, 'p') + ".dwg"), &error));
  // The reason arrives through the error string and a false result; an exception that left
  // exportDwg would fail the test before this line.
  EXPECT_EQ(error, "cannot allocate PDF stage file path");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(DwgExport, SignaturesAreTheSevenKnownVersions) {
  test::TempDir dir;
  for (const char* version :
       {"AC1014", "AC1015", "AC1018", "AC1021", "AC1024", "AC1027", "AC1032"}) {
    // The text after the six characters shows that only the start of the file is compared.
    test::writeFileBytes(dir / "v.dwg", std::string(version) + "rest");
    EXPECT_TRUE(hasDwgVersionSignature(dir / "v.dwg")) << version;
  }
  // Two are complete signatures of versions not accepted, one is a character short, one is an
  // empty file and one has small letters, so the comparison is exact in length and case.
  for (const char* other : {"AC1009", "AC1012", "AC103", "", "ac1015"}) {
    test::writeFileBytes(dir / "v.dwg", other);
    EXPECT_FALSE(hasDwgVersionSignature(dir / "v.dwg")) << other;
  }
  // A file that cannot be opened counts as having no signature and does not throw.
  EXPECT_FALSE(hasDwgVersionSignature(dir / "missing.dwg"));
}

}  // namespace
}  // namespace kv
