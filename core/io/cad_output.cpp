// Save format by extension, verification of staged CAD outputs and their publication.
#include "core/io/cad_output.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <string_view>

#include "core/text/ascii_upper.h"
#include "platform/fs/exclusive_file.h"
#include "platform/fs/move_file.h"

namespace kv {

namespace {

// Takes a CAD save from file name to published file: the extension picks the format, the staged
// file is checked against it, then moved onto the target. The steps share no state, and the last
// two report failure as false with an optional reason. Publishing does not look at the contents,
// so verification has to come first.
constexpr std::uintmax_t kMinimumOutputBytes = 32;
constexpr std::size_t kHeaderBytes = 6;
// Must equal the length of kDxfHeader, which is compared whole.
constexpr std::size_t kTailBytes = 16;
constexpr std::string_view kDwgSignature = "AC10";
constexpr std::string_view kDxfHeader = "0\nSECT";
constexpr std::string_view kDxfEnd = "0\nEOF\n";

bool refuse(std::string* reason, std::string text) {
  if (reason) *reason = std::move(text);
  return false;
}

}  // namespace

// Case is ignored: plan.dxf yields ".DXF" and so kDxf. The catch keeps a throwing conversion or
// allocation from terminating the program through noexcept.
CadSaveFormat cadSaveFormatFromExtension(const std::filesystem::path& path) noexcept {
  try {
    const std::string extension = asciiUpperCopy(path.extension().string());
    if (extension == ".KVBIN") return CadSaveFormat::kNative;
    if (extension == ".DXF") return CadSaveFormat::kDxf;
    if (extension == ".DWG") return CadSaveFormat::kDwg;
  } catch (...) {
    // An extension that cannot be read names no format.
  }
  return CadSaveFormat::kUnsupported;
}

bool verifyCadOutput(const std::filesystem::path& staged, CadSaveFormat format,
                     std::string* reason) {
  struct stat info {};
  if (::stat(staged.c_str(), &info) != 0 ||
      static_cast<std::uintmax_t>(info.st_size) < kMinimumOutputBytes) {
    return refuse(reason, "CAD writer produced no complete output");
  }
  std::ifstream in(staged, std::ios::binary);
  std::array<char, kHeaderBytes> header{};
  if (!in.read(header.data(), header.size())) {
    return refuse(reason, "CAD output header unreadable");
  }
  const std::string_view head(header.data(), header.size());
  if (format == CadSaveFormat::kDwg) {
    if (!head.starts_with(kDwgSignature)) {
      return refuse(reason, "DWG conversion did not produce a DWG file");
    }
    return true;
  }
  // Native output passes on its size and a readable header alone.
  if (format != CadSaveFormat::kDxf) return true;
  if (head != kDxfHeader) return refuse(reason, "DXF export header invalid");
  std::array<char, kTailBytes> tail{};
  // The 32-byte minimum leaves room to step back 16 bytes. The end marker takes 6, so at most 10
  // bytes may follow it.
  in.seekg(-static_cast<std::streamoff>(tail.size()), std::ios::end);
  if (!in.read(tail.data(), tail.size()) ||
      std::string_view(tail.data(), tail.size()).find(kDxfEnd) == std::string_view::npos) {
    return refuse(reason, "DXF export missing EOF record");
  }
  return true;
}

bool publishCadOutputAtomically(const std::filesystem::path& staged,
                                const std::filesystem::path& target, std::string* reason) {
  // Tested before stat, which follows links and would describe the file behind one.
  if (platform::isSymbolicLink(target)) {
    return refuse(reason, "Refusing to replace a symbolic link");
  }
  struct stat info {};
  // Any stat failure counts as no existing target and selects kCreateOnly.
  const bool exists = ::stat(target.c_str(), &info) == 0;
  const platform::MoveMode mode =
      exists ? platform::MoveMode::kReplaceExisting : platform::MoveMode::kCreateOnly;
  if (!platform::moveDurably(staged, target, mode)) {
    return refuse(reason, "Atomic CAD output publish failed (errno " + std::to_string(errno) + ")");
  }
  return true;
}

}  // namespace kv
