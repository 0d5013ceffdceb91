// The import source snapshot: the nearest repository, a new one beside the source, sources that
// are not files, a blob changed before verification and a repository of another user.
#include "dwg/import/import_source_snapshot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "core/hash/sha256.h"
#include "kalvgit/repository.h"
#include "kalvgit/source_link.h"
#include "platform/process/restricted_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

// Creates the parent folders first, so a test can name a nested path such as sub/dir/a.dwg in a
// fresh folder. The stream is a temporary object, so the file is flushed and closed at the end of
// that statement and can be read as soon as the call returns.
void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ImportSourceSnapshot, CommitsIntoTheNearestEnclosingRepository) {
  test::TempDir dir;
  ASSERT_TRUE(kalvgit::initRepository(dir.path()).ok);
  const std::filesystem::path source = dir / "sub/dir/a.dwg";
  writeFile(source, "AC1032 drawing bytes");
  // Starts non-empty so that the check for an empty message below proves that a success clears old
  // text.
  std::string message = "stale";
  // The detour resolves to sub/dir/a.dwg, and sourcePath must come back in that plain form,
  // without the dots.
  const auto link = snapshotImportSource(dir / "sub/./dir/../dir/a.dwg", message);
  ASSERT_TRUE(link) << message;
  EXPECT_TRUE(message.empty());
  EXPECT_EQ(link->sourcePath, source);
  EXPECT_EQ(link->repositoryRoot, dir.path());
  EXPECT_EQ(link->relativePath, "sub/dir/a.dwg");
  EXPECT_EQ(link->sha256, sha256Hex(test::readFileBytes(source)));
  // The outside tool agrees with the recorded hash.
  if (std::filesystem::exists("/usr/bin/sha256sum")) {
    // A sha256sum check file holds the digest, two spaces and a file name. The name is relative,
    // so the tool has to run in sub/dir to find the drawing.
    writeFile(dir / "sub/dir/a.dwg.sha256", link->sha256 + "  a.dwg\n");
    platform::RestrictedProcess check;
    ASSERT_TRUE(platform::launchRestrictedProcess(
        check, {"/usr/bin/sha256sum", "--check", "--status", "a.dwg.sha256"}, dir / "sub/dir"));
    // With --status the tool prints nothing on a match or mismatch and answers by its exit code,
    // where 0 means that the hash matched.
    EXPECT_EQ(check.wait(std::chrono::seconds(30)), 0);
  }
  EXPECT_EQ(test::readFileBytes(link->snapshotPath), "AC1032 drawing bytes");
  const auto commit = kalvgit::loadCommit(dir.path(), link->commitId);
  ASSERT_TRUE(commit);
  EXPECT_EQ(commit->message, "Import source sub/dir/a.dwg");
  // The repository two levels up was used, so a second one must not appear beside the drawing.
  EXPECT_FALSE(std::filesystem::exists(dir / "sub/dir/.kalvgit"));
}

TEST(ImportSourceSnapshot, MakesTheSourceFolderARepositoryWhenNoneEncloses) {
  test::TempDir dir;
  const std::filesystem::path source = dir / "plans/b.dwg";
  writeFile(source, "AC1027");
  std::string message;
  const auto link = snapshotImportSource(source, message);
  ASSERT_TRUE(link) << message;
  // No parent folder in the temporary directory holds a repository, so the new one is made in the
  // drawing's own folder and the relative path shrinks to the bare file name.
  EXPECT_EQ(link->repositoryRoot, dir / "plans");
  EXPECT_EQ(link->relativePath, "b.dwg");
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "plans/.kalvgit/KALVGIT"));
}

TEST(ImportSourceSnapshot, AFolderOrAMissingFileIsUnavailable) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "folder.dwg");
  // The first path exists and has the right extension but is a folder, so a check of name or
  // existence alone would let it through.
  for (const std::filesystem::path& source : {dir / "folder.dwg", dir / "missing.dwg"}) {
    std::string message;
    EXPECT_FALSE(snapshotImportSource(source, message));
    EXPECT_EQ(message, "Original drawing is unavailable");
  }
  // The source is checked before a repository is made, so a refused import leaves the folder as it
  // was.
  EXPECT_FALSE(std::filesystem::exists(dir / ".kalvgit"));
}

TEST(ImportSourceSnapshot, ABlobChangedBeforeVerificationFailsTheHashCheck) {
  test::TempDir dir;
  writeFile(dir / "c.dwg", "original");
  std::string message;
  const auto link = snapshotImportSource(
      dir / "c.dwg", message, [](const std::filesystem::path&, const std::filesystem::path& blob) {
        // Adding the bit keeps the blob's other permissions. Without owner write, an ordinary user
        // could not open the blob to overwrite it.
        std::filesystem::permissions(blob, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        writeFile(blob, "tampered");
      });
  // The callback changed the stored blob and not the source, so the check must read the blob back
  // from disk rather than rely on the bytes it was made from.
  EXPECT_FALSE(link);
  EXPECT_EQ(message, "Original snapshot failed hash verification");
}

TEST(ImportSourceSnapshot, RefusesARepositoryOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "changing a folder's owner needs root";
  test::TempDir dir;
  std::filesystem::create_directories(dir / "shared");
  ASSERT_TRUE(kalvgit::initRepository(dir / "shared").ok);
  writeFile(dir / "shared/user/d.dwg", "drawing");
  // Only .kalvgit changes hands; the folder around it and the drawing stay with the user running
  // the test. The owner of .kalvgit therefore decides.
  ASSERT_EQ(::chown((dir / "shared/.kalvgit").c_str(), 65534, 65534), 0);
  // Taken after the change of owner, so an equal value at the end shows that the refused import
  // did not move the main branch.
  const auto before = kalvgit::readBranchHead(dir / "shared", "main");
  std::string message;
  EXPECT_FALSE(snapshotImportSource(dir / "shared/user/d.dwg", message));
  EXPECT_EQ(message, "Repository owned by another user: " + (dir / "shared").string());
  EXPECT_EQ(kalvgit::readBranchHead(dir / "shared", "main"), before);
  // The refusal must not fall back to a new repository nearer to the drawing.
  EXPECT_FALSE(std::filesystem::exists(dir / "shared/user/.kalvgit"));
}

TEST(ImportSourceSnapshot, RefusesALinkedRepositoryFolder) {
  test::TempDir dir;
  writeFile(dir / "e.dwg", "drawing");
  writeFile(dir / "elsewhere/.kalvgit/KALVGIT", "KALVGIT1\n");
  // The link and its target both belong to the user running the test, so a comparison of owners
  // would accept them. The link itself is the ground for refusal, although the message is the one
  // used for a foreign owner.
  std::filesystem::create_directory_symlink(dir / "elsewhere/.kalvgit", dir / ".kalvgit");
  std::string message;
  EXPECT_FALSE(snapshotImportSource(dir / "e.dwg", message));
  EXPECT_EQ(message, "Repository owned by another user: " + dir.path().string());
  // Nothing may be written through the link into the folder it points to.
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere/.kalvgit/HEAD"));
}

}  // namespace
}  // namespace kv
