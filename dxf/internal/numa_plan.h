// The NUMA shard plan for a given node count and mode, apart from the machine and environment.
#pragma once

#include <cstdint>
#include <string_view>

#include "dxf/decode_machine_facts.h"

namespace kv::dxf_internal {

// mode is already upper-cased; unknown modes behave like AUTO.
NumaDecodePlan planNumaShards(std::uint64_t rows, std::uint32_t nodes, std::string_view mode);

}  // namespace kv::dxf_internal
