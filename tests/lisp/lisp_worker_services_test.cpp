// The worker's dispatch, context table and coordinate services, served in process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/codec/little_endian.h"
#include "lisp/worker/coordinate_services.h"
#include "lisp/worker/lisp_worker.h"
#include "tests/lisp/lisp_worker_test_support.h"

namespace kv {
namespace {

using test::contextBytes;
using test::framedPoint;
using test::requestHeader;

// Calls LispWorker::serve directly, without pipes or framing, and checks status codes and the
// exact bytes of reply records. Contexts live in the worker, so a test that converts points
// registers a context first and registers it again after changing its local copy. Point and
// coordinate replies are 64-byte records read at fixed offsets with the little-endian loaders.
// This wrapper lets a test leave out the reply when only the status matters, by handing the worker
// a scratch vector.
LispWorkerStatus serve(LispWorker& worker, const LispWorkerFrameHeader& header,
                       const std::vector<std::byte>& payload,
                       std::vector<std::byte>* reply = nullptr) {
  std::vector<std::byte> scratch;
  return worker.serve(header, payload, reply ? *reply : scratch);
}

TEST(LispWorkerServe, KindsWithoutContent) {
  LispWorker worker;
  // The reply starts with one byte in it, so finding it empty after the handshake shows that serve
  // clears old content.
  std::vector<std::byte> reply = {std::byte{1}};
  const std::vector<std::byte> ten(10);
  EXPECT_EQ(serve(worker, requestHeader(LispWorkerKind::Handshake), ten, &reply),
            LispWorkerStatus::Ok);
  EXPECT_TRUE(reply.empty());
  for (const std::uint16_t kind : {0, 10, 254, 256, 65535}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(serve(worker, requestHeader(kind), {}, &reply), LispWorkerStatus::UnknownKind);
    EXPECT_TRUE(reply.empty());
  }
  // Cancel reports Ok whether or not the session exists: neither session 0 nor 42 was ever opened
  // on this worker.
  EXPECT_EQ(serve(worker, requestHeader(LispWorkerKind::Cancel, 0, 0), {}), LispWorkerStatus::Ok);
  EXPECT_EQ(serve(worker, requestHeader(LispWorkerKind::Cancel, 0, 42), {}), LispWorkerStatus::Ok);
}

TEST(LispWorkerServe, ContextRegistration) {
  LispWorker worker;
  LispWorkerContext context;
  context.contextId = 2;
  // The context id is in both the header and the payload, and the two must agree; here the header
  // says 1 and the payload 2.
  EXPECT_EQ(serve(worker, requestHeader(LispWorkerKind::RegisterContext, 1), contextBytes(context)),
            LispWorkerStatus::BadPayload);
  std::vector<std::byte> shortPayload = contextBytes(context);
  shortPayload.pop_back();
  EXPECT_EQ(serve(worker, requestHeader(LispWorkerKind::RegisterContext, 2), shortPayload),
            LispWorkerStatus::BadPayload);

  // 32 ids fill the table; the 33rd is refused, and a known id is still replaced.
  for (std::uint64_t id = 1; id <= 32; ++id) {
    // The id is set in both places on each round, since a mismatch would be refused for a
    // different reason than a full table.
    context.contextId = id;
    ASSERT_EQ(
        serve(worker, requestHeader(LispWorkerKind::RegisterContext, id), contextBytes(context)),
        LispWorkerStatus::Ok);
  }
  context.contextId = 33;
  EXPECT_EQ(
      serve(worker, requestHeader(LispWorkerKind::RegisterContext, 33), contextBytes(context)),
      LispWorkerStatus::BadPayload);
  context.contextId = 7;
  // Replacing context 7 has to take effect, not just return Ok: the point (1, 2, 3) sent from
  // frame 0 to frame 1 must now come back with x = 1 + 100 = 101.
  context.frames[0].tx = 100.0;
  EXPECT_EQ(serve(worker, requestHeader(LispWorkerKind::RegisterContext, 7), contextBytes(context)),
            LispWorkerStatus::Ok);
  std::vector<std::byte> reply;
  EXPECT_EQ(serve(worker, requestHeader(LispWorkerKind::TransformPoint, 7),
                  framedPoint(1, 2, 3, 0, 1), &reply),
            LispWorkerStatus::Ok);
  ASSERT_EQ(reply.size(), 64u);
  EXPECT_EQ(loadF64Le(reply.data()), 101.0);
  // The refused id 33 must have left nothing behind, so using it is an unknown context.
  EXPECT_EQ(
      serve(worker, requestHeader(LispWorkerKind::TransformPoint, 33), framedPoint(1, 2, 3, 0, 1)),
      LispWorkerStatus::UnknownContext);
}

TEST(LispWorkerServe, PointServiceChecksInOrder) {
  LispWorker worker;
  LispWorkerContext context;
  ASSERT_EQ(serve(worker, requestHeader(LispWorkerKind::RegisterContext, 1), contextBytes(context)),
            LispWorkerStatus::Ok);
  // Each request below carries more than one fault where possible, so the status tells which check
  // runs first: payload size, then context lookup, then frame codes. A short payload for the
  // unknown context 9 gives BadPayload, while a full-sized one with bad codes gives
  // UnknownContext.
  const std::vector<std::byte> badCodes = framedPoint(0, 0, 0, 7, 9);
  const std::vector<std::byte> shortPoint(31);
  for (const LispWorkerKind kind :
       {LispWorkerKind::PointToCell, LispWorkerKind::CellToFrame, LispWorkerKind::TransformPoint}) {
    SCOPED_TRACE(static_cast<int>(kind));
    EXPECT_EQ(serve(worker, requestHeader(kind, 9), shortPoint), LispWorkerStatus::BadPayload);
    EXPECT_EQ(serve(worker, requestHeader(kind, 9), badCodes), LispWorkerStatus::UnknownContext);
    EXPECT_EQ(serve(worker, requestHeader(kind, 1), badCodes), LispWorkerStatus::BadPayload);
    EXPECT_EQ(serve(worker, requestHeader(kind, 1), framedPoint(0, 0, 0, 4, 7)),
              LispWorkerStatus::BadPayload);
    // An infinite coordinate is well formed as a payload, so it gets as far as the conversion and
    // fails there, not as BadPayload.
    EXPECT_EQ(serve(worker, requestHeader(kind, 1), framedPoint(INFINITY, 0, 0, 0, 0)),
              LispWorkerStatus::ConversionFailed);
  }
}

TEST(LispWorkerServe, PointToCellAndBack) {
  LispWorker worker;
  LispWorkerContext context;
  context.cellTag = 0x5A5A;
  ASSERT_EQ(serve(worker, requestHeader(LispWorkerKind::RegisterContext, 1), contextBytes(context)),
            LispWorkerStatus::Ok);
  std::vector<std::byte> reply;
  ASSERT_EQ(serve(worker, requestHeader(LispWorkerKind::PointToCell, 1),
                  framedPoint(2.5, -0.5, 7, 0, 0), &reply),
            LispWorkerStatus::Ok);
  ASSERT_EQ(reply.size(), 64u);
  EXPECT_EQ(loadF64Le(reply.data()), 2.5);
  EXPECT_EQ(loadF64Le(reply.data() + 8), -0.5);
  EXPECT_EQ(loadF64Le(reply.data() + 16), 7.0);
  // Cell indices round down, not toward zero: 2.5 falls in column 2, and -0.5 in row -1, where
  // truncation would give 0.
  EXPECT_EQ(static_cast<std::int64_t>(loadU64Le(reply.data() + 24)), 2);
  EXPECT_EQ(static_cast<std::int64_t>(loadU64Le(reply.data() + 32)), -1);
  // The key is recomputed from the expected indices with seed 1, which ties the reply to
  // lispCellKey without a literal value here.
  EXPECT_EQ(loadU64Le(reply.data() + 40), lispCellKey(2, -1, 1));
  EXPECT_EQ(loadU32Le(reply.data() + 48), 0x5A5Au);
  // The tag takes bytes 48 to 51; the rest of the record must be zero, so no leftover memory
  // reaches the client.
  for (std::size_t i = 52; i < 64; ++i)
    EXPECT_EQ(reply[i], std::byte{0});

  context.frames[5].tx = 1.0;  // cell frame shifted by one unit
  // The worker still holds the earlier context until this second registration. After it, x = 2
  // becomes 2 + 1 = 3, and y stays 3.
  ASSERT_EQ(serve(worker, requestHeader(LispWorkerKind::RegisterContext, 1), contextBytes(context)),
            LispWorkerStatus::Ok);
  ASSERT_EQ(serve(worker, requestHeader(LispWorkerKind::CellToFrame, 1), framedPoint(2, 3, 4, 0, 0),
                  &reply),
            LispWorkerStatus::Ok);
  EXPECT_EQ(loadF64Le(reply.data()), 3.0);
  EXPECT_EQ(loadF64Le(reply.data() + 8), 3.0);

  // Cell sizes that are not positive, and columns beyond 64 bits, are conversion failures.
  for (const double size : {0.0, -1.0, double(NAN)}) {
    context.cellSize = size;
    // Registration accepts an unusable cell size; it is only refused when a point is converted.
    ASSERT_EQ(
        serve(worker, requestHeader(LispWorkerKind::RegisterContext, 1), contextBytes(context)),
        LispWorkerStatus::Ok);
    EXPECT_EQ(serve(worker, requestHeader(LispWorkerKind::PointToCell, 1),
                    framedPoint(1, 1, 1, 0, 0), &reply),
              LispWorkerStatus::ConversionFailed);
    EXPECT_TRUE(reply.empty());
  }
  // Resets the NaN cell size and the shifted frame, so that the range checks below fail or pass on
  // the column alone.
  context = LispWorkerContext();
  ASSERT_EQ(serve(worker, requestHeader(LispWorkerKind::RegisterContext, 1), contextBytes(context)),
            LispWorkerStatus::Ok);
  // 2^63 is exact as a double and one more than the largest signed 64-bit integer, so it must
  // fail. -2^63 is the smallest such integer and must still convert.
  const double twoPow63 = 9223372036854775808.0;
  EXPECT_EQ(serve(worker, requestHeader(LispWorkerKind::PointToCell, 1),
                  framedPoint(twoPow63, 0, 0, 0, 0)),
            LispWorkerStatus::ConversionFailed);
  EXPECT_EQ(serve(worker, requestHeader(LispWorkerKind::PointToCell, 1),
                  framedPoint(-twoPow63, 0, 0, 0, 0)),
            LispWorkerStatus::Ok);
}

TEST(LispWorkerServe, CellKeyMixesColumnRowAndSeed) {
  EXPECT_NE(lispCellKey(0, 1, 1), lispCellKey(1, 0, 1));
  EXPECT_NE(lispCellKey(0, 0, 1), lispCellKey(0, 0, 2));
  // Computed by hand from the SplitMix64 steps for column 0, row 0, seed 0.
  const auto mix = [](std::uint64_t m) {
    m = (m ^ (m >> 30)) * 0xBF58476D1CE4E5B9ull;
    return (m ^ (m >> 27)) * 0x94D049BB133111EBull;
  };
  const std::uint64_t p = mix(0x9E3779B97F4A7C15ull);
  const std::uint64_t q = mix(0x243F6A8885A308D3ull);
  // The last xor-shift of each mix is done once on the combined value. This is equal because
  // shifting distributes over xor: (p ^ p>>31) ^ (q ^ q>>31) is (p^q) ^ ((p^q)>>31).
  const std::uint64_t m = mix(p ^ q ^ ((p ^ q) >> 31));
  EXPECT_EQ(lispCellKey(0, 0, 0), m ^ (m >> 31));
}

// Builds a 64-byte record with the code in byte 0, the value count in byte 1 and doubles from byte
// 8 on. That leaves room for (64 - 8) / 8 = 7 values, and callers must not pass more. A count of
// zero or above overrides the real one, so a test can claim eight values while storing one.
std::vector<std::byte> operation(std::uint8_t code, std::initializer_list<double> values,
                                 int count = -1) {
  std::vector<std::byte> record(64);
  record[0] = static_cast<std::byte>(code);
  record[1] = static_cast<std::byte>(count < 0 ? values.size() : static_cast<std::size_t>(count));
  std::size_t i = 0;
  for (const double v : values)
    storeF64Le(record.data() + 8 + 8 * i++, v);
  return record;
}

TEST(LispWorkerServe, CoordinateListOperations) {
  struct Case {
    const char* name;
    std::vector<std::byte> record;
    LispWorkerStatus status;
    double first;
    double second;
  };
  // Some results worth tracing: a difference of one value is the value itself, while a quotient of
  // one is refused. Polar takes a point, an angle and a distance, so (1, 2), 0 and 3 give (4, 2).
  // An overflowing product keeps INFINITY in the reply beside NotFinite, but a quotient by 1e-301
  // leaves 0.
  const Case cases[] = {
      {"sum of nothing", operation(1, {}), LispWorkerStatus::BadPayload, 0, 0},
      {"sum", operation(1, {1, 2, 3}), LispWorkerStatus::Ok, 6, 0},
      {"difference of one", operation(2, {5}), LispWorkerStatus::Ok, 5, 0},
      {"difference", operation(2, {5, 1, 1}), LispWorkerStatus::Ok, 3, 0},
      {"product", operation(3, {2, 3, 4}), LispWorkerStatus::Ok, 24, 0},
      {"quotient of one", operation(4, {5}), LispWorkerStatus::BadPayload, 0, 0},
      {"quotient", operation(4, {8, 2, 2}), LispWorkerStatus::Ok, 2, 0},
      {"quotient by tiny", operation(4, {1, 1e-301}), LispWorkerStatus::NotFinite, 0, 0},
      {"distance", operation(5, {0, 0, 3, 4}), LispWorkerStatus::Ok, 5, 0},
      {"distance of three", operation(5, {0, 0, 3}), LispWorkerStatus::BadPayload, 0, 0},
      {"angle", operation(6, {0, 0, 0, 1}), LispWorkerStatus::Ok, M_PI / 2, 0},
      {"polar", operation(7, {1, 2, 0, 3}), LispWorkerStatus::Ok, 4, 2},
      {"unknown code", operation(9, {1}), LispWorkerStatus::UnknownKind, 0, 0},
      {"count of eight", operation(1, {1}, 8), LispWorkerStatus::BadPayload, 0, 0},
      {"non-finite input", operation(1, {1, NAN}), LispWorkerStatus::BadPayload, 0, 0},
      {"overflow", operation(3, {1e300, 1e300}), LispWorkerStatus::NotFinite, INFINITY, 0},
  };
  // No context is registered, because list operations work on the record alone.
  LispWorker worker;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::byte> reply;
    EXPECT_EQ(serve(worker, requestHeader(LispWorkerKind::CoordinateListOp), c.record, &reply),
              c.status);
    // A refused record of the right size still gets a full 64-byte reply; only a payload of the
    // wrong size, tested after the loop, leaves the reply empty.
    ASSERT_EQ(reply.size(), 64u);
    EXPECT_EQ(loadF64Le(reply.data()), c.first);
    EXPECT_EQ(loadF64Le(reply.data() + 8), c.second);
  }
  std::vector<std::byte> reply;
  EXPECT_EQ(serve(worker, requestHeader(LispWorkerKind::CoordinateListOp),
                  std::vector<std::byte>(63), &reply),
            LispWorkerStatus::BadPayload);
  EXPECT_TRUE(reply.empty());
}

}  // namespace
}  // namespace kv
