// Undo of a multi-object creation that failed part way: a command that places several copies
// builds one over the lists it fills and calls rollback when a copy fails, so the sources stay
// and no partial result remains.
#pragma once

#include <cstdint>
#include <vector>

namespace kv {

class CommandRuntime;

class CreationRollback {
 public:
  // The lists are read when rollback runs, so they may grow after this is built.
  CreationRollback(CommandRuntime& runtime, const std::vector<std::uint64_t>& createdEntityIds,
                   const std::vector<std::uint64_t>& createdInstanceIds)
      : createdEntityIds_(&createdEntityIds),
        runtime_(&runtime),
        createdInstanceIds_(&createdInstanceIds) {}

  // Erases every created entity, then removes every created block instance. Ids already gone
  // are passed over.
  void rollback() const;

 private:
  const std::vector<std::uint64_t>* createdEntityIds_;
  CommandRuntime* runtime_;
  const std::vector<std::uint64_t>* createdInstanceIds_;
};

}  // namespace kv
