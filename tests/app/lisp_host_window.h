// A canvas window whose LISP host works in a temporary program folder holding the real worker,
// with its own settings folder and APPLOAD cache.
#pragma once

#include <filesystem>
#include <string>

#include "tests/app/canvas_window.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv::ui {

struct LispHostWindow : CanvasWindow {
  explicit LispHostWindow(bool withWorker = true) {
    std::filesystem::create_directories(program() / "lisp_library");
    std::filesystem::create_directories(temp / "settings");
    if (withWorker)
      std::filesystem::create_symlink(KV_LISP_WORKER_PATH, program() / "kalvenor_lisp_worker");
    window.lispHost.lispHostFolders =
        LispHostFolders{program(), temp / "settings", temp / "appload"};
  }
  std::filesystem::path program() const { return temp / "program"; }
  std::filesystem::path settingsFile(const char* name) const { return temp / "settings" / name; }
  void script(const std::string& name, const std::string& source) {
    const std::filesystem::path path = program() / "lisp_library" / name;
    std::filesystem::create_directories(path.parent_path());
    test::writeFileBytes(path, source);
  }
  // Indexes the library and switches the named scripts on, as the LISP panel does.
  void switchOn(std::initializer_list<const char*> names) {
    window.indexLispLibrary();
    for (const char* name : names)
      for (const LispLibraryEntry& entry : window.lispHost.lispLibrary.entries)
        if (entry.name == name) window.switchLispScript(entry.id, true);
  }
  const LispLibraryEntry& entry(const std::string& name) const {
    for (const LispLibraryEntry& e : window.lispHost.lispLibrary.entries)
      if (e.name == name) return e;
    throw std::runtime_error("no LISP entry " + name);
  }

  test::TempDir temp;
};

}  // namespace kv::ui
