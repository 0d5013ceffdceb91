// The finished CAD import's card: its open button hands the desktop the validation report this
// import wrote, by file address, and nothing put in its place; its close button dismisses it.
// Also the memory lines of an import with memory profiling on.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/shell/file_location.h"
#include "tests/app/cad_import_window.h"
#include "tests/support/fresh_process.h"
#include "tests/support/recording_uri_launcher.h"

namespace kv::ui {
namespace {

namespace msg = platform::ui;

// The buttons of the card at 1500 x 920, from the canvas's bottom-right corner.
constexpr msg::PixelPoint kOpenReport{950, 770};
// Like the position above, this is a fixed pixel, so a change to the card's layout or the window's
// size moves the button away from it.
constexpr msg::PixelPoint kDismiss{1100, 770};

// Runs a whole import before the test body starts, so each test begins with the finished card on
// show. The recording launcher stands in for the desktop and keeps the addresses it is given.
struct FinishedImport : CadImportWindow {
  FinishedImport() {
    auto recording = std::make_unique<test::RecordingUriLauncher>();
    // The raw pointer is taken before ownership moves to the window. It can be used as long as the
    // window keeps this launcher.
    launcher = recording.get();
    window.uriLauncher = std::move(recording);
    window.importCadFile(writeRectangleDxf("d.dxf"));
    complete();
  }
  // The button needs the press and the release at the same place, so both are sent.
  void click(msg::PixelPoint at) {
    host.mouse(msg::kWmLButtonDown, at.x, at.y);
    host.mouse(msg::kWmLButtonUp, at.x, at.y);
  }
  std::filesystem::path report() const { return dir / "d.dxf.kalvenor.validation.json"; }

  test::RecordingUriLauncher* launcher = nullptr;
};

TEST(ImportReportBanner, OpensTheWrittenReportByItsFileAddress) {
  FinishedImport w;
  ASSERT_TRUE(w.window.cadImport.cadImportProgress.snapshot().finished);
  w.click(kOpenReport);
  ASSERT_EQ(w.launcher->opened.size(), 1u);
  EXPECT_EQ(w.launcher->opened[0], platform::fileUriOf(w.report()));
  // The comparison above relies on the same helper that may build the address; these two checks
  // look at its start and end independently.
  EXPECT_TRUE(w.launcher->opened[0].starts_with("file:///"));
  EXPECT_TRUE(w.launcher->opened[0].ends_with("/d.dxf.kalvenor.validation.json"));
}

TEST(ImportReportBanner, DismissingHidesTheCardAndItsButtons) {
  FinishedImport w;
  w.click(kDismiss);
  EXPECT_FALSE(w.window.cadImport.cadImportProgress.snapshot().finished);
  // Clicks where the open button was, which must do nothing once the card is gone.
  w.click(kOpenReport);
  EXPECT_TRUE(w.launcher->opened.empty());
}

// Each case changes what stands at the report's path after the import. The third puts a regular
// file there under the same name, so checking the name and the file type is not enough to refuse
// it.
TEST(ImportReportBanner, AReportReplacedSinceTheImportIsNotOpened) {
  const struct {
    const char* name;
    void (*replace)(const std::filesystem::path& report, const std::filesystem::path& dir);
  } cases[] = {
      {"link",
       [](const std::filesystem::path& report, const std::filesystem::path& dir) {
         std::ofstream(dir / "other.sh") << "echo";
         std::filesystem::remove(report);
         std::filesystem::create_symlink(dir / "other.sh", report);
       }},
      {"folder",
       [](const std::filesystem::path& report, const std::filesystem::path&) {
         std::filesystem::remove(report);
         std::filesystem::create_directory(report);
       }},
      {"another file",
       [](const std::filesystem::path& report, const std::filesystem::path& dir) {
         std::ofstream(dir / "other.json") << "{}";
         std::filesystem::rename(dir / "other.json", report);
       }},
      {"nothing", [](const std::filesystem::path& report,
                     const std::filesystem::path&) { std::filesystem::remove(report); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case needs an import of its own, because the replacement destroys the report.
    FinishedImport w;
    c.replace(w.report(), w.dir.path());
    w.click(kOpenReport);
    EXPECT_TRUE(w.launcher->opened.empty());
    EXPECT_EQ(w.window.statusText,
              "Validation report is not available: d.dxf.kalvenor.validation.json");
  }
}

TEST(CadImportMemoryInChild, ProfilingLogsTheImportsPhases) {
  KV_ONLY_IN_FRESH_PROCESS();
  ::setenv("KALVENOR_PROFILE_MEMORY", "1", 1);
  CadImportWindow w;
  // The capture has to begin before the import, whose first phase is logged at its start.
  testing::internal::CaptureStderr();
  w.window.importCadFile(w.writeRectangleDxf("d.dxf"));
  w.complete();
  ASSERT_EQ(w.host.timers.count(kTimerImportIdleMemory), 1u);
  EXPECT_EQ(w.host.timers[kTimerImportIdleMemory], 2000u);
  // The timer is fired by hand, so the test does not wait out the two seconds.
  w.send(msg::kWmTimer, kTimerImportIdleMemory);
  const std::string log = testing::internal::GetCapturedStderr();
  const std::size_t begin = log.find("[Kalvenor MemoryPerf] phase=import_begin ");
  const std::size_t committed = log.find("[Kalvenor MemoryPerf] phase=import_committed ");
  const std::size_t idle = log.find("[Kalvenor MemoryPerf] phase=native_idle ");
  // Presence is asserted before order, because npos is larger than any position and could satisfy
  // a less-than check.
  ASSERT_NE(begin, std::string::npos) << log;
  ASSERT_NE(committed, std::string::npos) << log;
  ASSERT_NE(idle, std::string::npos) << log;
  EXPECT_LT(begin, committed);
  EXPECT_LT(committed, idle);
}

// Runs the test above in a process of its own, so the variable it sets does not reach the other
// tests here.
TEST(CadImportMemory, ProfilingLogsTheImportsPhases) {
  EXPECT_PASSES_IN_FRESH_PROCESS("CadImportMemoryInChild.*");
}

TEST(CadImportMemory, WithoutProfilingNoIdleTimerStarts) {
  if (std::getenv("KALVENOR_PROFILE_MEMORY")) GTEST_SKIP() << "profiling is on for this run";
  CadImportWindow w;
  w.window.importCadFile(w.writeRectangleDxf("d.dxf"));
  w.complete();
  EXPECT_EQ(w.host.timers.count(kTimerImportIdleMemory), 0u);
}

}  // namespace
}  // namespace kv::ui
