/*
 * Opens the mapping and turns each kind of failure into an exception, with errno attached except
 * for an empty file.
 */
#include "kalvdb/storage/mapped_file.h"

#include <stdexcept>

#include "kalvdb/storage/system_error.h"

namespace kalvdb {

MappedFile::MappedFile(const std::filesystem::path& path) {
  using Failure = kv::platform::MappedFile::Failure;
  switch (file_.open(path)) {
    case Failure::None:
      return;
    case Failure::Open:
      // throwLastError does not return, so these cases cannot fall through.
      throwLastError("open checkpoint");
    case Failure::Size:
      throwLastError("checkpoint size");
    case Failure::Empty:
      throw std::runtime_error("invalid checkpoint size");
    case Failure::Map:
      throwLastError("map view");
  }
}

}  // namespace kalvdb
