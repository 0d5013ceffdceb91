// Save format by extension, verification of staged DXF and DWG outputs, and their publication.
#include "core/io/cad_output.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/temp_dir.h"

namespace kv::test {
namespace {

// Covers the last steps of saving a drawing: the extension picks the format, the staged bytes are
// checked against that format, and the staged file then takes the place of the target. Each test
// works on files in a temporary folder of its own. Failures are told by a false result together
// with an exact reason text, so changing a message breaks these tests.
void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  // The temporary stream closes at the end of the statement, so the bytes are on file before the
  // next call reads them. Binary mode keeps line ends and byte counts as given.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A DXF of at least 32 bytes with the given end.
std::string dxf(const std::string& end) {
  // These records take 28 bytes, so the end must add at least 4 to get past the 32-byte minimum.
  return "0\nSECTION\n2\nHEADER\n0\nENDSEC\n" + end;
}

TEST(CadOutput, FormatByExtension) {
  struct Case {
    const char* path;
    CadSaveFormat format;
  };
  // Case does not matter and only the last extension counts, so plan.kvbin.bak is refused. A
  // leading dot belongs to the name, which leaves .dxf without an extension, and a path ending in
  // a slash has no file name at all.
  const Case cases[] = {
      {"plan.kvbin", CadSaveFormat::kNative}, {"PLAN.KVBIN", CadSaveFormat::kNative},
      {"plan.dxf", CadSaveFormat::kDxf},      {"PLAN.DXF", CadSaveFormat::kDxf},
      {"plan.Dxf", CadSaveFormat::kDxf},      {"dir/plan.dwg", CadSaveFormat::kDwg},
      {"a.txt", CadSaveFormat::kUnsupported}, {"plan.kvb", CadSaveFormat::kUnsupported},
      {"plan", CadSaveFormat::kUnsupported},  {"plan.kvbin.bak", CadSaveFormat::kUnsupported},
      {".dxf", CadSaveFormat::kUnsupported},  {"dir.dxf/", CadSaveFormat::kUnsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(cadSaveFormatFromExtension(c.path), c.format);
  }
}

TEST(CadOutput, Verification) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    CadSaveFormat format;
    const char* reason;
  };
  // The order of the checks shows in the reasons: 6 + 25 = 31 bytes fail on length despite a good
  // DWG signature, and DWG bytes given as DXF fail on the header before the absent EOF record is
  // noticed.
  const Case cases[] = {
      {"31 bytes of DWG", "AC1032" + std::string(25, 'x'), CadSaveFormat::kDwg,
       "CAD writer produced no complete output"},
      {"32 bytes of DWG", "AC1032" + std::string(26, 'x'), CadSaveFormat::kDwg, ""},
      {"AC1015", "AC1015" + std::string(40, '\0'), CadSaveFormat::kDwg, ""},
      {"DXF text as DWG", dxf("0\nEOF\n"), CadSaveFormat::kDwg,
       "DWG conversion did not produce a DWG file"},
      {"DXF", dxf("0\nEOF\n"), CadSaveFormat::kDxf, ""},
      {"DXF with a blank line after EOF", dxf("0\nEOF\n\n"), CadSaveFormat::kDxf, ""},
      {"ten bytes after EOF", dxf("0\nEOF\n0123456789"), CadSaveFormat::kDxf, ""},
      {"eleven bytes after EOF", dxf("0\nEOF\n0123456789A"), CadSaveFormat::kDxf,
       "DXF export missing EOF record"},
      {"no EOF record", dxf("0\nENDSEC\n"), CadSaveFormat::kDxf, "DXF export missing EOF record"},
      {"CR LF line ends", "0\r\nSECTION\r\n2\r\nHEADER\r\n0\r\nENDSEC\r\n0\r\nEOF\r\n",
       CadSaveFormat::kDxf, "DXF export header invalid"},
      {"leading spaces", "  0\nSECTION\n2\nHEADER\n0\nENDSEC\n0\nEOF\n", CadSaveFormat::kDxf,
       "DXF export header invalid"},
      {"DWG as DXF", "AC1032" + std::string(40, 'x'), CadSaveFormat::kDxf,
       "DXF export header invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The name has no extension, so the format comes from the argument alone. Each case overwrites
    // the file of the one before.
    const auto path = dir / "staged";
    writeFile(path, c.bytes);
    std::string reason;
    EXPECT_EQ(verifyCadOutput(path, c.format, &reason), *c.reason == '\0');
    EXPECT_EQ(reason, c.reason);
  }
  std::string reason;
  EXPECT_FALSE(verifyCadOutput(dir / "missing", CadSaveFormat::kDxf, &reason));
  EXPECT_EQ(reason, "CAD writer produced no complete output");
}

TEST(CadOutput, PublicationReplacesOrCreatesInOneStepAndRefusesLinks) {
  TempDir dir;
  const auto staged = dir / ".kalvenor-1.dxf";
  const auto fresh = dir / "new.dxf";
  writeFile(staged, "first");
  std::string reason;
  ASSERT_TRUE(publishCadOutputAtomically(staged, fresh, &reason)) << reason;
  EXPECT_EQ(fileBytes(fresh), "first");
  // Publishing uses up the staged file, so it has to be written again before each further attempt.
  EXPECT_FALSE(std::filesystem::exists(staged));

  writeFile(staged, "second");
  ASSERT_TRUE(publishCadOutputAtomically(staged, fresh, &reason)) << reason;
  EXPECT_EQ(fileBytes(fresh), "second");
  EXPECT_FALSE(std::filesystem::exists(staged));

  const auto link = dir / "link.dxf";
  std::filesystem::create_symlink(fresh, link);
  writeFile(staged, "third");
  EXPECT_FALSE(publishCadOutputAtomically(staged, link, &reason));
  EXPECT_EQ(reason, "Refusing to replace a symbolic link");
  // Both ends are checked: the link must still be a link, and the file it points to must keep its
  // earlier bytes.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(fileBytes(fresh), "second");

  EXPECT_FALSE(publishCadOutputAtomically(dir / "gone", dir / "other.dxf", &reason));
  // On Linux errno 2 is ENOENT, here because the staged file does not exist. The text also
  // replaces the reason left by the refused link.
  EXPECT_EQ(reason, "Atomic CAD output publish failed (errno 2)");
}

}  // namespace
}  // namespace kv::test
