// The suite's private print scheduler for the Xvfb tests: a file-backed KalvenorPDF queue, the
// default, on a scheduler of its own. It writes where the program must look for it and where the
// job's PDF lands, then answers on its standard input until it ends:
//   out:  "server <socket>" and "output <file>", or "skip <reason>" where its filters cannot run
//   in:   "jobs"  waits until every job of the queue has ended, then writes
//                 "ended <count> completed <count>"
// Usage: print_queue_probe <KalvenorPDF.ppd>
#include <cups/cups.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "tests/plot/print/private_cupsd.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kQueue = "KalvenorPDF";
// How long the queue's jobs may take to end.
constexpr auto kJobLimit = 60s;

void reportEndedJobs() {
  const auto deadline = std::chrono::steady_clock::now() + kJobLimit;
  for (;;) {
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, kQueue, 0, CUPS_WHICHJOBS_ALL);
    int ended = 0;
    int completed = 0;
    for (int i = 0; i < count; ++i) {
      ended += jobs[i].state >= IPP_JSTATE_CANCELED;
      completed += jobs[i].state == IPP_JSTATE_COMPLETED;
    }
    cupsFreeJobs(count, jobs);
    if (ended == count || std::chrono::steady_clock::now() > deadline) {
      std::cout << "ended " << ended << " completed " << completed << std::endl;
      return;
    }
    std::this_thread::sleep_for(20ms);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: print_queue_probe <KalvenorPDF.ppd>\n");
    return 2;
  }
  kv::test::PrivateCupsd cupsd;
  if (const std::string why = cupsd.whyFiltersCannotRun(); !why.empty()) {
    std::cout << "skip " << why << std::endl;
    return 0;
  }
  std::string reason;
  if (!cupsd.start(&reason) || !cupsd.addQueue(kQueue, argv[1], &reason) ||
      !cupsd.runClient({"/usr/sbin/lpadmin", "-d", kQueue}, &reason)) {
    std::fprintf(stderr, "scheduler: %s\n", reason.c_str());
    return 3;
  }
  std::cout << "server " << kv::test::privateCupsServer() << "\noutput "
            << cupsd.outputOf(kQueue).string() << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
    if (line == "jobs") reportEndedJobs();
  }
  return 0;
}
