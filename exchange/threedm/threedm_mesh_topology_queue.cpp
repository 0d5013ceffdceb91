#include "exchange/threedm/threedm_mesh_topology_queue.h"

#include <utility>

namespace kv {
namespace {

// A topology that cannot get a thread is built when it is asked for, on the importing thread.
constexpr std::launch kTopologyLaunch = std::launch::async | std::launch::deferred;

}  // namespace

ThreeDmMeshTopologyQueue::ThreeDmMeshTopologyQueue(std::vector<const ThreeDmMesh*> meshes)
    : meshes_(std::move(meshes)) {
  startNext();
}

ThreeDmMeshTopology ThreeDmMeshTopologyQueue::next() {
  // get() rethrows a failure of the worker (an allocation, say) here.
  ThreeDmMeshTopology topology = pending_.get();
  startNext();
  return topology;
}

void ThreeDmMeshTopologyQueue::startNext() {
  if (started_ == meshes_.size()) return;
  pending_ = std::async(kTopologyLaunch, buildThreeDmMeshTopology, std::cref(*meshes_[started_]));
  ++started_;
}

}  // namespace kv
