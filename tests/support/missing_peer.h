// Skipping a case that cannot run here because a program or package it talks to (ezdxf, the
// Node packages of a bridge, the print scheduler's filters) is missing. The test program then
// ends with kSkippedExitCode once every case that ran passed, so CTest lists it as skipped, not
// passed: a machine without the peer must not look like one that checked it.
//
//   if (!ezdxfImports()) KV_SKIP_WITHOUT_PEER() << "no Python with ezdxf";
#pragma once

#include <gtest/gtest.h>

namespace kv::test {

// The code CTest is told means "skipped" (SKIP_RETURN_CODE of every GoogleTest program).
inline constexpr int kSkippedExitCode = 77;

// Whether a case of this process skipped for a missing peer.
inline bool& missingPeerNoted() {
  static bool noted = false;
  return noted;
}

// Notes the skip; the text is the first line of the skip's message, the reason the next.
inline const char* noteMissingPeer() {
  missingPeerNoted() = true;
  return "a peer is missing:";
}

}  // namespace kv::test

// Used like GTEST_SKIP(), the reason streamed after it.
#define KV_SKIP_WITHOUT_PEER() GTEST_SKIP_(::kv::test::noteMissingPeer())
