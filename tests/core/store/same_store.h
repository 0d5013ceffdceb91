// Whether a store built another way holds what adding its entities in place gives: the kvbin
// bytes of the live entities, and what those bytes leave out.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/store/geometry_store.h"
#include "document/document.h"
#include "document_io/kvbin/kvbin_document.h"

namespace kv::test {

inline std::string kvbinOf(const GeometryStore& store) {
  Document document;
  document.store = store;
  std::ostringstream out;
  writeKvbin(document, out);
  return out.str();
}

// What the kvbin bytes leave out: dead records and the offsets of every record.
template <typename Record>
std::vector<std::string> recordIds(const std::vector<Record>& records) {
  std::vector<std::string> ids;
  for (const Record& record : records)
    ids.push_back(std::to_string(record.id) + (record.alive ? "" : " dead"));
  return ids;
}

inline void expectSameStores(const GeometryStore& built, const GeometryStore& added) {
  EXPECT_EQ(kvbinOf(built), kvbinOf(added));
  EXPECT_EQ(built.nextEntityId, added.nextEntityId);
  EXPECT_EQ(built.changeCount, added.changeCount);
  EXPECT_EQ(built.entityIndex, added.entityIndex);
  EXPECT_EQ(built.handles, added.handles);
  EXPECT_EQ(built.pointArena, added.pointArena);
  ASSERT_EQ(built.loopArena.size(), added.loopArena.size());
  for (std::size_t i = 0; i < added.loopArena.size(); ++i) {
    EXPECT_EQ(built.loopArena[i].pointOffset, added.loopArena[i].pointOffset);
    EXPECT_EQ(built.loopArena[i].pointCount, added.loopArena[i].pointCount);
  }
  EXPECT_EQ(recordIds(built.lines), recordIds(added.lines));
  EXPECT_EQ(recordIds(built.paths), recordIds(added.paths));
  ASSERT_EQ(built.paths.size(), added.paths.size());
  for (std::size_t i = 0; i < added.paths.size(); ++i)
    EXPECT_EQ(built.paths[i].pointOffset, added.paths[i].pointOffset);
  EXPECT_EQ(recordIds(built.pointRecords), recordIds(added.pointRecords));
  EXPECT_EQ(recordIds(built.surfaces), recordIds(added.surfaces));
  ASSERT_EQ(built.surfaces.size(), added.surfaces.size());
  for (std::size_t i = 0; i < added.surfaces.size(); ++i)
    EXPECT_EQ(built.surfaces[i].loopOffset, added.surfaces[i].loopOffset);
  ASSERT_EQ(built.cadSources.size(), added.cadSources.size());
  for (const auto& [id, source] : added.cadSources)
    EXPECT_TRUE(built.cadSources.contains(id)) << id;
}

}  // namespace kv::test
