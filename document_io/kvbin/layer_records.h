// Layer records of the native drawing file.
#pragma once

#include <cstdint>

#include "core/layers/layer_record.h"

namespace kv {

struct BinaryRecordReader;
struct BinaryRecordWriter;

// The bytes one layer record takes in the file, its length field included. Throws for a
// record the reader would refuse.
std::uint64_t kvbinLayerRecordSize(const LayerRecord& layer);

void writeKvbinLayer(BinaryRecordWriter& writer, const LayerRecord& layer);

// Reads one record; a record that ends after the linetype name keeps the defaults of the
// fields that follow it.
LayerRecord readKvbinLayer(BinaryRecordReader& reader);

}  // namespace kv
