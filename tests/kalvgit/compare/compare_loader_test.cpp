// The compare loader: the newest start wins, a cancel drops the running compare's outcome, the
// stale snapshot folders are removed, and an idle cancel is harmless.
#include "kalvgit/compare/compare_loader.h"

#include <gtest/gtest.h>

#include <system_error>

#include "tests/kalvgit/compare/compare_fixture.h"
#include "tests/kalvgit/compare/import_gate.h"

namespace kv::kalvgit {
namespace {

namespace fs = std::filesystem;
using test::CompareTest;
using test::ImportGate;
using test::writeFile;

// Drives the asynchronous loader through starts, cancels and failures while controlling when its
// worker may proceed. SetUp commits two versions of two drawings, and the import hook holds any
// import of blocked.dxf at the gate, while free.dxf passes straight through. A test starts a
// compare, waits for the worker to arrive or to end, and only then checks the result. Counting
// snapshot folders shows who still owns the copies: a finished compare keeps two until it is
// destroyed.
class CompareLoaderTest : public CompareTest {
 protected:
  void SetUp() override {
    // The base must run first, as it creates the project folder and the repository that the writes
    // and commits below need.
    CompareTest::SetUp();
    writeFile(root_ / "blocked.dxf", "0 0 1 1");
    writeFile(root_ / "free.dxf", "0 0 1 1");
    commit("one");
    writeFile(root_ / "blocked.dxf", "0 0 2 2");
    writeFile(root_ / "free.dxf", "0 0 3 3");
    commit("two");
    hook_ = [this](const fs::path& file) {
      // Only the file name is compared, because the importer is given a snapshot copy in the
      // storage folder and not the file in the project.
      if (file.filename() == "blocked.dxf") gate_.arriveAndWait();
    };
  }
  // Lets a worker still held at the gate go on when a failed assertion ended the test before its
  // own release.
  ~CompareLoaderTest() override { gate_.release(); }
  static std::vector<std::string> compareOf(const std::string& path) {
    // HEAD~1 is commit "one" and HEAD is commit "two", so both drawings differ between the sides.
    return {"GITCOMPARE", "HEAD~1", "HEAD", path};
  }

  ImportGate gate_;
};

// Puts a limit on the wait, so a stuck worker fails the test instead of hanging it.
constexpr std::chrono::seconds kWorkerWait{20};

TEST_F(CompareLoaderTest, OnlyTheNewestOfTwoStartsArrivesAndTheFirstsFoldersAreGone) {
  AsyncCompareLoader loader(services());
  EXPECT_FALSE(loader.isBusy());
  loader.start(root_, compareOf("blocked.dxf"), {}, 800, 600);
  EXPECT_TRUE(loader.isBusy());
  // Without this wait the second start could come before the first import had begun, and the case
  // of replacing a running compare would not be tested.
  gate_.waitForArrival();
  EXPECT_EQ(snapshotFolders(), 1);  // the old side's copy, being imported
  loader.start(root_, compareOf("free.dxf"), {}, 800, 600);
  // Must be checked before the release: while the first import is held, there is no result to
  // take.
  EXPECT_FALSE(loader.takeResult());
  gate_.release();
  ASSERT_TRUE(loader.waitForWorkerEnd(kWorkerWait));

  std::optional<AsyncCompareLoader::Finished> finished = loader.takeResult();
  ASSERT_TRUE(finished);
  EXPECT_TRUE(finished->reply.ok) << finished->reply.message;
  ASSERT_TRUE(finished->compare);
  EXPECT_EQ(finished->compare->drawingPath, "free.dxf");
  EXPECT_FALSE(loader.isBusy());
  EXPECT_FALSE(loader.takeResult());
  // These two are the old and new side of the delivered compare; the folder of the replaced one no
  // longer counts.
  EXPECT_EQ(snapshotFolders(), 2);
  // Destroying the result removes its folders, so a caller must keep it for as long as the
  // snapshot files are needed.
  finished.reset();
  EXPECT_EQ(snapshotFolders(), 0);
}

TEST_F(CompareLoaderTest, ACancelWhileBlockedDeliversNothingAndLeavesNoFolder) {
  AsyncCompareLoader loader(services());
  loader.start(root_, compareOf("blocked.dxf"), {}, 800, 600);
  gate_.waitForArrival();
  loader.cancel();
  // The loader counts as idle right after the cancel, although its worker is still held at the
  // gate.
  EXPECT_FALSE(loader.isBusy());
  gate_.release();
  ASSERT_TRUE(loader.waitForWorkerEnd(kWorkerWait));
  EXPECT_FALSE(loader.takeResult());
  EXPECT_EQ(snapshotFolders(), 0);

  // The loader stays usable, and a cancel with nothing running changes nothing.
  loader.cancel();
  loader.start(root_, compareOf("free.dxf"), {}, 800, 600);
  ASSERT_TRUE(loader.waitForWorkerEnd(kWorkerWait));
  const std::optional<AsyncCompareLoader::Finished> finished = loader.takeResult();
  ASSERT_TRUE(finished);
  EXPECT_TRUE(finished->reply.ok) << finished->reply.message;
}

TEST_F(CompareLoaderTest, AFailedCompareArrivesAsItsReplyWithoutACompare) {
  AsyncCompareLoader loader(services());
  // There are only two commits, so HEAD~2 names nothing and the compare fails before a drawing
  // matters.
  loader.start(root_, {"GITCOMPARE", "HEAD~2", "HEAD"}, {}, 800, 600);
  ASSERT_TRUE(loader.waitForWorkerEnd(kWorkerWait));
  const std::optional<AsyncCompareLoader::Finished> finished = loader.takeResult();
  ASSERT_TRUE(finished);
  EXPECT_FALSE(finished->reply.ok);
  EXPECT_EQ(finished->reply.message, "Cannot resolve requested Commit IDs");
  EXPECT_FALSE(finished->compare);
}

TEST_F(CompareLoaderTest, AnUntakenResultIsDroppedByTheNextStartOrACancel) {
  AsyncCompareLoader loader(services());
  loader.start(root_, compareOf("free.dxf"), {}, 800, 600);
  ASSERT_TRUE(loader.waitForWorkerEnd(kWorkerWait));
  EXPECT_EQ(snapshotFolders(), 2);
  // The worker has already ended here, so the cancel acts on the stored result, whose two folders
  // go with it.
  loader.cancel();
  EXPECT_EQ(snapshotFolders(), 0);
  EXPECT_FALSE(loader.takeResult());
}

TEST_F(CompareLoaderTest, ALoaderDestroyedWhileItsWorkerRunsLeavesTheWorkerSafe) {
  {
    AsyncCompareLoader loader(services());
    loader.start(root_, compareOf("blocked.dxf"), {}, 800, 600);
    // Makes sure the worker is inside an import when the scope ends and the loader is destroyed.
    gate_.waitForArrival();
  }
  // The worker still holds the shared state; once released it drops the stale outcome.
  gate_.release();
  AsyncCompareLoader next(services());
  next.start(root_, compareOf("free.dxf"), {}, 800, 600);
  ASSERT_TRUE(next.waitForWorkerEnd(kWorkerWait));
  EXPECT_TRUE(next.takeResult());
}

// With no thread to be had the start finishes at once with the system's text; once threads can
// be had again the same loader compares.
TEST_F(CompareLoaderTest, AWorkerThatCannotStartFinishesWithTheSystemsText) {
  CompareServices refusing = services();
  bool threadsAvailable = false;
  // The flag is captured by reference, so changing it later also affects the copy of the services
  // held by the loader.
  refusing.startWorker = [&threadsAvailable](std::function<void()> body) {
    if (!threadsAvailable)
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    // The thread is detached and cannot be joined, so the test relies on waitForWorkerEnd to learn
    // that it is done.
    std::thread(std::move(body)).detach();
  };
  AsyncCompareLoader loader(refusing);
  loader.start(root_, compareOf("free.dxf"), {}, 800, 600);
  // The exception is turned into a finished reply within start itself, so there is no worker to
  // wait for.
  EXPECT_FALSE(loader.isBusy());
  std::optional<AsyncCompareLoader::Finished> finished = loader.takeResult();
  ASSERT_TRUE(finished);
  EXPECT_FALSE(finished->reply.ok);
  EXPECT_EQ(finished->reply.message,
            "MVIEW worker error: " +
                std::make_error_code(std::errc::resource_unavailable_try_again).message());
  EXPECT_FALSE(finished->compare);
  EXPECT_EQ(snapshotFolders(), 0);

  threadsAvailable = true;
  loader.start(root_, compareOf("free.dxf"), {}, 800, 600);
  ASSERT_TRUE(loader.waitForWorkerEnd(kWorkerWait));
  finished = loader.takeResult();
  ASSERT_TRUE(finished);
  EXPECT_TRUE(finished->reply.ok) << finished->reply.message;
}

}  // namespace
}  // namespace kv::kalvgit
