// Helpers shared by the column database tests: exception texts, schemas and file bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "kalvdb/schema.h"

namespace kalvdb::test {

// The page cache size most tests open their databases with.
inline constexpr std::uint64_t kCache = 1 << 20;

// The what() text of the exception of type E that fn throws; a failure when it throws none.
template <typename E, typename F>
std::string thrownMessage(F&& fn) {
  try {
    fn();
  } catch (const E& e) {
    return e.what();
  }
  ADD_FAILURE() << "no exception of the expected type";
  return {};
}

// The operation text of a system error: what() is the message followed by ": " and the
// system's description.
inline bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Names are built by appending: GCC 12 warns falsely (-Wrestrict) on "literal" + string.
inline std::string numbered(const char* prefix, std::size_t i) {
  std::string name = prefix;
  name += std::to_string(i);
  return name;
}

inline std::vector<ColumnSpec> u64Columns(std::size_t count) {
  std::vector<ColumnSpec> columns;
  for (std::size_t i = 0; i < count; ++i) {
    columns.push_back({numbered("c", i), ColumnType::UInt64});
  }
  return columns;
}

inline std::vector<std::byte> readFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i)
    bytes[i] = static_cast<std::byte>(chars[i]);
  return bytes;
}

inline void writeFileBytes(const std::filesystem::path& path, const std::vector<std::byte>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace kalvdb::test
