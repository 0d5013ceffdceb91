// kalvenor_mcp on its local socket: owner-only folders and socket, one client of this user, one
// server per name, and names that cannot leave the folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "mcp/pipe_transport.h"
#include "tests/mcp/mcp_child.h"
#include "tests/mcp/ping_exchange.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_reach.h"

namespace kv {
namespace {

using kv::test::kPing;
using kv::test::kPong;

// The request is returned without a newline, so that each test decides where a message ends;
// ping(4) is later sent with none. For id 1 the text is the same as kPing.
std::string ping(int id) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ping"})";
}
// The reply is compared as text and not as parsed JSON, so the keys must stand in the order the
// server prints them, with "id" first.
std::string pong(int id) {
  return R"({"id":)" + std::to_string(id) + R"(,"jsonrpc":"2.0","result":{}})";
}

// One attempt; the connected socket or -1 with errno.
int connectOnce(const std::filesystem::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts zeroed and the last byte is never copied into, so the path stays terminated
  // even if it has to be cut.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
  // close() may overwrite errno, so the reason connect() failed is kept across it and put back for
  // the caller.
  const int error = errno;
  ::close(fd);
  errno = error;
  return -1;
}

// The server binds only after its start-up; the client tries until it is there (10 s at most).
int connectWhenReady(const std::filesystem::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    // Every attempt uses a new socket and connectOnce closes the ones that fail, so repeating
    // leaks no descriptors. The poll without descriptors is only a pause of 2 ms.
    const int fd = connectOnce(path);
    if (fd >= 0) return fd;
    ::poll(nullptr, 0, 2);
  }
  return -1;
}

// Waits (10 s at most) for the server to make its socket.
bool appears(const std::filesystem::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // This looks at the file system and does not connect. The server ends once its one client
  // leaves, so a trial connection would use it up.
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    ::poll(nullptr, 0, 2);
  }
  return true;
}

// Runs the server as a child process with its output and errors in files of its own. The member
// initialisers run before the constructor body and in the order of declaration, so `files` must
// stay above the two paths built from it.
struct SocketServer {
  explicit SocketServer(const std::string& name, std::optional<uid_t> user = std::nullopt,
                        const std::string& program = test::kMcpProgram) {
    // Standard input is at its end from the start, so requests can reach the server only through
    // the socket.
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    pid = test::spawnMcp({"--transport", "pipe", "--pipe-name", name}, in, out, err, user, program);
    ::close(in);
    ::close(out);
    ::close(err);
  }
  ~SocketServer() {
    // After wait() the pid is -1, and kill() with -1 would signal every process this user may
    // signal. The test for a positive pid prevents that and a second wait for the same child.
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      test::waitForExit(pid);
    }
  }
  // Blocks until the server ends by itself or by a signal. The tests expect 0 after a served
  // client and 3 when the server could not take its name.
  int wait() {
    const int code = test::waitForExit(pid);
    pid = -1;
    return code;
  }
  // The text is complete only once the server has ended, so tests call wait() first.
  std::string errors() const { return test::readFileBytes(errFile); }
  std::string output() const { return test::readFileBytes(outFile); }

  test::TempDir files;
  std::filesystem::path outFile = files / "out";
  std::filesystem::path errFile = files / "err";
  pid_t pid = -1;
};

// Printed before the socket is attempted, so it also comes first in the errors of a server that
// then fails.
const std::string kSocketReady =
    "Kalvenor MCP v1.5.50f ready; transport=pipe; commit=preview-only\n";

// The variable takes its value from `runtime`, so the directory is declared first and outlives it.
// `folder` is only a path here: the server is expected to create it, and mcpPipePath in this
// process must arrive at the same place.
struct McpSocket : ::testing::Test {
  test::TempDir runtime;
  test::ScopedVariable variable{"XDG_RUNTIME_DIR", runtime.path().c_str()};
  std::filesystem::path folder = runtime / "kalvenor" / "mcp";
};

// lstat judges a link itself and not its target. The mask drops the file type and keeps the
// permission bits, so a socket with mode 0140600 gives 0600.
mode_t modeOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST_F(McpSocket, ServesOneClientInOrderUntilItLeaves) {
  SocketServer server("t1");
  const std::filesystem::path socket = folder / "t1.sock";
  ASSERT_TRUE(appears(socket));
  // Checked before a client connects: once one is served the socket file is gone.
  EXPECT_EQ(modeOf(socket), 0600u);
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(runtime / "kalvenor"), 0700u);
  const int client = connectWhenReady(socket);
  ASSERT_GE(client, 0);
  // One buffer serves all reads of this connection, because a stream may deliver two replies at
  // once and the second must not be lost.
  std::string pending;
  // Two requests in one write, then one split over two writes.
  ASSERT_TRUE(test::writeAll(client, ping(1) + "\n" + ping(2) + "\n"));
  EXPECT_EQ(test::readLine(client, pending), pong(1));
  EXPECT_EQ(test::readLine(client, pending), pong(2));
  const std::string third = ping(3) + "\n";
  // The first nine bytes are {"jsonrpc without the closing quote, so the server has to keep the
  // fragment until the newline arrives.
  ASSERT_TRUE(test::writeAll(client, third.substr(0, 9)));
  ASSERT_TRUE(test::writeAll(client, third.substr(9)));
  EXPECT_EQ(test::readLine(client, pending), pong(3));

  // The served client has the name to itself: no second client, no second server.
  EXPECT_EQ(connectOnce(socket), -1);
  // The socket file is already gone, so something other than that file must keep the second server
  // from taking the name.
  SocketServer second("t1");
  EXPECT_EQ(second.wait(), 3);
  EXPECT_EQ(second.errors(), kSocketReady + "Kalvenor MCP: CreateNamedPipeW failed: 98\n");

  // After a half-close the unterminated request is still answered.
  ASSERT_TRUE(test::writeAll(client, ping(4)));
  ::shutdown(client, SHUT_WR);
  EXPECT_EQ(test::readLine(client, pending), pong(4));
  // The empty line means that the server has closed its side after the last reply.
  EXPECT_EQ(test::readLine(client, pending), "");
  ::close(client);
  EXPECT_EQ(server.wait(), 0);
  EXPECT_EQ(server.errors(), kSocketReady + "Kalvenor MCP: local named pipe client connected\n");
  // With this transport the replies go over the socket alone and nothing may leak to standard
  // output.
  EXPECT_EQ(server.output(), "");
  EXPECT_FALSE(std::filesystem::exists(socket));
}

TEST_F(McpSocket, AKilledServerLeavesNothingThatBlocksTheName) {
  const std::filesystem::path socket = folder / "t1.sock";
  {
    // SIGKILL cannot be caught, so the server gets no chance to remove its files.
    SocketServer killed("t1");
    ASSERT_TRUE(appears(socket));
    ::kill(killed.pid, SIGKILL);
    // Waiting here makes sure the process is gone, and its locks with it, before the next server
    // starts.
    killed.wait();
  }
  // Its socket file stays behind, and its lock file, which nobody holds now.
  ASSERT_TRUE(std::filesystem::exists(socket));
  EXPECT_TRUE(std::filesystem::exists(folder / "t1.lock"));
  SocketServer server("t1");
  // appears() would be no use here, as the old file is already there. Connecting to it fails until
  // the new server has bound its own socket.
  const int client = connectWhenReady(folder / "t1.sock");
  ASSERT_GE(client, 0);
  std::string pending;
  ASSERT_TRUE(test::writeAll(client, std::string(kPing) + "\n"));
  EXPECT_EQ(test::readLine(client, pending), kPong);
  ::close(client);
  EXPECT_EQ(server.wait(), 0);
}

TEST_F(McpSocket, NamesStayInsideTheFolder) {
  // The Windows pipe prefix is dropped and the rest becomes the file name. An empty rest, with or
  // without the prefix, gives the default name.
  EXPECT_EQ(mcpPipePath("\\\\.\\pipe\\t2"), folder / "t2.sock");
  EXPECT_EQ(mcpPipePath(""), folder / "Kalvenor.MCP.sock");
  EXPECT_EQ(mcpPipePath("\\\\.\\pipe\\"), folder / "Kalvenor.MCP.sock");
  EXPECT_EQ(mcpPipePath("a-b_c.9"), folder / "a-b_c.9.sock");
  // 64 characters is the longest name accepted; the list below holds one of 65.
  EXPECT_EQ(mcpPipePath(std::string(64, 'a')), folder / (std::string(64, 'a') + ".sock"));
  // The explicit length 3 keeps the zero byte inside the last name; without it the string would
  // end after "a" and be a valid name.
  const std::vector<std::string> badNames = {
      "../x", "a/b", "..", ".", "a b", std::string(65, 'a'), std::string("a\0b", 3)};
  for (const std::string& bad : badNames) {
    EXPECT_FALSE(mcpPipePath(bad)) << bad;
  }
  for (const char* bad : {"../x", "a/b", ".."}) {
    SocketServer server(bad);
    EXPECT_EQ(server.wait(), 3);
    EXPECT_EQ(server.errors(), kSocketReady + "Kalvenor MCP: CreateNamedPipeW failed: 22\n");
    // The name is refused before any folder is made.
    EXPECT_FALSE(std::filesystem::exists(runtime / "kalvenor")) << bad;
  }
  // The name of 64 characters is valid by itself, but the whole path is not usable: 61 for the
  // added folder, 14 for /kalvenor/mcp/ and 69 for the file make 144 bytes even before the runtime
  // path, more than a Linux socket address holds.
  const std::string longRuntime = (runtime / std::string(60, 'r')).string();
  std::filesystem::create_directory(longRuntime);
  {
    test::ScopedVariable deeper("XDG_RUNTIME_DIR", longRuntime.c_str());
    SocketServer tooLong(std::string(64, 'a'));
    EXPECT_EQ(tooLong.wait(), 3);
    EXPECT_EQ(tooLong.errors(), kSocketReady + "Kalvenor MCP: CreateNamedPipeW failed: 36\n");
  }
}

TEST_F(McpSocket, RefusesFoldersOthersCouldReach) {
  // Made ahead of the server, so that it meets an existing folder instead of creating its own with
  // mode 0700.
  std::filesystem::create_directories(folder);
  ::chmod(folder.c_str(), 0755);
  SocketServer server("t1");
  EXPECT_EQ(server.wait(), 3);
  EXPECT_EQ(server.errors(), kSocketReady + "Kalvenor MCP: CreateNamedPipeW failed: 13\n");
  // remove() throws on a folder that is not empty, so this also shows that the refused server left
  // nothing in it.
  std::filesystem::remove(folder);
  // The link leads to a real directory, so a check that followed links would see nothing unusual.
  std::filesystem::create_directory_symlink(runtime.path(), folder);
  SocketServer linked("t1");
  EXPECT_EQ(linked.wait(), 3);
  EXPECT_EQ(linked.errors(), kSocketReady + "Kalvenor MCP: CreateNamedPipeW failed: 13\n");
}

// Only root can run a server and a client as another user.
TEST_F(McpSocket, RefusesAClientOfAnotherUser) {
  const std::optional<test::OtherUser> nobody = test::findUser("nobody");
  if (::geteuid() != 0 || !nobody) GTEST_SKIP() << "needs root and the user nobody";
  // An empty answer means the user can reach the path; otherwise the text is the reason shown with
  // the skip.
  const std::string reach = test::whyUserCannotReach(*nobody, runtime.path(), false);
  if (!reach.empty()) GTEST_SKIP() << "the runtime folder is out of reach: " << reach;
  // A build inside a private home is out of nobody's reach; a copy of the server is not.
  std::optional<test::StagedProgram> staged;
  std::string program = test::kMcpProgram;
  if (!test::whyUserCannotReach(*nobody, program, true).empty()) {
    staged.emplace(*nobody, program);
    if (!staged->ready()) GTEST_SKIP() << "no copy of the server can be run: " << staged->why();
    program = staged->path();
  }
  const uid_t user = nobody->uid;
  // The server runs as nobody and must be able to create its folders here. The user id also serves
  // as the group id, as it does in the child below.
  ASSERT_EQ(::chown(runtime.path().c_str(), user, user), 0);
  SocketServer server("t1", user, program);
  const std::filesystem::path socket = folder / "t1.sock";
  // Root passes the 0600 mode of the socket file, so the connection succeeds and the server itself
  // has to refuse this client.
  const int root = connectWhenReady(socket);
  ASSERT_GE(root, 0);
  std::string pending;
  // The result is not checked because the server may already have hung up; the empty read that
  // follows is the proof.
  test::writeAll(root, std::string(kPing) + "\n");
  EXPECT_EQ(test::readLine(root, pending), "");
  ::close(root);
  // A client run as nobody is served.
  const pid_t client = ::fork();
  if (client == 0) {
    // The group is changed first, since a process that has given up root may no longer change it.
    if (::setgid(user) != 0 || ::setuid(user) != 0) ::_exit(2);
    const int fd = connectWhenReady(socket);
    std::string rest;
    // The child reports only through its exit code. It leaves with _exit so that no destructor
    // runs in it; ~SocketServer would kill the server the parent still uses.
    const bool answered = fd >= 0 && test::writeAll(fd, std::string(kPing) + "\n") &&
                          test::readLine(fd, rest) == kPong;
    ::_exit(answered ? 0 : 1);
  }
  EXPECT_EQ(test::waitForExit(client), 0);
  // The refused client did not count as the one client: the server went on to serve the next and
  // then ended normally.
  EXPECT_EQ(server.wait(), 0);
  EXPECT_EQ(server.errors(),
            "Kalvenor MCP v1.5.50f ready; transport=pipe; commit=preview-only\n"
            "Kalvenor MCP: refused local client of another user\n"
            "Kalvenor MCP: local named pipe client connected\n");
}

}  // namespace
}  // namespace kv
