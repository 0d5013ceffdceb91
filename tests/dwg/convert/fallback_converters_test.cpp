// The fallback converters against fake programs: the lookups, dwgread's checks and clean-up,
// the Core Console script and dwg2dxf in its own folder.
#include "dwg/convert/fallback_converters.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "tests/support/file_bytes.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

// Stands in for the external converters with small shell scripts, so that each test fixes what the
// program writes and how it exits, then checks the returned result, the reason text and the files
// left behind. fakeProgram builds such a script in a temporary folder; its body checks the
// argument order with exit 9 where that matters. The lookup test changes PATH and the current
// folder, which belong to the whole process, so both must be put back before the temporary folder
// goes.
std::filesystem::path fakeProgram(const std::filesystem::path& path, const std::string& body) {
  std::filesystem::create_directories(path.parent_path());
  // The stream is a temporary, so the script is written and closed at the end of this statement. A
  // file still open for writing may be refused when it is run.
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  ::chmod(path.c_str(), 0700);
  return path;
}

TEST(FallbackConverters, DwgreadLookupFollowsTheVariableAndPath) {
  test::TempDir dir;
  const auto a = dir / "a";
  const auto b = dir / "b";
  fakeProgram(b / "dwgread", "exit 0");
  fakeProgram(b / "mydwg", "exit 0");
  std::filesystem::create_directories(a / "mydwg");  // a folder never matches findDwgread
  // Folder a comes first, so its mydwg folder hides the program in b unless the lookup skips
  // folders. The double colon makes the empty entry.
  test::ScopedVariable path("PATH", (a.string() + "::" + b.string()).c_str());
  {
    test::ScopedVariable unset("KALVENOR_DWGREAD", nullptr);
    EXPECT_EQ(findDwgread(), b / "dwgread");
  }
  {
    // Set but empty differs from unset: it turns the lookup off, although b/dwgread is on PATH.
    test::ScopedVariable empty("KALVENOR_DWGREAD", "");
    EXPECT_EQ(findDwgread(), std::filesystem::path());
  }
  {
    // A value without a folder part is searched on PATH, past the folder a/mydwg.
    test::ScopedVariable bare("KALVENOR_DWGREAD", "mydwg");
    EXPECT_EQ(findDwgread(), b / "mydwg");
  }
  {
    // A full path that does not exist yields an empty path, with no fallback to the dwgread on
    // PATH.
    test::ScopedVariable full("KALVENOR_DWGREAD", (dir / "missing" / "dwgread").c_str());
    EXPECT_EQ(findDwgread(), std::filesystem::path());
  }
  {
    test::ScopedVariable full("KALVENOR_DWGREAD", (b / "dwgread").c_str());
    EXPECT_EQ(findDwgread(), b / "dwgread");
  }
  // Any existing object matches on PATH; the empty entry never reaches the current folder.
  EXPECT_EQ(findExecutableOnPath("mydwg"), a / "mydwg");
  EXPECT_EQ(findExecutableOnPath("dwgread"), b / "dwgread");
  EXPECT_EQ(findExecutableOnPath("dwgread.exe"), std::filesystem::path());
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  // The file now sits in the current folder, so an empty PATH entry read as "." would find it.
  std::ofstream(dir / "here") << "";
  EXPECT_EQ(findExecutableOnPath("here"), std::filesystem::path());
  {
    // A relative entry is skipped as well, even when written out.
    test::ScopedVariable relative("PATH", ".");
    EXPECT_EQ(findExecutableOnPath("here"), std::filesystem::path());
  }
  std::filesystem::current_path(cwd);
  // Destroyed before the outer PATH variable, so the two changes are undone in reverse order.
  test::ScopedVariable noPath("PATH", nullptr);
  EXPECT_EQ(findExecutableOnPath("dwgread"), std::filesystem::path());
}

TEST(FallbackConverters, DwgreadChecksRefusesOverwritesAndRemovesBadOutput) {
  test::TempDir dir;
  const auto dwg = dir / "in.dwg";
  std::ofstream(dwg) << "AC1015";
  // The fake writes "$5" (the DXF) from its arguments, as the real one would.
  const auto good = fakeProgram(dir / "good",
                                "[ \"$1 $2 $3\" = '-O DXF -o' ] || exit 9\n"
                                "printf '0\\nEOF\\n' > \"$4\"; exit 0");
  const auto empty = fakeProgram(dir / "empty", ": > \"$4\"; exit 0");
  // Writes a byte before failing, so there is a partial output for the converter to remove.
  const auto failing = fakeProgram(dir / "failing", "printf x > \"$4\"; exit 1");
  // An empty reason marks the case that must succeed; the return value, the text and the existence
  // of the output are all checked against it.
  struct Case {
    std::filesystem::path program;
    std::filesystem::path source;
    std::string reason;
  };
  const Case cases[] = {
      {good, dwg, ""},
      {empty, dwg, "LibreDWG returned no nonempty DXF document"},
      {failing, dwg, "LibreDWG dwgread conversion failed"},
      {dir / "none", dwg, "LibreDWG dwgread executable is unavailable"},
      {{}, dwg, "LibreDWG dwgread executable is unavailable"},
      {good, dir / "missing.dwg", "DWG source is not a regular file"},
      {good, dir.path(), "DWG source is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const auto dxf = dir / "out.dxf";
    // An output left by the case before would trigger the overwrite refusal and hide this case's
    // own reason.
    std::filesystem::remove(dxf);
    // The first case expects an empty text, so success has to clear what the caller passed in.
    std::string reason = "stale";
    EXPECT_EQ(convertDwgWithDwgread(c.program, c.source, dxf, &reason), c.reason.empty());
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(std::filesystem::exists(dxf), c.reason.empty());
  }
  std::string reason;
  std::ofstream(dir / "out.dxf") << "mine";
  EXPECT_FALSE(convertDwgWithDwgread(good, dwg, dir / "out.dxf", &reason));
  EXPECT_EQ(reason, "Recovery output already exists; refusing overwrite");
  EXPECT_EQ(test::readFileBytes(dir / "out.dxf"), "mine");
  // The link's target does not exist, so a plain exists() on the link says false. Running the fake
  // would then create "elsewhere" through the link.
  std::filesystem::create_symlink(dir / "elsewhere", dir / "link.dxf");
  EXPECT_FALSE(convertDwgWithDwgread(good, dwg, dir / "link.dxf", &reason));
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));

  // The unchecked run needs only exit 0 and the output.
  std::filesystem::remove(dir / "out.dxf");
  EXPECT_TRUE(convertDwgWithDwgreadShell(good, dwg, dir / "out.dxf", &reason));
  // The same failing program gives a different reason text here than in the checked run.
  EXPECT_FALSE(convertDwgWithDwgreadShell(failing, dwg, dir / "x.dxf", &reason));
  EXPECT_EQ(reason, "LibreDWG dwgread -O DXF conversion failed");
  EXPECT_FALSE(convertDwgWithDwgreadShell(dir / "none", dwg, dir / "y.dxf", &reason));
}

TEST(FallbackConverters, CoreConsoleRunsItsScriptFromTheWorkspace) {
  test::TempDir dir;
  const auto dxf = dir / "out.dxf";
  EXPECT_EQ(coreConsoleScript(dxf),
            "FILEDIA\r\n0\r\n_.DXFOUT\r\n\"" + dxf.string() + "\"\r\n16\r\n_.QUIT\r\nN\r\n");
  const auto copy = dir / "script.copy";
  // The fake takes the script as its fourth argument and copies it out for comparison. The DXF
  // path is fixed in its body, so it does not depend on parsing the script.
  const auto console = fakeProgram(dir / "console",
                                   "[ \"$1\" = /i ] && [ \"$3\" = /s ] || exit 9\n"
                                   "cp \"$4\" '" +
                                       copy.string() + "'\nprintf dxf > '" + dxf.string() + "'");
  const auto dwg = dir / "in.dwg";
  std::ofstream(dwg) << "AC1015";
  std::string reason;
  ASSERT_TRUE(convertDwgWithCoreConsole(console, dwg, dxf, &reason));
  EXPECT_EQ(test::readFileBytes(copy), coreConsoleScript(dxf));
  // Exit 0 without a DXF still counts as failure.
  const auto silent = fakeProgram(dir / "silent", "exit 0");
  EXPECT_FALSE(convertDwgWithCoreConsole(silent, dwg, dir / "never.dxf", &reason));
  EXPECT_EQ(reason, "AutoCAD Core Console failed to canonicalize DWG to ASCII DXF");
  // A line break in the DXF path would add a script line: refused before anything runs.
  std::filesystem::remove(copy);
  EXPECT_FALSE(convertDwgWithCoreConsole(console, dwg, dir / "a\r\nQUIT.dxf", &reason));
  // The copy was deleted just before, so its absence shows that the console did not run.
  EXPECT_FALSE(std::filesystem::exists(copy));
  {
    test::ScopedVariable variable("KALVENOR_ACCORECONSOLE", console.c_str());
    EXPECT_EQ(findCoreConsole(), console);
  }
  test::ScopedVariable variable("KALVENOR_ACCORECONSOLE", (dir / "missing").c_str());
  EXPECT_EQ(findCoreConsole(), std::filesystem::path());
}

TEST(FallbackConverters, Dwg2dxfWorksOnACopyInItsOwnFolder) {
  test::TempDir dir;
  // The leading dash matters: the fake hands $2 to cat, which would take a bare "-plan.dwg" for
  // options and fail.
  const auto dwg = dir / "-plan.dwg";
  std::ofstream(dwg) << "AC1015";
  const auto seen = dir / "seen";
  // The fake converts the file named by $2 in the working folder and notes where it ran.
  const auto good = fakeProgram(dir / "dwg2dxf",
                                "[ \"$1\" = -y ] || exit 9\n"
                                "pwd > '" +
                                    seen.string() +
                                    "'\n"
                                    "cat \"$2\" > \"${2%.dwg}.dxf\"");
  const auto dxf = dir / "out.dxf";
  std::string reason;
  ASSERT_TRUE(convertDwgWithDwg2dxf(good, dwg, dxf, &reason));
  // The fake passes the bytes through unchanged, so the DWG's text in the DXF shows both the copy
  // in and the copy back.
  EXPECT_EQ(test::readFileBytes(dxf), "AC1015");
  // Cuts the newline pwd prints. With it the path would name nothing, and the check that the
  // folder is gone would pass for the wrong reason.
  const std::filesystem::path folder =
      test::readFileBytes(seen).substr(0, test::readFileBytes(seen).size() - 1);
  EXPECT_NE(folder, dir.path());
  EXPECT_FALSE(std::filesystem::exists(folder));

  const auto failing = fakeProgram(dir / "failing", "exit 1");
  EXPECT_FALSE(convertDwgWithDwg2dxf(failing, dwg, dir / "f.dxf", &reason));
  EXPECT_EQ(reason, "LibreDWG dwg2dxf conversion failed");
  EXPECT_FALSE(convertDwgWithDwg2dxf(good, dir / "missing.dwg", dir / "g.dxf", &reason));
  // A source that cannot be copied in has its own reason, while a failed copy back shares the one
  // for a failed program.
  EXPECT_EQ(reason, "failed to stage DWG for dwg2dxf");
  // The output cannot be copied into a missing folder: the conversion fails.
  EXPECT_FALSE(convertDwgWithDwg2dxf(good, dwg, dir / "no" / "h.dxf", &reason));
  EXPECT_EQ(reason, "LibreDWG dwg2dxf conversion failed");
}

}  // namespace
}  // namespace kv
