// One logged change of a transaction, written into the journal record of its commit.
#pragma once

#include <cstdint>
#include <vector>

#include "kalvdb/schema.h"

namespace kalvdb::detail {

enum class MutationKind : std::uint8_t { Append = 1, Update = 2, Erase = 3 };

struct Mutation {
  MutationKind kind = MutationKind::Append;
  std::uint64_t row = 0;
  std::uint64_t column = 0;   // update only
  Value value;                // update only
  std::vector<Value> values;  // append only: the whole row
};

// Bytes a mutation adds to a journal record, used to bound the transaction's log.
inline std::uint64_t journalEstimate(const Mutation& mutation) {
  switch (mutation.kind) {
    case MutationKind::Append:
      return 16 + 8 * static_cast<std::uint64_t>(mutation.values.size());
    case MutationKind::Update:
      return 32;
    default:
      return 16;
  }
}

}  // namespace kalvdb::detail
