// The main of every GoogleTest program: a run whose cases passed but some skipped for a missing
// peer ends with the skip code instead of 0.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/missing_peer.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  if (result != 0 || !kv::test::missingPeerNoted()) return result;
  std::printf("Skipped: cases above need a program or package this machine does not have\n");
  return kv::test::kSkippedExitCode;
}
