// Whole DXF drawings written as text for the import tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "tests/dxf/dxf_test_files.h"

namespace kv::test {

using DxfPairs = std::initializer_list<std::pair<std::int32_t, std::string>>;

// The sections present, in file order; empty parts are left out.
struct DxfDrawingText {
  std::string header;    // group pairs inside HEADER
  std::string tables;    // whole TABLE ... ENDTAB runs
  std::string blocks;    // BLOCK ... ENDBLK runs
  std::string entities;  // entity records
  std::string objects;   // object records

  std::string text() const {
    std::string out;
    auto section = [&out](const char* name, const std::string& body) {
      if (body.empty()) return;
      out += dxfText({{0, "SECTION"}, {2, name}}) + body + dxfText({{0, "ENDSEC"}});
    };
    section("HEADER", header);
    section("TABLES", tables);
    section("BLOCKS", blocks);
    section("ENTITIES", entities);
    section("OBJECTS", objects);
    return out + dxfText({{0, "EOF"}});
  }
};

inline std::string dxfBlock(const std::string& name, DxfPairs headerGroups,
                            const std::string& body = {}) {
  return dxfText({{0, "BLOCK"}, {2, name}}) + dxfText(headerGroups) + body +
         dxfText({{0, "ENDBLK"}});
}

inline std::string dxfLayerTable(const std::string& layers) {
  return dxfText({{0, "TABLE"}, {2, "LAYER"}}) + layers + dxfText({{0, "ENDTAB"}});
}

inline std::string lineRecord(const std::string& x0, const std::string& x1) {
  return dxfText({{0, "LINE"}, {8, "0"}, {10, x0}, {20, "0"}, {11, x1}, {21, "1"}});
}

inline std::string insertRecord(const std::string& block, DxfPairs extra = {}) {
  return dxfText({{0, "INSERT"}, {2, block}, {10, "0"}, {20, "0"}}) + dxfText(extra);
}

}  // namespace kv::test
