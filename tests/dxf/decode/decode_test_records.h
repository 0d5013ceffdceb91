// Entity records built in code and decoded the way the import decodes them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "dwg/dwg_import_options.h"
#include "dxf/decode/dxf_geometry_decoder.h"
#include "dxf/dxf_group.h"
#include "dxf/dxf_property_db.h"
#include "dxf/parsed_dxf.h"

namespace kv::test {

inline DxfRecord dxfRecord(std::string type,
                           std::initializer_list<std::pair<std::int32_t, std::string>> groups) {
  DxfRecord record{std::move(type), {}};
  for (const auto& [code, value] : groups)
    record.groups.push_back({code, value});
  return record;
}

// Model space holding the records, cut into runs with their property columns.
inline void fillModelSpace(ParsedDxf& parsed, std::vector<DxfRecord> records) {
  parsed.records = std::move(records);
  parsed.geometryBuffers = partitionDxfRecords(parsed.records);
  parsed.propertyDb = buildDxfPropertyDb(parsed.records, parsed.geometryBuffers);
}

// The decode of every model-space run on the calling thread, errors quarantined as on import.
inline std::vector<DecodedDxfEntity> decodeModelSpace(std::vector<DxfRecord> records,
                                                      double unitScale = 1.0) {
  ParsedDxf parsed;
  fillModelSpace(parsed, std::move(records));
  DwgImportOptions options;
  options.parallelDecode = false;
  DxfGeometryDecoder::decodeParallel(parsed, unitScale, options, nullptr);
  return std::move(parsed.decodedEntities);
}

inline DecodedDxfEntity decodeOne(DxfRecord record, double unitScale = 1.0) {
  std::vector<DxfRecord> records;
  records.push_back(std::move(record));
  return decodeModelSpace(std::move(records), unitScale).at(0);
}

template <typename Geometry>
const Geometry& geometryOf(const DecodedDxfEntity& entity) {
  static const Geometry kEmpty{};
  const Geometry* geometry = std::get_if<Geometry>(&entity.geometry);
  if (!geometry)
    ADD_FAILURE() << entity.typeName << " holds alternative " << entity.geometry.index();
  return geometry ? *geometry : kEmpty;
}

}  // namespace kv::test
