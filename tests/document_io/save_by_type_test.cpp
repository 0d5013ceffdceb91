// Saving by the target's extension, and the staging, verification and publication of exports.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "document/document.h"
#include "document_io/native/cad_export_staging.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace kv::test {
namespace {

// A small complete drawing of 34 bytes that export verification accepts. The failure cases below
// are made by cutting it short or changing its line ends.
const std::string kDxf = "0\nSECTION\n2\nHEADER\n0\nENDSEC\n0\nEOF\n";

// Looks for the prefix that staging files carry, directly in the folder and not in its subfolders.
bool hasStagingFile(const std::filesystem::path& folder) {
  for (const auto& item : std::filesystem::directory_iterator(folder)) {
    if (item.path().filename().string().starts_with(".kalvenor-")) return true;
  }
  return false;
}

// Makes a writer that stores the given bytes and reports success. The bytes are captured by value
// because the writer outlives this call; the path behind seen must stay alive until the writer has
// run.
CadStagingWriter writing(std::string bytes, std::filesystem::path* seen = nullptr) {
  return [bytes, seen](const std::filesystem::path& staged, std::string*) {
    if (seen) *seen = staged;
    writeFileBytes(staged, bytes);
    return true;
  };
}

TEST(SaveByType, UnsupportedExtensionsAreRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  const Document document;
  // Only the last extension counts, and it must match in full: .kvb is not .kvbin, and .kvbin.bak
  // is a .bak file.
  for (const char* name : {"a.txt", "plan", "plan.kvb", "plan.kvbin.bak"}) {
    SCOPED_TRACE(name);
    std::string reason;
    EXPECT_FALSE(document.saveAsCadFile(dir / name, &reason));
    EXPECT_EQ(reason, "Supported save formats: .kvbin / .dxf / .dwg");
  }
  std::string reason;
  {
    const ScopedVariable noBridge("KALVENOR_DWG_BRIDGE", nullptr);
    EXPECT_FALSE(document.saveAsCadFile(dir / "plan.dwg", &reason));
  }
  EXPECT_EQ(reason, "kalvenor-dwg-bridge is missing; repair the Kalvenor installation");
  // Checked after all five refusals, the DWG one included, so none of them left a target or a
  // staging file.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  ASSERT_TRUE(document.saveAsCadFile(dir / "PLAN.KVBIN", &reason)) << reason;
  EXPECT_EQ(readFileBytes(dir / "PLAN.KVBIN").substr(0, 7), "KVBIN06");
}

TEST(SaveByType, DxfTargetsAreWrittenByTheDxfWriter) {
  TempDir dir;
  Document document;
  Vec2 start{0, 0};
  Vec2 end{10, 5};
  document.store.addLine(start, end, EntityStyle{});
  std::string reason;
  ASSERT_TRUE(document.saveAsCadFile(dir / "plan.DXF", &reason)) << reason;
  const std::string bytes = readFileBytes(dir / "plan.DXF");
  EXPECT_TRUE(bytes.starts_with("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1032\n"));
  EXPECT_NE(bytes.find("0\nLINE\n"), std::string::npos);
  EXPECT_TRUE(bytes.ends_with("0\nEOF\n"));
  EXPECT_FALSE(hasStagingFile(dir.path()));
  // Counts every entry in the folder, which also catches leftovers whose names lack the staging
  // prefix.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(SaveByType, ExportsAreStagedBesideTheTargetAndPublished) {
  TempDir dir;
  const auto target = dir / "PLAN.DXF";
  std::filesystem::path staged;
  std::string reason;
  ASSERT_TRUE(
      exportThroughStagingFile(target, CadSaveFormat::kDxf, writing(kDxf, &staged), &reason))
      << reason;
  EXPECT_EQ(staged.parent_path(), dir.path());
  const std::string name = staged.filename().string();
  // Ten characters of prefix, 64 hexadecimal digits and the four of the extension, which keeps the
  // target's upper case.
  ASSERT_EQ(name.size(), 10u + 64u + 4u);
  EXPECT_TRUE(name.starts_with(".kalvenor-"));
  EXPECT_TRUE(name.ends_with(".DXF"));
  // The first character from index 10 that is not a lower-case hexadecimal digit is the dot at 10
  // + 64 = 74.
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 10), 74u);
  EXPECT_EQ(readFileBytes(target), kDxf);
  EXPECT_FALSE(hasStagingFile(dir.path()));
  // Staged owner-only, published with the mode the umask gives new files.
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  // The mask can be read only by setting it, so it is put back at once. With a mask of 022 the
  // published file has mode 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);

  // Over an existing file.
  const std::string second = kDxf + "\n";
  ASSERT_TRUE(exportThroughStagingFile(target, CadSaveFormat::kDxf, writing(second), &reason));
  EXPECT_EQ(readFileBytes(target), second);
}

TEST(SaveByType, FailuresLeaveNoStagingFileAndTheTargetAsItWas) {
  TempDir dir;
  const auto target = dir / "plan.dxf";
  writeFileBytes(target, "old drawing");
  const auto link = dir / "link.dxf";
  std::filesystem::create_symlink(target, link);
  struct Case {
    const char* name;
    std::filesystem::path target;
    CadSaveFormat format;
    CadStagingWriter writer;
    const char* reason;
  };
  // Each case keeps to one reason. The CR LF drawing is longer than the plain one, so it passes
  // the size check and fails on its header.
  const Case cases[] = {
      {"writer fails", target, CadSaveFormat::kDxf,
       [](const std::filesystem::path& staged, std::string* reason) {
         // A complete staging file exists when the writer reports failure, so the export has to
         // remove it and not rely on the writer.
         writeFileBytes(staged, kDxf);
         *reason = "writer gave up";
         return false;
       },
       "writer gave up"},
      {"writer throws", target, CadSaveFormat::kDxf,
       [](const std::filesystem::path&, std::string*) -> bool {
         // The exception must not leave the export; its text becomes the reason.
         throw std::runtime_error("writer threw");
       },
       "writer threw"},
      {"31 bytes", target, CadSaveFormat::kDxf, writing(kDxf.substr(0, 31)),
       "CAD writer produced no complete output"},
      {"CR LF", target, CadSaveFormat::kDxf,
       writing("0\r\nSECTION\r\n2\r\nHEADER\r\n0\r\nENDSEC\r\n0\r\nEOF\r\n"),
       "DXF export header invalid"},
      {"DXF to .dwg", dir / "plan.dwg", CadSaveFormat::kDwg, writing(kDxf),
       "DWG conversion did not produce a DWG file"},
      {"symbolic link target", link, CadSaveFormat::kDxf, writing(kDxf),
       "Refusing to replace a symbolic link"},
      {"no file name", dir / "", CadSaveFormat::kDxf, writing(kDxf), "Missing CAD export filename"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string reason;
    EXPECT_FALSE(exportThroughStagingFile(c.target, c.format, c.writer, &reason));
    EXPECT_EQ(reason, c.reason);
    EXPECT_FALSE(hasStagingFile(dir.path()));
    // Checked after each case, and for the link it shows that the file it points to was not
    // written through.
    EXPECT_EQ(readFileBytes(target), "old drawing");
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "plan.dwg"));
  // The link itself must also remain and not be replaced by a regular file.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
}

}  // namespace
}  // namespace kv::test
