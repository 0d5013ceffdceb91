// The DXF group code ranges and the type of value each holds.
#include "dxf/internal/group_code_types.h"

#include <algorithm>
#include <iterator>

namespace kv::dxf_internal {
namespace {

// Each range runs from the code after the previous range's last to its own last, in order.
struct CodeRange {
  std::int32_t last = 0;
  DxfGroupType type = DxfGroupType::kUndefined;
};

using T = DxfGroupType;
constexpr CodeRange kCodeRanges[] = {
    {9, T::kText},        {59, T::kDouble},  {79, T::kInt16},      {89, T::kUndefined},
    {99, T::kInt32},      {109, T::kText},   {149, T::kDouble},    {159, T::kUndefined},
    {169, T::kInt64},     {179, T::kInt16},  {209, T::kUndefined}, {239, T::kDouble},
    {269, T::kUndefined}, {289, T::kInt16},  {299, T::kBoolean},   {309, T::kText},
    {319, T::kChunk},     {369, T::kHandle}, {389, T::kInt16},     {399, T::kHandle},
    {409, T::kInt16},     {419, T::kText},   {429, T::kInt32},     {439, T::kText},
    {459, T::kInt32},     {469, T::kDouble}, {481, T::kText},      {998, T::kUndefined},
    {1003, T::kText},     {1004, T::kChunk}, {1009, T::kText},     {1059, T::kDouble},
    {1070, T::kInt16},    {1071, T::kInt32},
};

}  // namespace

DxfGroupType dxfGroupType(std::int32_t code) {
  if (code < 0) return DxfGroupType::kUndefined;
  const auto* range = std::lower_bound(
      std::begin(kCodeRanges), std::end(kCodeRanges), code,
      [](const CodeRange& candidate, std::int32_t value) { return candidate.last < value; });
  return range == std::end(kCodeRanges) ? DxfGroupType::kUndefined : range->type;
}

}  // namespace kv::dxf_internal
