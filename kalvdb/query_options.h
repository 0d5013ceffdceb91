// How a filter compares cells with its value, and the options of one filter call.
#pragma once

#include <cstdint>

namespace kalvdb {

enum class Compare : std::uint32_t { Equal = 0, Greater = 1, Less = 2 };

// Defaults are those of the text store, the most frequent caller.
struct QueryOptions {
  // 0 automatic, 1 serial with the direct kernel, 2 parallel with the bitmap kernel; any
  // other value runs serially with the bitmap kernel.
  std::int32_t executionMode = 0;
  // Most workers a query may use; 0 means the number of hardware threads.
  std::uint32_t workerCount = 0;
  bool useCache = true;
  bool bypassCache = false;
  // Locality hint of the result cache: where this result lies, the centre of interest and
  // the direction of motion with its weight (0 to 255).
  bool hasLocality = false;
  std::int32_t localityX = 0;
  std::int32_t localityY = 0;
  std::int32_t viewX = 0;
  std::int32_t viewY = 0;
  std::int16_t motionX = 0;
  std::int16_t motionY = 0;
  std::uint8_t motionWeight = 0;
  // 0 automatic, 2 forces work stealing by morsels, any other value forbids it.
  std::uint8_t morselMode = 0;
  // 0 automatic, 2 bitmap-prefix materialisation (signed columns), other: per-worker vectors.
  std::uint8_t materializeMode = 0;
  bool useChunkManifolds = true;
  bool useRuleChart = true;
  bool useSyntheticRoutes = true;
};

}  // namespace kalvdb
