// Tests of resolving, recording and checking an attached source's path.
#include "xref/xref_source_path.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"
#include "xref/reference_paths.h"

namespace kv {
namespace {

// Takes the path of an attached source through resolving it against the host's folder, choosing
// the text to record, and checking that it may be attached. Each test gets a fresh temporary
// folder with a host drawing, a DXF source and a text file. All three functions also take the
// host's path, which is empty while the host is unsaved.
class XrefSourcePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The temporary folder may itself be reached through a link. A canonical root lets expected
    // and resolved paths be compared by plain equality.
    root_ = canonicalPath(dir_.path());
    std::filesystem::create_directories(root_ / "host");
    std::filesystem::create_directories(root_ / "refs");
    std::ofstream(root_ / "host/plan.dwg") << "x";
    std::ofstream(root_ / "refs/Site.Dxf") << "x";
    std::ofstream(root_ / "refs/notes.txt") << "x";
  }

  test::TempDir dir_;
  std::filesystem::path root_;
};

TEST_F(XrefSourcePathTest, RelativeSourcesAreTakenFromTheHostFolder) {
  const std::filesystem::path host = root_ / "host/plan.dwg";
  EXPECT_EQ(resolveXrefSourcePath("../refs/Site.Dxf", host), root_ / "refs/Site.Dxf");
  EXPECT_EQ(resolveXrefSourcePath(root_ / "refs/./Site.Dxf", host), root_ / "refs/Site.Dxf");
  // Missing files resolve too, with none/.. folded away.
  EXPECT_EQ(resolveXrefSourcePath("../refs/none/../gone.dwg", host), root_ / "refs/gone.dwg");
  // Without a host folder the current directory takes its place.
  EXPECT_EQ(resolveXrefSourcePath("Site.Dxf", ""),
            canonicalPath(std::filesystem::current_path() / "Site.Dxf"));
}

TEST_F(XrefSourcePathTest, RecordedPathStaysRelativeOnlyForASavedHost) {
  const std::filesystem::path resolved = root_ / "refs/Site.Dxf";
  EXPECT_EQ(storedXrefPath("../refs/./Site.Dxf", resolved, root_ / "host/plan.dwg"),
            "../refs/Site.Dxf");
  // An unsaved host leaves nothing to be relative to, so the resolved path is recorded.
  EXPECT_EQ(storedXrefPath("../refs/Site.Dxf", resolved, ""), portablePathString(resolved));
  EXPECT_EQ(storedXrefPath(root_ / "refs/../refs/Site.Dxf", resolved, root_ / "host/plan.dwg"),
            portablePathString(resolved));
}

TEST_F(XrefSourcePathTest, Validation) {
  const std::filesystem::path host = root_ / "host/plan.dwg";
  // On POSIX systems a backslash is an ordinary character in a file name, while Windows reads it
  // as a separator.
  std::ofstream(root_ / "refs/back\\slash.dwg") << "x";
  std::filesystem::create_symlink(host, root_ / "refs/alias.dwg");
  struct Case {
    std::filesystem::path source;
    std::filesystem::path host;
    std::string message;
  };
  // An empty message marks an accepted source. The mixed case of Site.Dxf shows that the
  // extension's case doesn't matter.
  const Case cases[] = {
      {root_ / "refs/Site.Dxf", host, ""},
      {root_ / "refs/Site.Dxf", "", ""},
      {root_ / "refs/missing.dwg", host,
       "External reference is not a regular file: " +
           portablePathString(root_ / "refs/missing.dwg")},
      {root_ / "refs", host,
       "External reference is not a regular file: " + portablePathString(root_ / "refs")},
      {root_ / "refs/notes.txt", host, "XREF requires a DWG or DXF source"},
      {host, host, "Cannot attach the current drawing as its own external reference"},
      {root_ / "refs/alias.dwg", host,
       "Cannot attach the current drawing as its own external reference"},
      {root_ / "refs/back\\slash.dwg", host,
       "External reference path cannot be stored portably: " +
           (root_ / "refs/back\\slash.dwg").native()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.native());
    std::string error;
    EXPECT_EQ(validateXrefSource(c.source, c.host, &error), c.message.empty());
    EXPECT_EQ(error, c.message);
  }
}

}  // namespace
}  // namespace kv
