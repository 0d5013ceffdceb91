// A CUPS scheduler of the test's own: its configuration, spool, state and logs in a private
// folder, listening only on a socket there, with file-backed PDF queues. The spooler of the
// machine is never used: CUPS_SERVER and CUPS_SERVERROOT point at this one.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process/child_process.h"
#include "tests/support/temp_dir.h"

namespace kv::test {

class PrivateCupsd {
 public:
  // Empty when the scheduler can run its filters here. Run as root it runs them as lp, which must
  // pass every folder down to the spool (not so under a private TMPDIR); tests skip with this.
  std::string whyFiltersCannotRun() const;
  // Starts the scheduler and points this process's CUPS at it (HOME too, so lpoptions writes
  // stay in the folder). False with the reason and the scheduler's error_log on failure.
  bool start(std::string* reason);
  // Ends the scheduler and every filter it runs.
  void stop();
  ~PrivateCupsd() { stop(); }

  // Runs a CUPS client program (lpadmin, lpoptions) through the restricted launcher with a
  // time limit; false with its exit code in reason.
  bool runClient(std::vector<std::string> argv, std::string* reason);

  // Adds a queue that writes every job's output to outputOf(name).
  bool addQueue(const std::string& name, const std::filesystem::path& ppd, std::string* reason);
  std::filesystem::path outputOf(const std::string& queue) const;
  std::string errorLog() const;

 private:
  bool waitUntilListening();

  TempDir dir_;
  std::filesystem::path conf_;
  platform::ChildProcess daemon_;
};

// The private scheduler's socket, as the environment names it to CUPS.
std::string privateCupsServer();

}  // namespace kv::test
