// Decoding and materialising a parsed drawing on a worker pool, range of runs by range of runs.
#pragma once

#include <filesystem>

namespace kv {

struct DxfImportSession;

// The decode, the DIMSTYLE check, the recovery tree and the materialisation of every block and
// of model space, for a session whose layers and block definitions are made. The document,
// report, tree and progress events are those of decoding every run first and materialising
// the runs one after the other, whatever the number of workers. In one pass, each range of runs
// is decoded and made in a store of its own on the pool, at most a few ranges ahead of the
// merge, which appends it to the document's store strictly in run order (blocks first, then
// model space) and commits its runs to the block model and the report; the DIMSTYLE warnings,
// the decode's check line and the tree take their places in the report and the document once
// the pass is done. The records of each container are freed once its last range is merged.
void decodeAndMaterializeDxf(DxfImportSession& session, const std::filesystem::path& dxfPath);

}  // namespace kv
