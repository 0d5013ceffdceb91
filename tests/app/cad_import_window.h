// A created window whose CAD import task can be held at its start, with drawings written for it
// and the steps that carry an import through to its end as the message loop would.
#pragma once

#include <future>
#include <string>

#include "app/app_window.h"
#include "tests/app/created_window.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace kv::ui {

struct CadImportWindow : CreatedWindow {
  CadImportWindow() {
    window.cadImport.cadImportTaskHook = [gate = gate.get_future().share()] { gate.wait(); };
  }
  // The task ends before the folder it writes into goes.
  ~CadImportWindow() {
    release();
    if (window.pendingCadImport.valid()) window.pendingCadImport.wait();
  }

  // A DXF of the rectangle (0,0)-(1000,500) in four lines.
  std::filesystem::path writeRectangleDxf(const std::string& name) {
    Document drawing;
    Vec2 corners[] = {{0, 0}, {1000, 0}, {1000, 500}, {0, 500}};
    for (int i = 0; i < 4; ++i)
      drawing.store.addLine(corners[i], corners[(i + 1) % 4], drawing.defaultEntityStyle());
    const std::filesystem::path path = dir / name;
    std::string error;
    EXPECT_TRUE(drawing.exportDxf(path, &error)) << error;
    return path;
  }
  // Lets the held task run on.
  void release() {
    if (!released) gate.set_value();
    released = true;
  }
  // Releases the task, waits for it to return and delivers what it posted.
  void complete() {
    release();
    if (window.pendingCadImport.valid()) window.pendingCadImport.wait();
    host.pumpPosted();
  }

  test::TempDir dir;
  // Imported drawings are recorded among the recent previews, here instead of the user's.
  test::ScopedVariable dataHome{"XDG_DATA_HOME", (dir / "data").c_str()};
  std::promise<void> gate;
  bool released = false;
};

}  // namespace kv::ui
