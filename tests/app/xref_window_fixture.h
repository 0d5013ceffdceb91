// A window on the recording host whose reference task can be held at its hook, with reference
// source files on disk: "a.dxf" (one line) in a folder of the test's own.
#pragma once

#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "tests/app/created_window.h"
#include "tests/dxf/import/dxf_drawing_text.h"
#include "tests/support/temp_dir.h"
#include "xref/reference_paths.h"

namespace kv::ui {

inline std::string oneLineDxfText(const std::string& to) {
  test::DxfDrawingText drawing;
  drawing.entities = test::lineRecord("0", to);
  return drawing.text();
}

struct XrefWindow : CreatedWindow {
  XrefWindow() {
    root = canonicalPath(dir.path());
    test::writeFile(root / "a.dxf", oneLineDxfText("10"));
    hold();
  }
  // The hook counts into this object, so no task may outlive it.
  ~XrefWindow() {
    releaseTask();
    if (window.xrefWorkFuture.valid()) window.xrefWorkFuture.wait();
  }
  // Every task from now on waits at the hook until releaseTask.
  void hold() {
    releaseTask();
    gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> opened = gate->get_future().share();
    window.xrefWork.xrefWorkTaskHook = [opened, this] {
      ++tasksStarted;
      opened.wait();
    };
  }
  void releaseTask() {
    if (gate) gate->set_value();
    gate.reset();
  }
  // Lets the running task finish and delivers its message, as the toolkit would.
  void finishTask() {
    releaseTask();
    if (window.xrefWorkFuture.valid()) window.xrefWorkFuture.wait();
    host.pumpPosted();
  }
  // A reference definition recording path, placed once at the origin with a handle.
  void addReferenceDefinition(const std::string& recordedPath) {
    Document& drawing = window.document;
    const std::uint32_t id = drawing.blocks.addDefinition("REF", "", {0.0, 0.0});
    drawing.blocks.setDefinitionXrefPath(id, true, false, recordedPath);
    drawing.blocks.addInstance(id, {}, 0, 0, "H1");
  }
  std::uint64_t activeTabId() { return window.sessions.findTab()->id; }

  test::TempDir dir;
  std::filesystem::path root;
  std::shared_ptr<std::promise<void>> gate;
  std::atomic<int> tasksStarted{0};
};

}  // namespace kv::ui
