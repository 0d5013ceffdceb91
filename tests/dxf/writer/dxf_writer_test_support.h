// Exporting test documents and reading the written groups back as records.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/document.h"
#include "tests/support/temp_dir.h"

namespace kv::test {

using DxfPair = std::pair<int, std::string>;
using DxfPairs = std::vector<DxfPair>;

// Reads two lines per turn, the code and then its value, so a last code without a value is
// dropped. std::stoi accepts the padding before a code and throws on a line that holds no number.
// A line break written inside a value would shift the pairs after it.
inline DxfPairs splitDxfPairs(const std::string& text) {
  DxfPairs pairs;
  std::istringstream in(text);
  std::string code;
  std::string value;
  while (std::getline(in, code) && std::getline(in, value))
    pairs.emplace_back(std::stoi(code), value);
  return pairs;
}

// One code-0 group and the groups after it.
struct WrittenRecord {
  std::string type;
  DxfPairs groups;

  // Keeps file order, so repeated groups such as the 10s of a polyline compare as one list.
  std::vector<std::string> values(int code) const {
    std::vector<std::string> found;
    for (const auto& [c, v] : groups) {
      if (c == code) found.push_back(v);
    }
    return found;
  }
  std::string value(int code) const {
    const std::vector<std::string> found = values(code);
    return found.empty() ? std::string("<none>") : found.front();
  }
  bool has(int code) const { return !values(code).empty(); }
};

inline std::vector<WrittenRecord> dxfRecords(const std::string& text) {
  std::vector<WrittenRecord> records;
  for (auto& [code, value] : splitDxfPairs(text)) {
    if (code == 0) {
      records.push_back({value, {}});
    } else if (!records.empty()) {
      records.back().groups.emplace_back(code, value);
    }
  }
  return records;
}

// Searches the records it is given whatever their section, so a TEXT inside a block is found too.
inline std::vector<WrittenRecord> recordsOfType(const std::vector<WrittenRecord>& records,
                                                std::string_view type) {
  std::vector<WrittenRecord> found;
  for (const WrittenRecord& record : records) {
    if (record.type == type) found.push_back(record);
  }
  return found;
}

// The records of one section, by its name.
inline std::vector<WrittenRecord> sectionRecords(const std::vector<WrittenRecord>& records,
                                                 std::string_view name) {
  std::vector<WrittenRecord> found;
  bool inside = false;
  for (const WrittenRecord& record : records) {
    if (record.type == "SECTION") {
      // Group 2 names the section. The SECTION record itself is skipped.
      inside = record.value(2) == name;
      continue;
    }
    // Cleared before the push below, so ENDSEC stays out of the result.
    if (record.type == "ENDSEC") inside = false;
    if (inside) found.push_back(record);
  }
  return found;
}

// Binary mode keeps line endings as written. A file that can't be opened reads as empty.
inline std::string readFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Exports into a fresh folder; the text written, or empty with the reason in *error.
inline std::string exportedText(const Document& document, std::string* error = nullptr) {
  TempDir dir;
  const std::filesystem::path target = dir / "out.dxf";
  std::string reason;
  if (!document.exportDxf(target, &reason)) {
    if (error) *error = reason;
    return {};
  }
  // The bytes are read while dir is still in scope.
  return readFileBytes(target);
}

// The entity types of ENTITIES in file order.
inline std::vector<std::string> entityTypes(const std::string& text) {
  // A failed export arrives here as empty text and gives an empty list.
  std::vector<std::string> types;
  for (const WrittenRecord& record : sectionRecords(dxfRecords(text), "ENTITIES"))
    types.push_back(record.type);
  return types;
}

}  // namespace kv::test
