/*
 * Runs a CUPS scheduler as a child process inside a temporary folder and drives it with CUPS
 * command-line programs. start() has to come first: it lays out the folders, writes the two
 * configuration files, points this process's environment at the socket, launches the daemon and
 * polls until the socket accepts a connection. After that addQueue() hands lpadmin to runClient(),
 * and each queue's output goes to a file named after it under out.
 */
#include "tests/plot/print/private_cupsd.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/process/restricted_process.h"
#include "tests/support/user_reach.h"

namespace kv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How long the scheduler may take to listen, and a client program to finish.
constexpr auto kStartLimit = 20s;
constexpr auto kClientLimit = 30s;

void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream(path) << text;
}

// The socket file alone proves nothing, since it can exist with nobody listening, so this makes a
// real connection and closes it without sending anything.
bool socketAnswers(const fs::path& socketPath) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
  const bool connected =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return connected;
}

}  // namespace

std::string privateCupsServer() {
  const char* server = std::getenv("CUPS_SERVER");
  return server ? server : "";
}

// Folder access is checked only as root with an lp account present; in the other cases the answer
// is empty.
std::string PrivateCupsd::whyFiltersCannotRun() const {
  if (::geteuid() != 0) return {};
  const std::optional<OtherUser> lp = findUser("lp");
  if (!lp) return {};
  const std::string why = whyUserCannotReach(*lp, dir_.path(), false);
  return why.empty() ? why : "the print filters run as lp: " + why;
}

bool PrivateCupsd::start(std::string* reason) {
  const fs::path base = dir_.path();
  conf_ = base / "conf";
  for (const char* folder : {"conf", "spool", "spool/tmp", "state", "cache", "log", "out", "home"})
    fs::create_directories(base / folder);
  // As root the scheduler runs its filters as lp, which must reach the spool inside.
  if (::geteuid() == 0)
    fs::permissions(base, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);

  const std::string root = base.string();
  // With Order deny,allow and no Deny line, the policy lets requests through without a password,
  // so lpadmin can add queues. abort-job drops a failing job instead of retrying it or stopping
  // its queue.
  writeFile(conf_ / "cupsd.conf", "Listen " + (conf_ / "cups.sock").string() +
                                      "\n"
                                      "LogLevel info\n"
                                      "Browsing No\n"
                                      "WebInterface No\n"
                                      "ErrorPolicy abort-job\n"
                                      "<Policy default>\n"
                                      "  <Limit All>\n"
                                      "    Order deny,allow\n"
                                      "  </Limit>\n"
                                      "</Policy>\n");
  // addQueue() depends on FileDevice Yes: its queues print to file: destinations, which CUPS
  // refuses by default.
  writeFile(conf_ / "cups-files.conf",
            "ServerRoot " + conf_.string() + "\nRequestRoot " + root + "/spool\nTempDir " + root +
                "/spool/tmp\nStateDir " + root + "/state\nCacheDir " + root + "/cache\nErrorLog " +
                root +
                "/log/error_log\n"
                "AccessLog " +
                root + "/log/access_log\nPageLog " + root + "/log/page_log\nPrintcap " + root +
                "/state/printcap\nFileDevice Yes\n");

  ::setenv("CUPS_SERVER", (conf_ / "cups.sock").c_str(), 1);
  ::setenv("CUPS_SERVERROOT", conf_.c_str(), 1);
  ::setenv("HOME", (base / "home").c_str(), 1);
  ::unsetenv("LPDEST");
  ::unsetenv("PRINTER");

  // Run as root, the scheduler switches to lp for its filters, which needs the capabilities the
  // restricted launcher takes away; it runs as an ordinary child that dies with this process.
  std::string spawnReason;
  // setpriv replaces itself with cupsd and -f keeps cupsd in the foreground, so the child that
  // daemon_ watches is the scheduler itself. If cupsd went to the background, waitUntilListening()
  // would see its child exit and report failure.
  if (!daemon_.start(
          {"/usr/bin/setpriv", "--pdeathsig", "KILL", "--", "/usr/sbin/cupsd", "-f", "-c",
           (conf_ / "cupsd.conf").string(), "-s", (conf_ / "cups-files.conf").string()},
          &spawnReason)) {
    if (reason) *reason = "cupsd did not start: " + spawnReason;
    return false;
  }
  daemon_.closeInput();
  if (!waitUntilListening()) {
    if (reason) *reason = "cupsd is not listening; its error_log:\n" + errorLog();
    stop();
    return false;
  }
  return true;
}

// The process is checked before the socket in each round, so a scheduler that exits over a bad
// configuration fails at once and not after 20 seconds.
bool PrivateCupsd::waitUntilListening() {
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!daemon_.running()) return false;
    if (socketAnswers(conf_ / "cups.sock")) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

void PrivateCupsd::stop() {
  daemon_.stop(0ms);
}

bool PrivateCupsd::runClient(std::vector<std::string> argv, std::string* reason) {
  platform::RestrictedProcess client;
  // Copied before argv is moved away, because the messages below need it; argv must hold at least
  // the program.
  const std::string program = argv.front();
  if (!platform::launchRestrictedProcess(client, std::move(argv), dir_.path() / "home")) {
    if (reason) *reason = program + " did not start";
    return false;
  }
  const int code = client.wait(kClientLimit);
  if (code == 0) return true;
  if (reason) *reason = program + " exited with " + std::to_string(code);
  return false;
}

bool PrivateCupsd::addQueue(const std::string& name, const fs::path& ppd, std::string* reason) {
  // After -p, -E enables the queue and lets it accept jobs; placed before -p it would ask for
  // encryption instead.
  return runClient({"/usr/sbin/lpadmin", "-p", name, "-E", "-v", "file:" + outputOf(name).string(),
                    "-P", ppd.string()},
                   reason);
}

fs::path PrivateCupsd::outputOf(const std::string& queue) const {
  return dir_.path() / "out" / (queue + ".pdf");
}

std::string PrivateCupsd::errorLog() const {
  std::ifstream log(dir_.path() / "log" / "error_log");
  std::ostringstream text;
  text << log.rdbuf();
  return text.str();
}

}  // namespace kv::test
