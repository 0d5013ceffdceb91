// The semantic index of an imported DWG, shared by a document and its copies.
#pragma once

namespace kv {

// The document only holds it; its subsystem gives it its contents.
class DwgSemanticStore {};

}  // namespace kv
