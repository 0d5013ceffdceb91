#include "dxf/writer/dxf_names.h"

namespace kv {

namespace {

// DXF names longer than this are refused by the programs that read them.
constexpr std::size_t kMaxDxfNameBytes = 255;

}  // namespace

bool isValidDxfName(std::string_view name) {
  if (name.empty() || name.size() > kMaxDxfNameBytes) return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
    if (std::string_view("\",/;<=>?\\|").find(c) != std::string_view::npos) return false;
  }
  return true;
}

}  // namespace kv
