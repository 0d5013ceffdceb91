// The text index the FIND command builds on first use and shares between document copies.
#pragma once

namespace kv {

// The document only holds it; its subsystem gives it its contents.
class Ostrelin64TextIndex {};

}  // namespace kv
