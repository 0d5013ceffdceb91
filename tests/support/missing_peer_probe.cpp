// Cases for missing_peer_test.py, which runs this program with a filter and reads its exit code:
// one passes, one skips for a missing peer, one skips by design, one fails.
#include "tests/support/missing_peer.h"

TEST(Probe, Passes) {
  EXPECT_TRUE(true);
}

// Under an if without braces, as the callers write it.
TEST(Probe, SkipsForAMissingPeer) {
  const bool ezdxfMissing = true;
  if (ezdxfMissing) KV_SKIP_WITHOUT_PEER() << "no ezdxf here";
  ADD_FAILURE() << "ran past its skip";
}

TEST(Probe, SkipsByDesign) {
  GTEST_SKIP() << "runs elsewhere";
}

TEST(Probe, Fails) {
  ADD_FAILURE() << "fails on purpose";
}
