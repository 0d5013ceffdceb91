// The CAD import's progress record: what each step leaves in it, and a worker relaying many
// events while the window's thread reads and repaints, where every copy must show the fields of
// one event together.
#include "app/shell/cad_import_progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <string>
#include <thread>

#include "dwg/dwg_import_options.h"
#include "tests/support/recording_window_host.h"

namespace kv::ui {
namespace {

TEST(CadImportProgress, EachStepLeavesItsFields) {
  CadImportProgress record;
  record.finish(true, "/old.json");
  record.begin(kCadImportPreparing);
  CadImportProgressState s = record.snapshot();
  EXPECT_TRUE(s.running);
  EXPECT_FALSE(s.finished);
  EXPECT_EQ(s.fraction, 0.0);
  EXPECT_EQ(s.step, 0u);
  EXPECT_EQ(s.total, 0u);
  EXPECT_EQ(s.workers, 1u);
  EXPECT_EQ(s.text, "Preparing CAD import");

  record.relay(
      {.phase = 3, .step = 3, .total = 8, .fraction = 0.5, .workers = 4, .message = "Resolving"});
  s = record.snapshot();
  EXPECT_EQ(s.fraction, 0.5);
  EXPECT_EQ(s.step, 3u);
  EXPECT_EQ(s.total, 8u);
  EXPECT_EQ(s.workers, 4u);
  EXPECT_EQ(s.text, "Resolving");
  record.setText(kCadImportPreparingHistory);
  EXPECT_EQ(record.snapshot().text, "Preparing document history");
  EXPECT_EQ(record.snapshot().step, 3u);

  record.finish(false, "/r.json");
  s = record.snapshot();
  EXPECT_FALSE(s.running);
  EXPECT_TRUE(s.finished);
  EXPECT_EQ(s.fraction, 0.0);
  EXPECT_EQ(s.finishedCaption, kCadImportFailedCaption);
  EXPECT_EQ(s.reportPath, "/r.json");
  record.dismiss();
  EXPECT_FALSE(record.snapshot().finished);
  EXPECT_EQ(record.snapshot().reportPath, "/r.json");
}

TEST(CadImportProgress, AFractionOutsideTheBarIsBounded) {
  const struct {
    double given, kept;
  } cases[] = {{-0.5, 0.0},
               {1.5, 1.0},
               {std::numeric_limits<double>::quiet_NaN(), 0.0},
               {std::numeric_limits<double>::infinity(), 1.0},
               {0.25, 0.25}};
  for (const auto& c : cases) {
    CadImportProgress record;
    record.relay({.fraction = c.given, .message = {}});
    EXPECT_EQ(record.snapshot().fraction, c.kept) << c.given;
  }
}

// The worker relays and posts as the window's relay does; the reader takes copies and pumps
// the posted messages meanwhile. A copy with the counters of one event and the text of another
// fails, and ThreadSanitizer reports any field touched outside the lock.
TEST(CadImportProgress, ManyRelayedEventsAreReadWhole) {
  constexpr std::uint64_t kEvents = 20000;
  CadImportProgress record;
  test::RecordingWindowHost host;
  record.begin("start");
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (std::uint64_t i = 1; i <= kEvents; ++i) {
      record.relay({.phase = 3,
                    .step = i,
                    .total = 2 * i,
                    .fraction = static_cast<double>(i) / kEvents,
                    .workers = static_cast<std::uint32_t>(i % 64 + 1),
                    .message = std::to_string(i)});
      host.post(0x8521);
    }
    done = true;
  });
  std::size_t delivered = 0;
  std::uint64_t lastStep = 0;
  bool finished = false;
  while (!finished) {
    finished = done;
    delivered += host.takePosted().size();
    const CadImportProgressState s = record.snapshot();
    if (s.step == 0) continue;
    ASSERT_EQ(s.text, std::to_string(s.step));
    ASSERT_EQ(s.total, 2 * s.step);
    ASSERT_EQ(s.workers, s.step % 64 + 1);
    ASSERT_EQ(s.fraction, static_cast<double>(s.step) / kEvents);
    ASSERT_GE(s.step, lastStep);
    lastStep = s.step;
  }
  worker.join();
  delivered += host.takePosted().size();
  EXPECT_EQ(delivered, kEvents);
  EXPECT_EQ(record.snapshot().step, kEvents);
}

}  // namespace
}  // namespace kv::ui
