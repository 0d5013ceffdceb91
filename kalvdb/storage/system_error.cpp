/*
 * Both helpers throw std::system_error; throwLastError reads errno itself, so call it before
 * anything else can change errno.
 */
#include "kalvdb/storage/system_error.h"

#include <cerrno>
#include <system_error>

namespace kalvdb {

void throwLastError(const char* message) {
  throwSystemError(errno, message);
}

void throwSystemError(int errorNumber, const char* message) {
  throw std::system_error(errorNumber, std::system_category(), message);
}

}  // namespace kalvdb
