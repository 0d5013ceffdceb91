/*
 * Decides whether a LISP file may be imported, running the cheap size check before reading the
 * bytes and parsing them.
 */
#include "lisp/appload/lisp_source_acceptance.h"

#include <string>

#include "lisp/appload/appload_discovery.h"
#include "lisp/library/lisp_source_inspection.h"
#include "lisp/lisp_reader.h"
#include "platform/fs/bounded_file_read.h"

namespace kv {

bool validateLispSource(const std::filesystem::path& path) {
  if (!regularFileSizeWithin(path, kMaxLispSourceBytes, nullptr)) return false;
  std::string bytes;
  if (platform::readRegularFileNoFollow(path, kMaxLispSourceBytes, &bytes) !=
      platform::BoundedReadResult::kRead)
    return false;
  // The header is checked before parsing, so protected content does not reach the reader.
  if (bytes.empty() || startsWithProtectedLispHeader(bytes)) return false;
  return LispReader::readAll(bytes);
}

}  // namespace kv
