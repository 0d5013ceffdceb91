// System errors of the database's file operations: errno plus a short operation text.
#pragma once

namespace kalvdb {

// Throws std::system_error with the current errno (system category) and the message.
[[noreturn]] void throwLastError(const char* message);

// Throws std::system_error with the given error number and the message.
[[noreturn]] void throwSystemError(int errorNumber, const char* message);

}  // namespace kalvdb
