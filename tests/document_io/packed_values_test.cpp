// The value forms of the packed entity records: reals keep their bits in every form, round and
// nearby values take few bytes, counts come in seven-bit groups, and reads stop at the record's
// end with the reason.
#include "document_io/kvbin/packed_values.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/geometry/quantize.h"

namespace kv::test {
namespace {

using Limits = std::numeric_limits<double>;

// Takes a copy, so the bytes do not depend on the writer staying alive or unchanged.
std::vector<std::byte> writtenBytes(const PackedWriter& out) {
  return {out.body().begin(), out.body().end()};
}

std::uint64_t bitsOf(double value) {
  return std::bit_cast<std::uint64_t>(value);
}

// Runs one read over the bytes and returns the message of what it throws, or an empty string if it
// returns normally. That lets good and bad input be checked with the same comparison.
std::string packedReadError(const std::vector<std::byte>& bytes,
                            const std::function<void(PackedReader&)>& read) {
  PackedReader in(bytes);
  try {
    read(in);
  } catch (const std::exception& error) {
    return error.what();
  }
  return {};
}

// Both zeros, subnormals, the extremes, infinities and NaNs. They are paired with each other
// below, so each value also serves as a reference, which is where a difference of values would
// overflow or turn into NaN.
const double kAwkwardReals[] = {0.0,
                                -0.0,
                                1.0,
                                -1.5,
                                0.1,
                                5000.123456,
                                -2.5e-300,
                                Limits::denorm_min(),
                                -Limits::denorm_min(),
                                Limits::min(),
                                Limits::max(),
                                -Limits::max(),
                                Limits::infinity(),
                                -Limits::infinity(),
                                Limits::quiet_NaN(),
                                std::bit_cast<double>(0xFFF4000000000001ull),  // a signalling NaN
                                std::nextafter(1.0, 2.0),
                                std::nextafter(-0.0, -1.0)};

// Every pair of values, each against every reference, in each form: the bits come back.
TEST(PackedValues, RealsKeepTheirBitsInEveryForm) {
  PackedWriter out;
  for (double value : kAwkwardReals) {
    for (double reference : kAwkwardReals) {
      out.real(value, reference);
      // Alternating with real puts the two forms into the two halves of one control byte, so they
      // must share it without disturbing each other.
      out.predicted(value, reference);
    }
  }
  // With both ends of the range among the values, some differences do not fit in 64 signed bits,
  // and the value must come back all the same.
  const std::int64_t whole[] = {0,
                                1,
                                -1,
                                1000000,
                                std::numeric_limits<std::int64_t>::min(),
                                std::numeric_limits<std::int64_t>::max()};
  for (std::int64_t value : whole) {
    for (std::int64_t reference : whole)
      out.steps(value, reference);
  }
  out.endReals();
  const std::vector<std::byte> bytes = writtenBytes(out);
  PackedReader in(bytes);
  // The reads repeat the writes in the same order, with the same form and the same reference each
  // time. The bytes do not say which form or reference was used, so a mismatch would give wrong
  // values.
  for (double value : kAwkwardReals) {
    for (double reference : kAwkwardReals) {
      SCOPED_TRACE(std::to_string(value) + " against " + std::to_string(reference));
      EXPECT_EQ(bitsOf(in.real(reference)), bitsOf(value));
      EXPECT_EQ(bitsOf(in.predicted(reference)), bitsOf(value));
    }
  }
  for (std::int64_t value : whole) {
    for (std::int64_t reference : whole)
      EXPECT_EQ(in.steps(reference), value);
  }
  // Stands where the writer called endReals, and throws if the unused half of a control byte is
  // not zero.
  EXPECT_NO_THROW(in.endReals());
  EXPECT_EQ(in.left(), 0u);
}

TEST(PackedValues, RoundAndNearbyValuesTakeFewBytes) {
  // The sizes follow from the bit patterns. 1.0 is 3F F0 and then zeros, so two bytes are enough;
  // 5005.0 is 40 B3 8D and then zeros, so three; 0.1 fills all eight.
  const struct {
    const char* name;
    double value;
    double reference;
    std::size_t bytes;
  } reals[] = {
      {"equal to the reference", 5000.123456, 5000.123456, 0},
      {"zero against zero", 0.0, 0.0, 0},
      {"one: its two high bytes", 1.0, 0.0, 2},
      {"a whole number", 5005.0, 0.0, 3},
      {"a whole step from a whole number", 5005.0, 5000.0, 3},
      {"the next double", std::nextafter(1.0, 2.0), 1.0, 1},
      {"a value with every bit used", 0.1, 0.0, 8},
  };
  for (const auto& c : reals) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(packedRealBytes(c.value, c.reference), c.bytes);
    PackedWriter out;
    out.real(c.value, c.reference);
    EXPECT_EQ(out.bodySize(), 1 + c.bytes);  // with its control byte
  }
  // Neighbours in value are neighbours in the predicted form across signs and binades.
  EXPECT_EQ(packedPredictedBytes(std::nextafter(2.0, 1.0), 2.0), 1u);
  // The two zeros compare equal, but their bits differ, so the cost is one byte and not none.
  // Writing nothing would bring back the wrong sign.
  EXPECT_EQ(packedPredictedBytes(-0.0, 0.0), 1u);
  EXPECT_EQ(packedPredictedBytes(Limits::denorm_min(), -Limits::denorm_min()), 1u);
  // The difference, -7, fits in one byte. The case below differs by -2^63 and needs all eight.
  EXPECT_EQ(packedStepsBytes(-3, 4), 1u);
  EXPECT_EQ(packedStepsBytes(std::numeric_limits<std::int64_t>::min(), 0), 8u);

  // Two reals share a control byte; a lone one leaves the other half empty.
  PackedWriter out;
  out.real(1.0);
  out.real(0.0);
  out.real(1.0);
  // Closes the control byte that the third real has only half filled. Without this call the fourth
  // real would use the other half, and the total would be 8 bytes, not 9.
  out.endReals();
  out.real(1.0);
  EXPECT_EQ(out.bodySize(), 1u + 2 + 1 + 2 + 1 + 2);
}

TEST(PackedValues, CountsComeInSevenBitGroups) {
  // The sizes change where seven more bits are needed: 127 fits in one group and 128 takes two.
  // Nine groups hold 63 bits, so 2^63 is a value that needs the tenth.
  const struct {
    std::uint64_t value;
    std::size_t bytes;
  } counts[] = {{0, 1},           {127, 1},
                {128, 2},         {16383, 2},
                {16384, 3},       {0xFFFFFFFFull, 5},
                {1ull << 63, 10}, {std::numeric_limits<std::uint64_t>::max(), 10}};
  for (const auto& c : counts) {
    SCOPED_TRACE(c.value);
    PackedWriter out;
    out.count(c.value);
    ASSERT_EQ(out.bodySize(), c.bytes);
    PackedReader in(out.body());
    EXPECT_EQ(in.count(), c.value);
  }
  for (std::int32_t value : {0, -1, 1, std::numeric_limits<std::int32_t>::min(),
                             std::numeric_limits<std::int32_t>::max()}) {
    SCOPED_TRACE(value);
    PackedWriter out;
    out.integer(value);
    // Small negative values must be short as well, so -1 takes one byte like 0. Five groups hold
    // 35 bits, enough for any 32-bit value.
    EXPECT_LE(out.bodySize(), value == 0 || value == -1 ? 1u : 5u);
    PackedReader in(out.body());
    EXPECT_EQ(in.integer(), value);
  }
}

TEST(PackedValues, ReadsStopAtTheRecordEndWithTheReason) {
  const auto bytes = [](std::initializer_list<int> values) {
    std::vector<std::byte> out;
    for (int value : values)
      out.push_back(static_cast<std::byte>(value));
    return out;
  };
  const std::vector<std::byte> elevenGroups(11, std::byte{0x80});
  // The text has no bytes at all after its length, yet the expected reason is the string limit, so
  // the limit must be checked before the bytes that are left.
  const std::vector<std::byte> longText = bytes({0x81, 0x80, 0x80, 0x08});  // 16 MiB + 1
  // Some cases sit just past a limit. Nine groups fill 63 bits, so only the lowest bit of a tenth
  // fits and 0x02 is too much. In the signed case the fifth group adds 0x10 << 28, which is 2^32.
  // In the case of 0x08, the low half of the control byte asks for eight bytes and three follow.
  const struct {
    const char* name;
    std::vector<std::byte> bytes;
    std::function<void(PackedReader&)> read;
    const char* message;
  } cases[] = {
      {"a count cut short", bytes({0x80}), [](PackedReader& in) { in.count(); },
       "KVBIN06 packed record overrun"},
      {"a count of eleven groups", elevenGroups, [](PackedReader& in) { in.count(); },
       "invalid KVBIN06 packed count"},
      {"a tenth group beyond 64 bits",
       bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}),
       [](PackedReader& in) { in.count(); }, "invalid KVBIN06 packed count"},
      {"a signed value beyond 32 bits", bytes({0x80, 0x80, 0x80, 0x80, 0x10}),
       [](PackedReader& in) { in.integer(); }, "invalid KVBIN06 packed count"},
      {"a count above its limit", bytes({0x05}),
       [](PackedReader& in) { in.count32(4, "too many"); }, "too many"},
      {"a text past the record", bytes({0x03, 'a', 'b'}), [](PackedReader& in) { in.text(); },
       "KVBIN06 packed record overrun"},
      {"a text above the string limit", longText, [](PackedReader& in) { in.text(); },
       "invalid KVBIN06 string length"},
      {"a real's bytes past the record", bytes({0x08, 1, 2, 3}),
       [](PackedReader& in) { in.real(); }, "KVBIN06 packed record overrun"},
      {"a real without its control byte", bytes({}), [](PackedReader& in) { in.real(); },
       "KVBIN06 packed record overrun"},
      {"the unused half of a control byte set", bytes({0x10, 0x00}),
       [](PackedReader& in) {
         // The low half of 0x10 describes a real without bytes, so this read succeeds. The high
         // half is 1 though no second real is read, and endReals refuses it.
         in.real();
         in.endReals();
       },
       "invalid KVBIN06 packed real"},
      {"a fixed word past the record", bytes({1, 2, 3}), [](PackedReader& in) { in.u32(); },
       "KVBIN06 packed record overrun"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(packedReadError(c.bytes, c.read), c.message);
  }
  // What the record holds reads up to its last byte.
  EXPECT_EQ(packedReadError(bytes({0x02, 'a', 'b'}), [](PackedReader& in) { in.text(); }), "");
  // Each zero byte is a control byte. The first real uses half of the first, endReals gives up the
  // other half, and the last real takes the second byte.
  EXPECT_EQ(packedReadError(bytes({0x00, 0x00}),
                            [](PackedReader& in) {
                              in.real();
                              in.endReals();
                              in.real();
                            }),
            "");
}

// Every coordinate the store keeps lies on the file's grid and comes back from its steps bit
// for bit; values off the grid have no steps.
TEST(PackedValues, StoredCoordinatesLieOnTheGrid) {
  std::mt19937_64 random(20261229);
  std::uniform_real_distribution<double> near(-10.0, 10.0);
  std::uniform_real_distribution<double> far(-1e9, 1e9);
  for (int i = 0; i < 20000; ++i) {
    // Three sizes of value: around 10, up to 1e9, and below 0.00001, which is at most ten grid
    // steps. Small negative values round to zero there, and since -0.0 has no steps,
    // quantizeCoordinate has to return 0.0 for them.
    for (double raw : {near(random), far(random), std::ldexp(near(random), -20)}) {
      const double stored = quantizeCoordinate(raw);
      const std::optional<std::int64_t> steps = kvbinGridSteps(stored);
      // Has to stop the test on failure, because the next line dereferences the optional.
      ASSERT_TRUE(steps.has_value()) << stored;
      ASSERT_EQ(bitsOf(kvbinGridValue(*steps)), bitsOf(stored));
    }
  }
  // These fail for different reasons: the sign of zero, parts smaller than a step, values that are
  // not finite, and 3e9, which is beyond the range the steps cover.
  for (double off : {-0.0, 0.1 + 1e-12, 1e-7, Limits::quiet_NaN(), Limits::infinity(), 3e9})
    EXPECT_FALSE(kvbinGridSteps(off).has_value()) << off;
  // An empty optional does not equal 0, so this also shows that 0.0 has steps, unlike -0.0 above.
  EXPECT_EQ(kvbinGridSteps(0.0), 0);
  // Fixes the size of a step: -2.5 becomes -2,500,000, so one step is a millionth.
  EXPECT_EQ(kvbinGridSteps(quantizeCoordinate(-2.5)), -2500000);
}

}  // namespace
}  // namespace kv::test
