// What the side panel's LISP library view shows, assembled by the window for each frame from
// its library state. Everything pointed to is owned by the window and valid for the frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lisp/lisp_library_entry.h"

namespace kv::ui {

struct LispLibraryView {
  const std::vector<LispLibraryEntry>* entries = nullptr;  // in listing order; may be null
  std::string folder;            // the library folder; empty when it is not available
  bool lispViewActive = false;   // the "LISP" button is chosen over "Object"
  std::uint64_t firstRow = 0;    // index of the first listed script
  std::uint64_t selectedId = 0;  // 0 when none
  bool keyCapture = false;       // "Set Key" waits for the next key press
  // Non-empty while a command-name collision waits for the user's decision.
  std::string collisionMessage;
  bool offerKeepCad = false;
  bool offerNextCandidate = false;
};

}  // namespace kv::ui
