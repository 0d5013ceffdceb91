// The topologies of the meshes an XY import turns into proxies, each built on a worker thread
// while the import is busy with the objects before it: building one is most of a large mesh's
// cost and reads nothing the import writes.
#pragma once

#include <cstddef>
#include <future>
#include <vector>

#include "exchange/threedm/threedm_mesh_topology.h"
#include "exchange/threedm/threedm_model.h"

namespace kv {

class ThreeDmMeshTopologyQueue {
 public:
  // Starts on the first mesh. The meshes must outlive the queue, which waits for a topology still
  // being built when it is destroyed.
  explicit ThreeDmMeshTopologyQueue(std::vector<const ThreeDmMesh*> meshes);

  // buildThreeDmMeshTopology of the next mesh in order; starts on the one after it. Must not be
  // called more often than there are meshes.
  ThreeDmMeshTopology next();

 private:
  void startNext();

  std::vector<const ThreeDmMesh*> meshes_;
  std::size_t started_ = 0;
  // One topology ahead at most, so a model of many meshes holds one extra at a time.
  std::future<ThreeDmMeshTopology> pending_;
};

}  // namespace kv
