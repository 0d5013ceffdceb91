// APPLOAD discovery: kinds by extension, size and header tests, caps and de-duplication.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lisp/appload/appload_discovery.h"
#include "tests/lisp/appload/appload_test_files.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

using test::writeResource;

// Lays out small trees of resource files and checks what discovery lists, refuses and counts, then
// tests the file size check and the two folder lookups that read the environment. A file of a
// known kind with a bad size or header counts as refused, while an unknown extension is only
// visited. A full result comes back in path order, but one cut off at the cap keeps the order of
// the walk. The environment tests set their variable before the lookup is called.
TEST(ApploadDiscoveryTest, ListsEachKindAndRefusesBadSizesAndHeaders) {
  test::TempDir temp;
  const std::filesystem::path root = temp / "resources";
  // The argument sets the table count: 1 and 511 are the accepted ends, 0 and 512 the first
  // refused values outside them. The .TTF name also shows that the extension's case does not
  // matter.
  writeResource(root / "good.ttf", test::trueTypeBytes(1));
  writeResource(root / "max.TTF", test::trueTypeBytes(511));
  writeResource(root / "no_tables.ttf", test::trueTypeBytes(0));
  writeResource(root / "too_many.ttf", test::trueTypeBytes(512));
  // Replaces the four-byte tag at the start and keeps the rest, so the size and table count stay
  // valid.
  writeResource(root / "open.otf", "OTTO" + test::trueTypeBytes(3).substr(4));
  // The length 12 must be given, because the literal holds zero bytes and would otherwise end
  // after its first four letters.
  writeResource(root / "pack.ttc", std::string("ttcf\0\1\0\0\0\0\0\2", 12) + std::string(20, '\0'));
  writeResource(root / "sub" / "lines.lin", test::kOneLinetypeLin);
  writeResource(root / "empty.lin", "");
  // 5 << 20 is 5,242,880 bytes, too large for a linetype file.
  writeResource(root / "huge.lin", std::string(5u << 20, 'x'));
  writeResource(root / "box.lsp", test::kBoxLisp);
  writeResource(root / "compiled.fas", "FAS4-FILE");
  writeResource(root / "readme.txt", "not a resource");
  const ApploadDiscovery found = discoverApploadResources({root});
  EXPECT_FALSE(found.truncated);
  // The twelve files split into seven listed, four refused (no_tables, too_many, empty, huge) and
  // readme.txt, which is neither. A compiled LISP file is listed here; the import is what turns it
  // down.
  EXPECT_EQ(found.refused, 4u);
  EXPECT_EQ(countApploadResources(found, ApploadResourceKind::kTrueTypeFont), 2u);
  EXPECT_EQ(countApploadResources(found, ApploadResourceKind::kOpenTypeFont), 1u);
  EXPECT_EQ(countApploadResources(found, ApploadResourceKind::kFontCollection), 1u);
  EXPECT_EQ(countApploadResources(found, ApploadResourceKind::kLinetypeFile), 1u);
  EXPECT_EQ(countApploadResources(found, ApploadResourceKind::kLispSource), 1u);
  EXPECT_EQ(countApploadResources(found, ApploadResourceKind::kCompiledLisp), 1u);
  ASSERT_EQ(found.resources.size(), 7u);
  for (std::size_t i = 1; i < found.resources.size(); ++i)
    EXPECT_LT(found.resources[i - 1].path.string(), found.resources[i].path.string());
  EXPECT_EQ(found.visited, 13u);  // twelve files and one folder
}

TEST(ApploadDiscoveryTest, NestedInputsListAFontOnceAndPlainFilesAreIgnored) {
  test::TempDir temp;
  const std::filesystem::path outer = temp / "outer";
  writeResource(outer / "inner" / "face.ttf", test::trueTypeBytes(4));
  writeResource(outer / "direct.lin", test::kOneLinetypeLin);
  // face.ttf is reached through both outer and inner but listed once. direct.lin is found by
  // walking outer, not because it is named as an input, and the missing folder adds nothing.
  const ApploadDiscovery found =
      discoverApploadResources({outer, outer / "inner", outer / "direct.lin", temp / "missing"});
  ASSERT_EQ(found.resources.size(), 2u);
  EXPECT_EQ(countApploadResources(found, ApploadResourceKind::kTrueTypeFont), 1u);
}

TEST(ApploadDiscoveryTest, StopsAtTheResourceCapInWalkOrder) {
  test::TempDir temp;
  const std::filesystem::path root = temp / "many";
  std::filesystem::create_directories(root);
  for (int i = 0; i < 4100; ++i)
    test::writeFileBytes(root / (std::to_string(i) + ".lsp"), "1");
  // Directory order is unspecified, so the expected order is taken from the folder itself. This
  // relies on a second walk of the unchanged folder giving the same order.
  std::vector<std::filesystem::path> walkOrder;
  for (const auto& item : std::filesystem::directory_iterator(root))
    walkOrder.push_back(item.path());
  const ApploadDiscovery found = discoverApploadResources({root});
  EXPECT_TRUE(found.truncated);
  ASSERT_EQ(found.resources.size(), kMaxApploadResources);
  for (std::size_t i = 0; i < found.resources.size(); ++i)
    ASSERT_EQ(found.resources[i].path, walkOrder[i]) << i;
}

TEST(ApploadDiscoveryTest, SizeTestRefusesLinksEmptyAndOversizedFiles) {
  test::TempDir temp;
  test::writeFileBytes(temp / "five", "12345");
  test::writeFileBytes(temp / "empty", "");
  std::filesystem::create_symlink(temp / "five", temp / "link");
  std::uint64_t size = 0;
  // The limit is inclusive: five bytes pass at 5 and fail at 4. The link is refused although its
  // target would pass, and a folder is no regular file.
  EXPECT_TRUE(regularFileSizeWithin(temp / "five", 5, &size));
  EXPECT_EQ(size, 5u);
  EXPECT_FALSE(regularFileSizeWithin(temp / "five", 4, &size));
  EXPECT_FALSE(regularFileSizeWithin(temp / "empty", 5, &size));
  EXPECT_FALSE(regularFileSizeWithin(temp / "link", 5, &size));
  EXPECT_FALSE(regularFileSizeWithin(temp.path(), 5, &size));
}

TEST(ApploadDiscoveryTest, SystemFontFoldersFollowTheDataHome) {
  test::TempDir temp;
  std::filesystem::create_directories(temp / "data" / "fonts");
  const std::string dataHome = (temp / "data").string();
  test::ScopedVariable xdg("XDG_DATA_HOME", dataHome.c_str());
  const std::vector<std::filesystem::path> folders = windowsFontFolders();
  ASSERT_FALSE(folders.empty());
  // The data home's font folder comes last, after whatever other font folders the machine has.
  EXPECT_EQ(folders.back(), temp / "data" / "fonts");
}

TEST(ApploadDiscoveryTest, ApploadRootVariableAddsARealFolderOnce) {
  test::TempDir temp;
  std::filesystem::create_directories(temp / "extra");
  const std::string extra = (temp / "extra").string();
  test::ScopedVariable root("KALVENOR_APPLOAD_ROOT", extra.c_str());
  const std::vector<std::filesystem::path> roots = apploadLispRoots();
  // Exactly 1 rules out both a root that was missed and one added twice.
  EXPECT_EQ(std::count(roots.begin(), roots.end(), temp / "extra"), 1);
}

}  // namespace
}  // namespace kv
