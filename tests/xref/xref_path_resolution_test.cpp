/*
 * Checks how a path recorded in a drawing is turned into a file on the present machine. The
 * resolver tries the recorded path, then the host folder and the search roots, then the path's
 * trailing parts under the host folder, and at last a search by file name. The result carries a
 * status, the method that succeeded, the paths tried and the candidates found. A name search that
 * meets two files reports them as ambiguous instead of picking one. The search walks the folders
 * itself or uses an XrefPathIndex passed in the options, and both must give the same answer.
 */
#include "xref/xref_path_resolution.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "xref/xref_path_index.h"

namespace kv {
namespace {

using Status = XrefResolutionStatus;
using Method = XrefResolutionMethod;

void writeEmptyDrawing(const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "0\nEOF\n";
}

// The default depth of 3 is just enough for deep/a/b/found.dwg in the first test.
XrefResolutionOptions options(std::vector<std::filesystem::path> roots, std::uint32_t depth = 3,
                              bool recovery = true) {
  XrefResolutionOptions result;
  result.searchRoots = std::move(roots);
  result.searchDepth = depth;
  result.allowRecovery = recovery;
  return result;
}

// One folder layout serves all cases, and each recorded path is chosen so that a different method
// is the first to find a file.
TEST(XrefPathResolution, MethodsInTheirOrder) {
  test::TempDir dir;
  const auto host = dir / "host";
  const auto root = dir / "root";
  writeEmptyDrawing(host / "near.dxf");
  writeEmptyDrawing(root / "sub" / "far.dxf");
  writeEmptyDrawing(root / "deep" / "a" / "b" / "found.dwg");
  writeEmptyDrawing(host / "xref" / "wall.dxf");
  struct Case {
    std::string recorded;
    Status status;
    Method method;
    std::filesystem::path resolved;
  };
  // Backslashes separate folders on every platform. For C:\Jobs\Site\xref\wall.dxf the leading
  // folders are dropped until xref/wall.dxf exists under the host. The last name needs its
  // explicit length of 15, 8 + 1 + 6 characters, or the string would end at the zero byte and
  // become a valid near.dxf.
  const std::vector<Case> cases = {
      {"", Status::INVALID, Method::NONE, {}},
      {(host / "near.dxf").string(), Status::RESOLVED, Method::RECORDED_ABSOLUTE,
       host / "near.dxf"},
      {"near.dxf", Status::RESOLVED, Method::HOST_RELATIVE, host / "near.dxf"},
      {".\\near.dxf", Status::RESOLVED, Method::HOST_RELATIVE, host / "near.dxf"},
      {"sub\\far.dxf", Status::RESOLVED, Method::SEARCH_ROOT_RELATIVE, root / "sub" / "far.dxf"},
      {"elsewhere\\FOUND.dwg", Status::RESOLVED, Method::FILENAME_RECOVERY,
       root / "deep" / "a" / "b" / "found.dwg"},
      {"C:\\Jobs\\Site\\xref\\wall.dxf", Status::RESOLVED, Method::RELOCATED_RELATIVE,
       host / "xref" / "wall.dxf"},
      {"C:\\nothing.dxf", Status::MISSING, Method::NONE, {}},
      // The system would open near.dxf for this name; it names no file at all.
      {std::string("near.dxf\0.kvbin", 15), Status::INVALID, Method::NONE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recorded);
    const XrefResolution r = resolveXrefPath(c.recorded, host, options({root}));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.method, c.method);
    // An unresolved case is compared with the empty path directly, since canonical throws for a
    // path that does not exist.
    EXPECT_EQ(r.resolvedPath,
              c.resolved.empty() ? c.resolved : std::filesystem::canonical(c.resolved));
    EXPECT_EQ(r.recordedPath, c.recorded);
  }
}

// The recorded path comes first, then the host folder joined with ever shorter tails of it. The
// probes stop at the first hit, so host/wall.dwg does not appear.
TEST(XrefPathResolution, TriedListsEveryProbeOnceInOrder) {
  test::TempDir dir;
  writeEmptyDrawing(dir / "Site" / "xref" / "wall.dwg");
  const auto host = dir / "Site";
  const XrefResolution relocated =
      resolveXrefPath("C:\\Jobs\\Site\\xref\\wall.dwg", host, options({}));
  ASSERT_EQ(relocated.status, Status::RESOLVED);
  EXPECT_EQ(relocated.tried,
            (std::vector<std::filesystem::path>{
                "C:\\Jobs\\Site\\xref\\wall.dwg", host / "Jobs" / "Site" / "xref" / "wall.dwg",
                host / "Site" / "xref" / "wall.dwg", host / "xref" / "wall.dwg"}));

  // With recovery off, a missing absolute path gets a single probe: no shorter tails and no search
  // by name.
  const XrefResolution noRecovery =
      resolveXrefPath((dir / "gone.dwg").string(), host, options({}, 3, false));
  EXPECT_EQ(noRecovery.status, Status::MISSING);
  EXPECT_EQ(noRecovery.method, Method::NONE);
  EXPECT_EQ(noRecovery.tried, (std::vector<std::filesystem::path>{dir / "gone.dwg"}));
  EXPECT_TRUE(noRecovery.candidates.empty());
}

// The two door files differ in folder and letter case, so both match. The loop runs the same
// checks by direct walk and through the index.
TEST(XrefPathResolution, RecoveryRefusesToGuessBetweenTwoFiles) {
  test::TempDir dir;
  writeEmptyDrawing(dir / "a" / "door.dxf");
  writeEmptyDrawing(dir / "b" / "DOOR.DXF");
  writeEmptyDrawing(dir / "one" / "window.dxf");
  for (bool useIndex : {false, true}) {
    SCOPED_TRACE(useIndex);
    auto index = XrefPathIndex::create({dir.path()}, 3);
    XrefResolutionOptions context = options({dir.path()});
    // The options hold a plain pointer, so the index may be destroyed only after the last resolve
    // that uses them.
    if (useIndex) context.pathIndex = index.get();
    const XrefResolution ambiguous = resolveXrefPath("C:\\door.dxf", dir.path(), context);
    EXPECT_EQ(ambiguous.status, Status::AMBIGUOUS);
    EXPECT_EQ(ambiguous.method, Method::FILENAME_RECOVERY);
    EXPECT_TRUE(ambiguous.resolvedPath.empty());
    EXPECT_EQ(ambiguous.candidates.size(), 2u);
    // The host folder is also a root: walked once, the file counted once.
    const XrefResolution single = resolveXrefPath("old\\window.dxf", dir.path(), context);
    EXPECT_EQ(single.status, Status::RESOLVED);
    EXPECT_EQ(single.candidates.size(), 1u);
    XrefPathIndex::destroy(std::move(index));
  }
  // window.dxf lies one folder below the root, out of reach at depth 0.
  const XrefResolution shallow =
      resolveXrefPath("window.dxf", dir / "none", options({dir.path()}, 0));
  EXPECT_EQ(shallow.status, Status::MISSING);
}

// Folders are ignored and the whole file name must match. "Ä" and "ä" differ, yet "Ä.dwg" matches
// "Ä.DWG" because just the ASCII extension has to fold.
TEST(XrefPathResolution, FileNamesFoldOnlyAsciiLetters) {
  struct Case {
    const char* a;
    const char* b;
    bool match;
  };
  for (const Case& c : {Case{"x/PLAN.dwg", "y/plan.DWG", true}, Case{"Ä.dwg", "ä.dwg", false},
                        Case{"plan.dwg", "plan.dwgx", false}, Case{"Ä.dwg", "Ä.DWG", true}})
    EXPECT_EQ(xrefFileNameMatches(c.a, c.b), c.match) << c.a << " " << c.b;
}

// Numbers outside the known range still give a word: an unknown status reads as INVALID, the same
// as status 3, and an unknown method as UNKNOWN.
TEST(XrefPathResolution, WordsOfStatusAndMethod) {
  EXPECT_STREQ(xrefResolutionStatusName(0), "RESOLVED");
  EXPECT_STREQ(xrefResolutionStatusName(3), "INVALID");
  EXPECT_STREQ(xrefResolutionStatusName(9), "INVALID");
  EXPECT_STREQ(xrefResolutionMethodName(5), "RELOCATED_RELATIVE");
  EXPECT_STREQ(xrefResolutionMethodName(6), "UNKNOWN");
}

}  // namespace
}  // namespace kv
