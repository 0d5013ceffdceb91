// A save killed at any moment leaves the target holding the old or the new drawing whole: a
// child (this test program run again) saves a large drawing over an older one and is killed
// with SIGKILL while its temporary file grows and after it has been promoted.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "document/document.h"
#include "document_io/kvbin/kvbin_document.h"
#include "document_io/native/native_file.h"
#include "platform/process/child_process.h"
#include "tests/document_io/kvbin_fixture.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace kv::test {
namespace {

constexpr char kTargetVariable[] = "KV_TEST_CRASH_SAVE_TARGET";
constexpr int kNewEntities = 100000;

Document newDrawing() {
  Document document;
  for (int i = 0; i < kNewEntities; ++i) {
    Vec2 a{i * 0.5, 0.0};
    Vec2 b{i * 0.5, 1.0 + i % 7};
    document.store.addLine(a, b, EntityStyle{});
  }
  return document;
}

Document oldDrawing() {
  Document document;
  Vec2 p{3, 4};
  document.store.addPoint(p, EntityStyle{});
  document.ltScale = 2.0;
  return document;
}

std::string savedImageOf(const Document& document) {
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  writeKvbin(document, out);
  return out.str();
}

// Run as the child of the test below: saves the new drawing over the target it is given.
TEST(NativeFileCrashChild, SavesTheNewDrawing) {
  const char* target = std::getenv(kTargetVariable);
  if (!target) GTEST_SKIP() << "run by the crash test";
  std::string error;
  ASSERT_TRUE(newDrawing().saveKvbinFile(target, &error)) << error;
}

std::int64_t sizeOf(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_size) : -1;
}

// Waits until the condition holds or the child ends; true when it held.
template <typename Condition>
bool waitFor(platform::ChildProcess& child, Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    if (!child.running()) return condition();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

TEST(NativeFileCrash, KilledSavesLeaveTheOldOrTheNewDrawing) {
  TempDir dir;
  const auto target = dir / "plan.kvbin";
  auto temporary = target;
  temporary += ".tmp";
  const Document before = oldDrawing();
  const std::string oldImage = savedImageOf(before);
  const Document after = newDrawing();
  const std::string newImage = savedImageOf(after);
  const auto newSize = static_cast<std::int64_t>(newImage.size());
  std::string error;
  ASSERT_TRUE(before.saveKvbinFile(target, &error)) << error;

  struct KillPoint {
    const char* name;
    std::filesystem::path watched;
    std::int64_t size;
  };
  const KillPoint points[] = {
      {"temporary file created", temporary, 0},
      {"a third written", temporary, newSize / 3},
      {"two thirds written", temporary, 2 * newSize / 3},
      {"all written", temporary, newSize},
      {"promoted", target, newSize},
  };
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  for (const KillPoint& point : points) {
    SCOPED_TRACE(point.name);
    platform::ChildProcess child;
    {
      ScopedVariable variable(kTargetVariable, target.c_str());
      ASSERT_TRUE(child.start({program, "--gtest_filter=NativeFileCrashChild.*"}));
    }
    waitFor(child, [&] { return sizeOf(point.watched) >= point.size; });
    ::kill(child.pid(), SIGKILL);
    child.stop(std::chrono::milliseconds(0));

    Document opened;
    ASSERT_TRUE(openKvbinFile(opened, target, &error)) << error;
    const std::string reopened = savedImageOf(opened);
    EXPECT_TRUE(reopened == oldImage || reopened == newImage);
    if (point.watched == target) {
      EXPECT_EQ(reopened, newImage);
    }
    KvbinParts expected;
    const Document& same = reopened == oldImage ? before : after;
    expected.store = same.store;
    expected.layers = same.layers;
    expected.linetypeScale = same.ltScale;
    KvbinContent content = contentOf(opened);
    expectSameContent(expected, content);

    ASSERT_TRUE(before.saveKvbinFile(target, &error)) << error;
    EXPECT_FALSE(std::filesystem::exists(temporary));
  }
}

}  // namespace
}  // namespace kv::test
