// Decoding and materialising a parsed drawing on a worker pool, range of runs by range of runs.
#pragma once

#include <filesystem>

namespace kv {

struct DxfImportSession;

// The decode, the DIMSTYLE check, the recovery tree and the materialisation of every block and
// of model space, for a session whose layers and block definitions are made. The document,
// report, tree and progress events are those of decoding every run first and materialising
// the runs one after the other, whatever the number of workers:
// - a first pass decodes each range and makes its entities in a scratch store, to learn what
//   the document's store will hold, which DIMSTYLEs are missing and which runs are refused;
// - a second pass makes each range again in a store of its own, appended to the document's
//   store strictly in run order (blocks first, then model space), at most a few ranges ahead,
//   and commits the ranges' runs to the block model and the report in that order.
// The records of each container are freed once its last range is committed.
void decodeAndMaterializeDxf(DxfImportSession& session, const std::filesystem::path& dxfPath);

}  // namespace kv
