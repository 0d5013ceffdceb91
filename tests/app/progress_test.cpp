// The progress display of a long operation on the window's thread: every step repaints before
// it returns, and the end shows 100 % once before the bar goes.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "tests/app/created_window.h"

namespace kv::ui {
namespace {

// What the window showed in each immediate repaint.
struct ProgressFrames : CreatedWindow {
  struct Frame {
    bool active;
    float fraction;
    std::string text;
    std::string status;
    bool invalidated;  // the repaint had something to paint
  };
  ProgressFrames() {
    host.onRepaintNow = [this] {
      frames.push_back({window.progress.active, window.progress.fraction, window.progress.text,
                        window.statusText, host.invalidations > invalidationsSeen});
      invalidationsSeen = host.invalidations;
    };
  }
  std::vector<Frame> frames;
  int invalidationsSeen = 0;
};

TEST(Progress, BeginShowsTheClampedFractionAndRepaintsAtOnce) {
  const struct {
    float given, shown;
  } cases[] = {
      {1.7f, 1.0f}, {-0.5f, 0.0f}, {0.25f, 0.25f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    ProgressFrames w;
    w.window.beginProgress("Importing", c.given);
    ASSERT_EQ(w.frames.size(), 1u);
    EXPECT_TRUE(w.frames[0].active);
    EXPECT_EQ(w.frames[0].fraction, c.shown);
    EXPECT_EQ(w.frames[0].text, "Importing");
    EXPECT_EQ(w.frames[0].status, "Importing");
    EXPECT_TRUE(w.frames[0].invalidated);
  }
}

TEST(Progress, UpdateChangesOnlyAShownProgress) {
  ProgressFrames w;
  const std::string status = w.window.statusText;
  w.window.updateProgress("Reading", 0.5f);
  EXPECT_TRUE(w.frames.empty());
  EXPECT_FALSE(w.window.progress.active);
  EXPECT_EQ(w.window.progress.text, "Ready");
  EXPECT_EQ(w.window.progress.fraction, 0.0f);
  EXPECT_EQ(w.window.statusText, status);

  w.window.beginProgress("Preparing", 0.08f);
  w.window.updateProgress("Reading", 0.35f);
  ASSERT_EQ(w.frames.size(), 2u);
  EXPECT_TRUE(w.frames[1].active);
  EXPECT_EQ(w.frames[1].fraction, 0.35f);
  EXPECT_EQ(w.frames[1].status, "Reading");
}

TEST(Progress, EndShowsOneFrameAtFullThenReadyKeepingTheStatus) {
  ProgressFrames w;
  w.window.beginProgress("Importing", 0.3f);
  w.frames.clear();
  w.window.endProgress();
  ASSERT_EQ(w.frames.size(), 1u);
  EXPECT_TRUE(w.frames[0].active);
  EXPECT_EQ(w.frames[0].fraction, 1.0f);
  EXPECT_FALSE(w.window.progress.active);
  EXPECT_EQ(w.window.progress.text, "Ready");
  EXPECT_EQ(w.window.progress.fraction, 0.0f);
  EXPECT_EQ(w.window.statusText, "Importing");
  // The bar goes with the next ordinary paint.
  EXPECT_GT(w.host.invalidations, w.invalidationsSeen);
}

}  // namespace
}  // namespace kv::ui
