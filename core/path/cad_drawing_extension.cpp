// Drawing classification of a file name.
#include "core/path/cad_drawing_extension.h"

#include <string>

#include "platform/paths/windows_path.h"

namespace kv {

namespace {

// The extension rules of std::filesystem: from the last dot of the file name, except that a
// name starting with its only dot (".dwg") and the names "." and ".." have none.
std::string lowerCaseExtension(const std::filesystem::path& path) {
  const platform::RecordedPath parts = platform::splitRecordedPath(path.native());
  if (parts.elements.empty()) return {};
  std::string extension = std::filesystem::path(parts.elements.back()).extension().native();
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return extension;
}

}  // namespace

int isCadDrawingExtension(const std::filesystem::path& path) {
  const std::string extension = lowerCaseExtension(path);
  if (extension == ".dwg") return kCadDrawingDwg;
  if (extension == ".dxf") return kCadDrawingDxf;
  return kCadDrawingNone;
}

bool isDrawingFileExtension(const std::filesystem::path& path) {
  return isCadDrawingExtension(path) != kCadDrawingNone || lowerCaseExtension(path) == ".kvbin";
}

}  // namespace kv
