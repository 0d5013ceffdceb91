// The program's name and version, the same in every program and in the files they write.
#pragma once

namespace kv {

inline constexpr char kProductName[] = "Kalvenor Vintorela";
inline constexpr char kProductVersion[] = "1.5.50f";

}  // namespace kv
