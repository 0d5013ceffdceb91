// The coordinate context record and the conversions between frames and the world.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>

#include "core/codec/little_endian.h"
#include "lisp/lisp_context.h"
#include "tests/support/math_constants.h"

namespace kv {
namespace {

using kv::test::kInf;

// Checks the coordinate context first as a byte record and then as arithmetic. The record is
// encoded in little-endian form and decoded again, and its offsets are pinned by reading the bytes
// directly. Points are then converted from a frame to the world, back, or between two frames. A
// conversion that cannot give a finite, defined result returns an empty optional.
TEST(LispContext, DefaultsAndLayout) {
  LispWorkerContext context;
  // Both fields are changed first, so the checks show that initLispFrames really resets the id to
  // 1 and the frames to their defaults.
  context.contextId = 77;
  context.frames[3].zOffset = 5.0;
  initLispFrames(context);
  EXPECT_EQ(context.contextId, 1u);
  EXPECT_EQ(context.frames[3].zOffset, 0.0);

  context.contextId = 0x0102030405060708ull;
  context.cellSeed = 9;
  context.cellTag = 0xAABBCCDD;
  context.cellSize = 2.5;
  context.frames[5].zOffset = -4.0;
  context.frames[1].tx = 3.0;
  std::byte bytes[kLispWorkerContextSize];
  encodeLispWorkerContext(context, bytes);
  EXPECT_EQ(loadU64Le(bytes), 0x0102030405060708ull);
  EXPECT_EQ(loadU64Le(bytes + 8), 9u);
  EXPECT_EQ(loadU32Le(bytes + 16), 0xAABBCCDDu);
  // These four bytes are zero filler that puts the double after them at offset 24, a multiple of
  // eight.
  EXPECT_EQ(loadU32Le(bytes + 20), 0u);
  EXPECT_EQ(loadF64Le(bytes + 24), 2.5);
  // Frames start at byte 32 and take eight doubles, 64 bytes, each. The zOffset of frame 5 is
  // therefore at 32 + 320 + 56 = 408.
  EXPECT_EQ(loadF64Le(bytes + 32 + 64), 3.0);            // frame 1 tx
  EXPECT_EQ(loadF64Le(bytes + 32 + 64 + 16), 1.0);       // frame 1 a
  EXPECT_EQ(loadF64Le(bytes + 32 + 5 * 64 + 56), -4.0);  // frame 5 zOffset
  const LispWorkerContext back = decodeLispWorkerContext(bytes);
  EXPECT_EQ(back.cellTag, context.cellTag);
  EXPECT_EQ(back.frames[5].zOffset, -4.0);
  EXPECT_EQ(back.frames[1].affine(), context.frames[1].affine());
}

TEST(LispContext, DefaultFramesLeavePointsUnchanged) {
  LispWorkerContext context;
  for (std::uint8_t from = 0; from < 5; ++from) {
    for (std::uint8_t to = 0; to < 5; ++to) {
      // The trace number shows the pair, so 34 means from frame 3 to frame 4. Default frames
      // change nothing, which is why the results can be compared exactly.
      SCOPED_TRACE(from * 10 + to);
      const std::optional<LispFramedPoint> moved =
          lispTransformPoint({1.5, -2.0, 3.0, from}, to, context);
      ASSERT_TRUE(moved);
      EXPECT_EQ(moved->x, 1.5);
      EXPECT_EQ(moved->y, -2.0);
      EXPECT_EQ(moved->z, 3.0);
      EXPECT_EQ(moved->frameCode, to);
    }
  }
}

TEST(LispContext, RotatedGridFrame) {
  LispWorkerContext context;
  const double theta = M_PI / 2;
  // A quarter turn takes (1, 0) to (0, 1), and the shift of 10 then gives (10, 1). The tolerance
  // is needed because the cosine of this angle is not exactly zero in doubles.
  context.frames[1] = {
      10.0, 0.0, std::cos(theta), std::sin(theta), -std::sin(theta), std::cos(theta), 1.0, 0.0};
  const std::optional<LispPoint> world = lispFrameToWorld({1, 0, 0}, 1, context);
  ASSERT_TRUE(world);
  EXPECT_NEAR(world->x, 10.0, 1e-12);
  EXPECT_NEAR(world->y, 1.0, 1e-12);
  const std::optional<LispPoint> back = lispWorldToFrame({10, 1, 0}, 1, context);
  ASSERT_TRUE(back);
  EXPECT_NEAR(back->x, 1.0, 1e-12);
  EXPECT_NEAR(back->y, 0.0, 1e-12);
  EXPECT_NEAR(back->z, 0.0, 1e-12);
}

TEST(LispContext, RefusedConversions) {
  LispWorkerContext context;
  context.frames[2].zScale = 0.0;
  context.frames[3].a = 0.0;
  // With a and c at zero the frame squashes the plane onto a line. Going to the world still works,
  // but there is no way back, so only the reverse conversion fails.
  context.frames[3].c = 0.0;  // singular 2x2 part
  context.frames[4].zOffset = kInf;
  EXPECT_FALSE(lispFrameToWorld({1, 2, 3}, 2, context));
  EXPECT_FALSE(lispWorldToFrame({1, 2, 3}, 2, context));
  EXPECT_TRUE(lispFrameToWorld({1, 2, 3}, 3, context));
  EXPECT_FALSE(lispWorldToFrame({1, 2, 3}, 3, context));
  EXPECT_FALSE(lispFrameToWorld({1, 2, 3}, 4, context));
  // The record has a frame 5, yet the conversions accept only codes 0 to 4.
  EXPECT_FALSE(lispFrameToWorld({1, 2, 3}, 5, context));
  EXPECT_FALSE(lispWorldToFrame({1, 2, 3}, 5, context));
  EXPECT_FALSE(lispFrameToWorld({kInf, 0, 0}, 0, context));
  EXPECT_FALSE(lispWorldToFrame({0, NAN, 0}, 0, context));
  // The input is finite, but 1e308 times 10 exceeds the largest double, so the result is tested as
  // well as the input.
  EXPECT_FALSE(lispFrameToWorld({1e308, 0, 0}, 1, [] {
    LispWorkerContext big;
    big.frames[1].a = 10.0;
    return big;
  }()));
  // The source frame is fine; the conversion fails in its second half, from the world into frame 2
  // with its zero z scale.
  EXPECT_FALSE(lispTransformPoint({0, 0, 0, 0}, 2, context));
}

}  // namespace
}  // namespace kv
