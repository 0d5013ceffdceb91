// Reference path forms and file identities.
#include "xref/reference_paths.h"

#include <algorithm>
#include <span>
#include <system_error>

#include "core/encoding/utf8.h"
#include "core/hash/fnv1a.h"
#include "core/hash/hex.h"
#include "core/path/cad_drawing_extension.h"
#include "platform/fs/file_identity.h"

namespace kv {
namespace {

void requireUtf8(std::string_view text, const char* where) {
  if (!isValidUtf8(text))
    throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence), where);
}

}  // namespace

// Works on byte ranges, independent of the locale; the bytes of multi-byte UTF-8 characters lie
// outside 'A' to 'Z' and stay intact.
void foldAsciiCase(std::string& text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

std::string portablePathString(const std::filesystem::path& path) {
  std::string text = path.native();
  requireUtf8(text, "portablePathString");
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

std::string portablePathText(const std::filesystem::path& path) {
  try {
    return portablePathString(path);
  } catch (const std::system_error&) {
    return path.native();
  }
}

std::filesystem::path pathFromPortableString(std::string_view text) {
  requireUtf8(text, "pathFromPortableString");
  std::string native(text);
  std::replace(native.begin(), native.end(), '\\', '/');
  return std::filesystem::path(std::move(native));
}

std::filesystem::path canonicalPath(const std::filesystem::path& path) {
  std::error_code error;
  // The part of the path that exists has its links resolved and the rest is only normalised, so
  // the file itself need not exist.
  std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
  if (error) return path.lexically_normal();
  return canonical;
}

// Without links on the way, "/Data/A/../Plan.DWG" gives "/data/plan.dwg".
std::string canonicalPathKey(const std::filesystem::path& path) {
  std::string key = portablePathString(canonicalPath(path));
  foldAsciiCase(key);
  return key;
}

// The path key is filled in first, so that a failing identity query still leaves something to
// compare by. If the path is not valid UTF-8, both parts stay empty and key() is empty, which
// registerLoadedSource refuses.
FileIdentityKey fileIdentityKey(const std::filesystem::path& path) {
  FileIdentityKey key;
  try {
    key.pathKey = canonicalPathKey(path);
    if (path.empty()) return key;
    // The caller's path, not the canonical one: links are followed by the query itself.
    const auto identity = platform::queryFileIdentity(path);
    if (!identity) return key;
    // Two names that lead to the same inode, through hard or symbolic links, get the same identity
    // and count as one file.
    key.identity = "dev:" + hex16(identity->device) + ":" + hex16(identity->inode);
    key.hasIdentity = true;
  } catch (const std::exception&) {
    key.hasIdentity = false;
  }
  return key;
}

// "/refs/Plan.DWG" gives "plan.dwg". With a slash at the very end, the substring starts at the end
// of the text and is empty.
std::string caseFoldedPathKey(const std::filesystem::path& path) {
  const std::string portable = portablePathString(path);
  const std::size_t slash = portable.rfind('/');
  std::string name = slash == std::string::npos ? portable : portable.substr(slash + 1);
  foldAsciiCase(name);
  return name;
}

// Only the file name is hashed, so files of the same name in different folders share a value, and
// a match does not prove the same file.
std::uint64_t caseFoldedPathHash(const std::filesystem::path& path) {
  const std::string name = caseFoldedPathKey(path);
  return fnv1a64Update(kXrefHashSeed, std::as_bytes(std::span(name.data(), name.size())));
}

bool hasDwgOrDxfExtension(const std::filesystem::path& path) {
  return isCadDrawingExtension(path) != kCadDrawingNone;
}

}  // namespace kv
