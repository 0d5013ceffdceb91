/*
 * Turns a pipe-style name into a socket path, claims that name, then serves one client over the
 * socket. The order matters: the name is checked before it becomes a path, and the lock is held
 * before the socket is bound. Clients of another user are dropped until one of this user arrives,
 * and its bytes then pass through a line framer that hands replies back to be sent. A failure
 * before serving ends in one diagnostic line and an exit code.
 */
#include "mcp/pipe_transport.h"

#include <array>
#include <cerrno>
#include <string>

#include "mcp/line_framing.h"
#include "platform/fs/file_lock.h"
#include "platform/fs/owner_folder.h"
#include "platform/ipc/local_socket.h"
#include "platform/paths/user_folders.h"

namespace kv {
namespace {

constexpr std::string_view kWindowsPipePrefix = "\\\\.\\pipe\\";
constexpr std::size_t kMaxPipeNameLength = 64;
constexpr std::size_t kReadBlock = 8192;

// Neither slash nor backslash passes, so an accepted name stays a single path component inside the
// run-time folder.
bool isSafeName(std::string_view name) {
  if (name.empty() || name.size() > kMaxPipeNameLength || name == "." || name == "..") return false;
  for (const char c : name) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                         (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

std::string_view socketName(std::string_view name) {
  // The prefix goes before the check because its backslashes would fail isSafeName. "\\.\pipe\abc"
  // gives "abc", and the prefix alone gives the default name.
  if (name.starts_with(kWindowsPipePrefix)) name.remove_prefix(kWindowsPipePrefix.size());
  return name.empty() ? kMcpDefaultPipeName : name;
}

int refuse(std::ostream* diagnostics, std::string_view call, int code, int exitCode) {
  if (diagnostics) {
    *diagnostics << "Kalvenor MCP: " << call << " failed: " << code << "\n" << std::flush;
  }
  return exitCode;
}

// Answers the client until it leaves; the exit code.
int serve(platform::LocalSocketConnection& client, McpServer& server) {
  int result = 0;
  std::string line;
  McpLineFramer framer(server, [&](std::string_view reply) {
    line.assign(reply);
    line.push_back('\n');
    if (client.sendAll(line.data(), line.size())) return true;
    // Set before returning false, because serve returns this value once feed stops. A send that
    // fails during finish reaches the caller the same way.
    result = 5;
    return false;
  });
  std::array<char, kReadBlock> buffer;
  while (true) {
    const long got = client.receive(buffer.data(), buffer.size());
    if (got < 0) return 6;
    if (got == 0) break;
    if (!framer.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) return result;
  }
  framer.finish();
  return result;
}

}  // namespace

std::optional<std::filesystem::path> mcpPipePath(std::string_view name) {
  const std::string_view chosen = socketName(name);
  if (!isSafeName(chosen)) return std::nullopt;
  return platform::runtimeFolder() / "mcp" / (std::string(chosen) + ".sock");
}

int runNamedPipeTransport(std::string_view name, McpServer& server, std::ostream* diagnostics) {
  constexpr std::string_view create = "CreateNamedPipeW";
  const std::optional<std::filesystem::path> path = mcpPipePath(name);
  if (!path) return refuse(diagnostics, create, EINVAL, 3);
  if (path->native().size() > platform::localSocketPathLimit())
    return refuse(diagnostics, create, ENAMETOOLONG, 3);
  std::filesystem::path folder;
  if (!platform::runtimeSubfolder("mcp", folder)) return refuse(diagnostics, create, EACCES, 3);
  // The lock, never removed, decides which server owns the name; the socket file may be a
  // leftover of a server that was killed, which the new owner replaces.
  std::filesystem::path lockPath = *path;
  // Only the last extension is swapped, so "a.b.sock" becomes "a.b.lock" and dotted names keep
  // separate locks.
  lockPath.replace_extension(".lock");
  platform::FileLock nameLock;
  if (!nameLock.acquire(lockPath)) {
    // EWOULDBLOCK means another holder has the lock, so it is reported as an address in use.
    return refuse(diagnostics, create, errno == EWOULDBLOCK ? EADDRINUSE : errno, 3);
  }
  platform::LocalSocketListener listener;
  if (!listener.listen(*path)) return refuse(diagnostics, create, errno, 3);
  platform::LocalSocketConnection client;
  while (true) {
    bool peerIsThisUser = false;
    if (!listener.accept(client, peerIsThisUser)) {
      return refuse(diagnostics, "ConnectNamedPipe", errno, 4);
    }
    if (peerIsThisUser) break;
    client.close();
    if (diagnostics) {
      *diagnostics << "Kalvenor MCP: refused local client of another user\n" << std::flush;
    }
  }
  listener.close();
  if (diagnostics)
    *diagnostics << "Kalvenor MCP: local named pipe client connected\n" << std::flush;
  const int result = serve(client, server);
  client.close();
  return result;
}

}  // namespace kv
