// kalvenor_mcp run as a child process from tests: whole runs over files, and live sessions
// speaking one request line and one reply line at a time.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kv::test {

inline const std::string kMcpProgram = KV_MCP_PROGRAM;
inline const std::string kReadyLine =
    "Kalvenor MCP v1.5.50f ready; transport=stdio; commit=preview-only\n";

// Starts the program with the descriptors as its standard streams, run as user when given (from
// program, a copy the user can reach, when that is given too).
pid_t spawnMcp(const std::vector<std::string>& arguments, int in, int out, int err,
               std::optional<uid_t> user = std::nullopt, const std::string& program = kMcpProgram);
// The exit code, or 128 + the signal; -1 when the child did not end within 30 s (then killed).
int waitForExit(pid_t pid);

struct McpRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs the program over the input to its end.
McpRun runMcp(const std::vector<std::string>& arguments, const std::string& input);

// A running server on pipes; standard error goes to a file.
class McpSession {
 public:
  explicit McpSession(const std::vector<std::string>& arguments);
  ~McpSession();
  McpSession(const McpSession&) = delete;
  McpSession& operator=(const McpSession&) = delete;

  // Writes the line and its line feed and reads one reply line (without its line feed); empty
  // when none came within 30 s.
  std::string request(const std::string& line);
  // Ends the input and waits for the exit code.
  int finish();
  std::string errors() const;

 private:
  std::filesystem::path errorFile_;
  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  std::string pending_;
};

// Reads a line from fd within 30 s, keeping what follows in pending; empty on end or time-out.
std::string readLine(int fd, std::string& pending);
// Writes every byte; false when the reader is gone.
bool writeAll(int fd, const std::string& bytes);

}  // namespace kv::test
