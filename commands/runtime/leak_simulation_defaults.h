// What LEAKSIM uses when the cell size or the iteration count is not given, typed or stepped.
#pragma once

namespace kv {

inline constexpr double kDefaultLeakCellSize = 100.0;  // millimetres
inline constexpr double kDefaultLeakIterations = 400.0;

}  // namespace kv
