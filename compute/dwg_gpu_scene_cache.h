// The GPU scene of imported or native geometry, shared by a document and its copies.
#pragma once

namespace kv::compute {

// The document only holds it; its subsystem gives it its contents.
class DwgGpuSceneCache {};

}  // namespace kv::compute
