// Staged sibling names: their shape, exclusive creation, skipping of taken names and cleanup.
#include "core/io/staged_output_path.h"

#include <gtest/gtest.h>
#include <atomic>
#include <fstream>
#include <regex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/io/internal/staged_file_creation.h"
#include "platform/fs/file_descriptor.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Exercises how a staged file gets its name and how it is cleaned up. A name is the target path
// followed by a tick value, a counter and a suffix, and the file is created along with it, so a
// name already taken leads to the next counter value. The public function is tested for its
// results, while the internal one takes ticks and counter as arguments, which lets the tests
// occupy exact names beforehand. The guard then deletes a staged file at the end of its scope
// unless it was cleared.
TEST(MakeStagedOutputPath, NamesAnEmptyOwnerOnlySiblingWithTicksCounterAndSuffix) {
  test::TempDir dir;
  const fs::path target = dir / "plan.pdf";
  const fs::path first = makeStagedOutputPath(target, ".pdf.tmp");
  const fs::path second = makeStagedOutputPath(target, ".pdf.tmp");

  // The inner replacement puts a backslash before each special character of the path, so a dot
  // matches only a dot. Escaped parentheses form no groups either, which keeps group 1 the ticks
  // and group 2 the counter.
  const std::regex shape(
      std::regex_replace(target.string(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
      R"(\.(-?[0-9]+)\.([0-9]+)\.pdf\.tmp)");
  std::smatch firstMatch, secondMatch;
  // The match results hold iterators into these strings, so the strings need names and must live
  // as long as the matches.
  const std::string firstText = first.string(), secondText = second.string();
  ASSERT_TRUE(std::regex_match(firstText, firstMatch, shape)) << firstText;
  ASSERT_TRUE(std::regex_match(secondText, secondMatch, shape)) << secondText;
  EXPECT_GT(std::stoull(secondMatch[2]), std::stoull(firstMatch[2]));

  for (const fs::path& staged : {first, second}) {
    // symlink_status does not follow links, so a link to a regular file would fail here.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(staged)));
    EXPECT_EQ(fs::file_size(staged), 0u);
    EXPECT_EQ(fs::status(staged).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
  EXPECT_FALSE(fs::exists(target));
}

TEST(MakeStagedOutputPath, ConcurrentCallersNeverShareAName) {
  test::TempDir dir;
  constexpr int kThreads = 4, kPerThread = 25;
  std::vector<std::vector<fs::path>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Each thread appends only to its own inner list, and the outer one is never resized, so no
      // lock is needed. The index t is captured by value because the loop goes on changing it.
      for (int i = 0; i < kPerThread; ++i)
        made[t].push_back(makeStagedOutputPath(dir / "a.dxf", ".dxf.tmp"));
    });
  for (std::thread& thread : threads)
    thread.join();
  std::set<fs::path> names;
  for (const auto& list : made)
    names.insert(list.begin(), list.end());
  // A set drops duplicates, so any shared name would leave fewer than 4 * 25 = 100.
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kThreads * kPerThread));
}

TEST(MakeStagedOutputPath, MissingFolderIsReportedWithTheAllocationMessage) {
  test::TempDir dir;
  try {
    makeStagedOutputPath(dir / "no-such-folder" / "x.pdf", ".pdf.tmp");
    FAIL() << "expected an exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "cannot allocate PDF stage file path");
  }
}

// Taken names, including a symbolic link that points elsewhere, are skipped; the link's
// destination is never created.
TEST(CreateStagedFileWith, SkipsTakenNamesAndPlantedLinks) {
  test::TempDir dir;
  const fs::path target = dir / "out.pdf";
  std::ofstream(target.string() + ".77.0.pdf.tmp") << "someone else's";
  // The link's destination does not exist, so a check that follows links would call this name
  // free, and creating through it would make the destination.
  fs::create_symlink(dir / "victim", target.string() + ".77.1.pdf.tmp");

  std::atomic<std::uint64_t> counter{0};
  fs::path staged;
  platform::FileDescriptor file;
  ASSERT_TRUE(internal::createStagedFileWith(target, ".pdf.tmp", 77, counter, &staged, &file));
  EXPECT_EQ(staged, fs::path(target.string() + ".77.2.pdf.tmp"));
  EXPECT_TRUE(file.isOpen());
  // Values 0 and 1 were spent on taken names and 2 on the file, leaving 3 for the next caller.
  EXPECT_EQ(counter.load(), 3u);
  EXPECT_FALSE(fs::exists(dir / "victim"));
}

TEST(CreateStagedFileWith, GivesUpAfter128TakenNames) {
  test::TempDir dir;
  const fs::path target = dir / "out.pdf";
  for (int i = 0; i < kMaxStagedPathAttempts; ++i)
    std::ofstream(target.string() + ".5." + std::to_string(i) + ".pdf.tmp") << "x";

  std::atomic<std::uint64_t> counter{0};
  fs::path staged;
  platform::FileDescriptor file;
  try {
    internal::createStagedFileWith(target, ".pdf.tmp", 5, counter, &staged, &file);
    FAIL() << "expected an exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "cannot allocate PDF stage file path");
  }
  // A failed call leaves both outputs as they were, so the caller has nothing to close or delete.
  EXPECT_TRUE(staged.empty());
  EXPECT_FALSE(file.isOpen());

  // One free name at the end of the range is still found.
  fs::remove(target.string() + ".5.127.pdf.tmp");
  // Starting from 0 again makes the call pass 127 taken names, 0 to 126, and succeed on the last
  // attempt allowed.
  counter = 0;
  ASSERT_TRUE(internal::createStagedFileWith(target, ".pdf.tmp", 5, counter, &staged, &file));
  EXPECT_EQ(staged, fs::path(target.string() + ".5.127.pdf.tmp"));
}

TEST(StagedFileGuard, RemovesTheFileUnlessCleared) {
  test::TempDir dir;
  const fs::path abandoned = makeStagedOutputPath(dir / "a.pdf", ".pdf.tmp");
  const fs::path published = makeStagedOutputPath(dir / "b.pdf", ".pdf.tmp");
  {
    StagedFileGuard dropped(abandoned);
    StagedFileGuard kept(published);
    kept.clear();
    // The destructor of this guard finds no file to remove and must cope quietly, since an
    // exception leaving a destructor would normally end the program.
    StagedFileGuard alreadyGone(dir / "never-created");
  }
  EXPECT_FALSE(fs::exists(abandoned));
  EXPECT_TRUE(fs::exists(published));
}

}  // namespace
}  // namespace kv
