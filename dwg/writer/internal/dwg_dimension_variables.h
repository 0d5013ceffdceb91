// The dimension variables R2000 keeps twice in the same order: among the header variables, and in
// every DIMSTYLE record.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "dwg/writer/dwg_bit_writer.h"

namespace kv::dwg {

// Writes DIMSCALE to DIMUPT and then DIMATFIT, each from the DXF group of the same code in
// values when it is there, else the default of a new metric drawing. Unknown codes are ignored.
void writeDimensionVariables(BitWriter& b, std::span<const std::pair<std::int16_t, double>> values);

}  // namespace kv::dwg
