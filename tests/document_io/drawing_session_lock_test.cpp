// The drawing session lock: one claim per drawing file, across tabs, links and processes.
#include "document_io/session/drawing_session_lock.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iostream>

#include "platform/fs/file_lock.h"
#include "platform/process/child_process.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

// Claims drawings through lock objects and checks who is refused, what is held and which lock
// files appear. A claim takes one lock named after the resolved path and, if the file exists, a
// second one named after its device and inode. The path name is taken first, so a refusal at the
// identity has to give it back. Two paths to one file collide on at least one of the names. The
// last tests start this program again as a child, to show that claims also hold between processes
// and end with the process that holds them.
constexpr const char* kAlreadyOpen = "drawing already open in another Kalvenor session";
constexpr const char* kCannotClaim = "cannot claim drawing session mutex";

// A private runtime folder per test, so lock files of parallel tests never meet.
class DrawingSessionLockTest : public ::testing::Test {
 protected:
  DrawingSessionLockTest() : runtime_("XDG_RUNTIME_DIR", (dir_ / "run").c_str()) {
    // The runtime variable is already set, but nothing reads the folder until a claim is made. The
    // mode is set explicitly because the one given at creation depends on the umask.
    std::filesystem::create_directory(dir_ / "run");
    ::chmod((dir_ / "run").c_str(), 0700);
    std::ofstream(drawing()) << "drawing";
  }
  std::filesystem::path drawing() const { return dir_ / "plan.kvbin"; }
  std::filesystem::path lockFolder() const { return dir_ / "run" / "kalvenor" / "locks"; }
  // The kind is "path" for the hash of a resolved path and "id" for the hash of an identity text.
  // The tests rebuild these names to take, plant or look for particular lock files.
  std::filesystem::path lockFile(const std::string& kind, const std::string& text) const {
    return lockFolder() / ("Kalvenor.Drawing." + kind + "-" + sessionNameHash(text));
  }

  // The folder must be declared before the variable, whose initializer in the constructor already
  // uses it.
  test::TempDir dir_;
  test::ScopedVariable runtime_;
};

TEST(SessionNameHash, IsFnv1aThenTheSecondHashAs32HexDigits) {
  // With no input the first 16 digits are the FNV-1a starting value itself. The exact digits
  // matter because lock file names contain this hash: two processes exclude each other only if
  // they compute the same name.
  EXPECT_EQ(sessionNameHash(""), "cbf29ce48422232500000100000001b3");
  EXPECT_EQ(sessionNameHash("plan.kvbin"), "e0b4f22d1397ce3aef79a8eb2871dd24");
}

TEST_F(DrawingSessionLockTest, FinalPathResolvesRelativeDottedAndLinkedPaths) {
  std::filesystem::create_directory(dir_ / "sub");
  std::filesystem::create_symlink(drawing(), dir_ / "alias.kvbin");
  // The expected path is resolved too, since the temporary folder may itself be reached through a
  // link.
  const std::string expected = std::filesystem::canonical(drawing()).string();
  EXPECT_EQ(finalDrawingPath(dir_ / "sub" / ".." / "plan.kvbin"), expected);
  EXPECT_EQ(finalDrawingPath(dir_ / "alias.kvbin"), expected);
  EXPECT_EQ(finalDrawingPath(""), "");
  // Case is kept: another case is another file here.
  EXPECT_NE(finalDrawingPath(dir_ / "PLAN.kvbin"), expected);
  // A file that does not exist yet still gets a path: its folder is resolved and the name is added
  // unchanged.
  EXPECT_EQ(finalDrawingPath(dir_ / "missing.kvbin"),
            (std::filesystem::canonical(dir_.path()) / "missing.kvbin").string());
}

TEST_F(DrawingSessionLockTest, IdentityIsDeviceAndInodeShownForEveryLinkAndEmptyWhenMissing) {
  struct stat info {};
  ASSERT_EQ(::stat(drawing().c_str(), &info), 0);
  // The text takes 16 + 1 + 16 characters and the closing zero, 34 in all, so it fits the buffer.
  char expected[40];
  std::snprintf(expected, sizeof expected, "%016llx-%016llx",
                static_cast<unsigned long long>(info.st_dev),
                static_cast<unsigned long long>(info.st_ino));
  std::filesystem::create_hard_link(drawing(), dir_ / "hard.kvbin");
  EXPECT_EQ(fileIdentityText(drawing()), expected);
  EXPECT_EQ(fileIdentityText(dir_ / "hard.kvbin"), expected);
  EXPECT_EQ(fileIdentityText(dir_ / "missing.kvbin"), "");
}

TEST_F(DrawingSessionLockTest, ClaimHoldsBothNamesAndASecondClaimThroughAnyPathIsRefused) {
  std::filesystem::create_hard_link(drawing(), dir_ / "hard.kvbin");
  std::filesystem::create_symlink(drawing(), dir_ / "soft.kvbin");
  DrawingSessionLock first;
  ASSERT_TRUE(first.claim(drawing()));
  EXPECT_EQ(first.count(), 2u);
  EXPECT_EQ(first.finalPath(), finalDrawingPath(drawing()));
  EXPECT_EQ(first.identity(), fileIdentityText(drawing()));
  EXPECT_EQ(std::filesystem::status(lockFolder()).permissions(), std::filesystem::perms::owner_all);

  // The soft link resolves to the claimed path, so it meets the path name. The hard link has a
  // path of its own and is caught only by the shared identity. Both are refused although the first
  // claim is held by the same process.
  for (const char* name : {"plan.kvbin", "hard.kvbin", "soft.kvbin"}) {
    DrawingSessionLock second;
    std::string reason;
    EXPECT_FALSE(second.claim(dir_ / name, &reason)) << name;
    EXPECT_EQ(reason, kAlreadyOpen) << name;
    EXPECT_EQ(second.count(), 0u) << name;
    EXPECT_EQ(second.finalPath(), "") << name;
    EXPECT_EQ(second.identity(), "") << name;
    EXPECT_TRUE(first.covers(dir_ / name)) << name;
  }
  // The hard link's own path name was taken before its identity was refused; it is free again.
  platform::FileLock pathName;
  EXPECT_TRUE(pathName.acquire(lockFile("path", finalDrawingPath(dir_ / "hard.kvbin"))));
  // The next claim goes through the hard link and needs this same path name, so the test has to
  // let go of it first.
  pathName.release();

  first.release();
  EXPECT_EQ(first.count(), 0u);
  EXPECT_EQ(first.finalPath(), "");
  DrawingSessionLock third;
  EXPECT_TRUE(third.claim(dir_ / "hard.kvbin"));
  // Lock files stay behind, so no later claimant ever locks a fresh file beside an old holder.
  EXPECT_TRUE(std::filesystem::exists(lockFile("path", finalDrawingPath(drawing()))));
}

TEST_F(DrawingSessionLockTest, AMissingFileHoldsOnlyThePathName) {
  DrawingSessionLock lock;
  ASSERT_TRUE(lock.claim(dir_ / "new.kvbin"));
  // Without a file there is no device and inode to name, so the count is 1 instead of 2.
  EXPECT_EQ(lock.count(), 1u);
  EXPECT_EQ(lock.identity(), "");
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(lockFolder())) {
    ++files;
    EXPECT_EQ(entry.path(), lockFile("path", finalDrawingPath(dir_ / "new.kvbin")));
  }
  EXPECT_EQ(files, 1u);
  EXPECT_TRUE(lock.covers(dir_ / "new.kvbin"));
  EXPECT_FALSE(lock.covers(drawing()));
}

TEST_F(DrawingSessionLockTest, ClaimingAgainMovesTheLockToTheNewDrawing) {
  std::ofstream(dir_ / "other.kvbin") << "other";
  DrawingSessionLock lock;
  ASSERT_TRUE(lock.claim(drawing()));
  ASSERT_TRUE(lock.claim(dir_ / "other.kvbin"));
  EXPECT_TRUE(lock.covers(dir_ / "other.kvbin"));
  EXPECT_FALSE(lock.covers(drawing()));
  // A second lock can claim the first drawing only if the move gave back both of its names.
  DrawingSessionLock again;
  EXPECT_TRUE(again.claim(drawing()));
}

TEST_F(DrawingSessionLockTest, FailuresLeaveTheLockEmptyWithTheirReason) {
  DrawingSessionLock lock;
  std::string reason;
  EXPECT_FALSE(lock.claim("", &reason));
  EXPECT_EQ(reason, "cannot resolve drawing path; duplicate opening prevented");

  // A link planted as the identity's lock file: refused, the target untouched.
  std::filesystem::create_directories(lockFolder());
  std::ofstream(dir_ / "target") << "keep";
  // The path name is free, so the claim gets as far as the identity and fails there. That makes it
  // possible to check that the name taken first is returned.
  std::filesystem::create_symlink(dir_ / "target", lockFile("id", fileIdentityText(drawing())));
  EXPECT_FALSE(lock.claim(drawing(), &reason));
  EXPECT_EQ(reason, kCannotClaim);
  EXPECT_EQ(lock.count(), 0u);
  EXPECT_EQ(lock.finalPath(), "");
  std::string content;
  std::getline(std::ifstream(dir_ / "target"), content);
  EXPECT_EQ(content, "keep");
  // The path name taken before the refusal was given back.
  platform::FileLock pathName;
  EXPECT_TRUE(pathName.acquire(lockFile("path", finalDrawingPath(drawing()))));
}

TEST_F(DrawingSessionLockTest, ALockFolderThatIsNotTheUsersOwnRefusesTheClaim) {
  std::filesystem::create_directory(dir_ / "theirs");
  // The link stands where the program's own folder belongs. The claim must refuse it, and the
  // empty folder afterwards shows that nothing was created through it.
  std::filesystem::create_directory_symlink(dir_ / "theirs", dir_ / "run" / "kalvenor");
  DrawingSessionLock lock;
  std::string reason = "untouched";
  EXPECT_FALSE(lock.claim(drawing(), &reason));
  EXPECT_EQ(reason, kCannotClaim);
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "theirs"));
  DrawingSessionLock fine;
  // This removes the link and not the folder behind it, so the next claim can create a real folder
  // in its place.
  std::filesystem::remove(dir_ / "run" / "kalvenor");
  EXPECT_TRUE(fine.claim(drawing(), &reason));
  EXPECT_EQ(reason, kCannotClaim) << "a successful claim leaves the reason alone";
}

TEST_F(DrawingSessionLockTest, SwapMovesTheHeldLocksAndAnEmptyLockCoversNothing) {
  DrawingSessionLock held;
  DrawingSessionLock empty;
  EXPECT_FALSE(empty.covers(drawing()));
  ASSERT_TRUE(held.claim(drawing()));
  const std::string identity = held.identity();
  held.swap(empty);
  EXPECT_EQ(held.count(), 0u);
  EXPECT_EQ(held.finalPath(), "");
  EXPECT_FALSE(held.covers(drawing()));
  // After the swap the names of the two variables are the wrong way round: the one called empty
  // holds both locks, and only its release frees the drawing.
  EXPECT_EQ(empty.count(), 2u);
  EXPECT_EQ(empty.identity(), identity);
  EXPECT_TRUE(empty.covers(drawing()));
  DrawingSessionLock other;
  EXPECT_FALSE(other.claim(drawing()));
  empty.release();
  EXPECT_TRUE(other.claim(drawing()));
}

// Run in a child process by the tests below: claims the drawing named in the environment,
// reports the outcome on one marked line, and holds the claim until its input ends.
TEST(DrawingSessionLockChild, ClaimsAndHoldsUntilInputEnds) {
  const char* path = std::getenv("KV_TEST_SESSION_DRAWING");
  if (!path) GTEST_SKIP() << "run by the cross-process tests";
  DrawingSessionLock lock;
  std::string reason;
  const bool claimed = lock.claim(path, &reason);
  // The markers set the outcome apart from the test framework's own output on the same stream. The
  // flush is needed because the child then waits for input while the parent waits for this line.
  std::cout << "\n@@" << (claimed ? "claimed" : reason) << "@@" << std::endl;
  char byte;
  // The read returns 0 once the parent closes its end and a negative value on an error; both end
  // the wait, and the lock is released when the test returns.
  while (::read(STDIN_FILENO, &byte, 1) > 0) {
  }
}

// Starts this test program as a child that claims the drawing; returns its reported outcome.
std::string startClaimingChild(platform::ChildProcess& child, const std::filesystem::path& path) {
  // The variable has to be set before the child starts, so that it is part of the environment the
  // child receives.
  test::ScopedVariable drawing("KV_TEST_SESSION_DRAWING", path.c_str());
  // The link names the running executable, so the child is this same program, limited by the
  // filter to the claiming test.
  if (!child.start({std::filesystem::read_symlink("/proc/self/exe").string(),
                    "--gtest_filter=DrawingSessionLockChild.*"}))
    return "child did not start";
  std::string output;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    char byte;
    // One byte at a time never waits for more than the child has written. The deadline is checked
    // only between reads, so a last read begun just before 60 seconds can stretch the total to
    // nearly 120.
    if (child.readExact(&byte, 1, std::chrono::seconds(60)) != platform::PipeReadResult::Ok) break;
    output += byte;
    const auto start = output.find("@@");
    // If no marker was found, the search is skipped, because adding 2 to npos would wrap round to
    // 1. For a newline followed by "@@claimed@@", start is 1 and end is 10, which gives 7
    // characters from position 3.
    const auto end = start == std::string::npos ? start : output.find("@@", start + 2);
    if (end != std::string::npos) return output.substr(start + 2, end - start - 2);
  }
  return "no outcome from child: " + output;
}

TEST_F(DrawingSessionLockTest, AnotherProcessCannotClaimAHeldDrawing) {
  DrawingSessionLock lock;
  ASSERT_TRUE(lock.claim(drawing()));
  platform::ChildProcess child;
  EXPECT_EQ(startClaimingChild(child, drawing()), kAlreadyOpen);
  // The child reports a refusal as text and does not fail its test, so its exit code is still 0.
  EXPECT_EQ(child.stop(std::chrono::seconds(30)), 0);
}

TEST_F(DrawingSessionLockTest, AKilledHolderFreesTheDrawing) {
  platform::ChildProcess child;
  ASSERT_EQ(startClaimingChild(child, drawing()), "claimed");
  DrawingSessionLock lock;
  std::string reason;
  EXPECT_FALSE(lock.claim(drawing(), &reason));
  EXPECT_EQ(reason, kAlreadyOpen);
  ASSERT_EQ(::kill(child.pid(), SIGKILL), 0);
  // The signal is only sent by the call above. The process must be gone before the claim, or its
  // lock might still be held.
  ASSERT_TRUE(child.waitForExit(std::chrono::seconds(30)));
  EXPECT_TRUE(lock.claim(drawing(), &reason)) << reason;
  child.stop(std::chrono::seconds(1));
}

}  // namespace
}  // namespace kv
