// kalvenor_cli: the console program. Commands come on standard input, one per line; answers go
// to standard output.
#include <csignal>
#include <iostream>

#include "cli/cli_session.h"

int main() {
  // A reader that goes away makes writes fail, which ends the program with exit code 1.
  std::signal(SIGPIPE, SIG_IGN);
  std::ios::sync_with_stdio(false);
  return kv::runCliSession(std::cin, std::cout);
}
