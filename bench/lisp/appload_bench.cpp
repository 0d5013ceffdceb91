// APPLOAD and the LISP library at the sizes the caps allow: discovery of a 10,000-entry folder
// tree beside GNU find listing the same extensions, the library scan of 2,000 scripts (files
// per second), and a typed C: command through the window with one COMMAND call to the CAD side
// (milliseconds per run). The scan and the command round trip have no outside peer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_window.h"
#include "lisp/appload/appload_discovery.h"
#include "lisp/library/lisp_folder_scan.h"
#include "platform/process/restricted_process.h"
#include "platform/ui/virtual_keys.h"
#include "tests/support/recording_window_host.h"
#include "tests/support/temp_dir.h"

namespace {

// Three levels of ten folders each (1,110 folders) and files in the 1,000 deepest until the tree
// holds 10,000 entries; one file in three has a resource extension (below the 4,096 cap).
constexpr int kTreeEntries = 10000;
constexpr int kTreeBranching = 10;
constexpr int kScripts = 2000;

void writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// prefix followed by the number, then suffix.
std::string numbered(const char* prefix, int number, const char* suffix = "") {
  std::string text(prefix);
  text += std::to_string(number);
  text += suffix;
  return text;
}

struct DiscoveryTree {
  kv::test::TempDir temp;
  std::filesystem::path root = temp / "tree";
  std::uint64_t resources = 0;

  DiscoveryTree() {
    static const char* const kExtensions[] = {".lin", ".lsp", ".fas", ".txt", ".dwg",
                                              ".pdf", ".png", ".csv", ".bak"};
    std::vector<std::filesystem::path> leaves;
    for (int a = 0; a < kTreeBranching; ++a)
      for (int b = 0; b < kTreeBranching; ++b)
        for (int c = 0; c < kTreeBranching; ++c) {
          leaves.push_back(root / numbered("a", a) / numbered("b", b) / numbered("c", c));
          std::filesystem::create_directories(leaves.back());
        }
    const int folders = kTreeBranching + kTreeBranching * kTreeBranching +
                        kTreeBranching * kTreeBranching * kTreeBranching;
    for (int i = 0; i < kTreeEntries - folders; ++i) {
      const int kind = i % 9;
      writeText(
          leaves[static_cast<std::size_t>(i) % leaves.size()] / numbered("f", i, kExtensions[kind]),
          "; data\n");
      if (kind < 3) ++resources;
    }
  }
};

DiscoveryTree& discoveryTree() {
  static DiscoveryTree tree;
  return tree;
}

void BM_ApploadDiscovery(benchmark::State& state) {
  DiscoveryTree& tree = discoveryTree();
  std::uint64_t found = 0;
  for (auto _ : state) {
    const kv::ApploadDiscovery discovery = kv::discoverApploadResources({tree.root});
    if (discovery.truncated) {
      state.SkipWithError("the tree reached a cap");
      return;
    }
    found = discovery.resources.size();
  }
  if (found != tree.resources) state.SkipWithError("resources miscounted");
  state.counters["resources"] = static_cast<double>(found);
  state.SetItemsProcessed(state.iterations() * kTreeEntries);
}
BENCHMARK(BM_ApploadDiscovery)->Unit(benchmark::kMillisecond)->UseRealTime();

// GNU find listing the same extensions to a file, started through the restricted launcher.
void BM_FindPeer(benchmark::State& state) {
  DiscoveryTree& tree = discoveryTree();
  const std::filesystem::path find = "/usr/bin/find";
  if (!std::filesystem::exists(find)) {
    state.SkipWithError("GNU find is not installed");
    return;
  }
  std::vector<std::string> argv = {
      find.string(), tree.root.string(), "-maxdepth", "5", "-type", "f", "("};
  const char* const kPatterns[] = {"*.shx", "*.ttf", "*.otf", "*.ttc",
                                   "*.lin", "*.lsp", "*.fas", "*.vlx"};
  for (const char* pattern : kPatterns) {
    if (argv.back() != "(") argv.push_back("-o");
    argv.insert(argv.end(), {"-iname", pattern});
  }
  argv.insert(argv.end(), {")", "-fprint", (tree.temp / "found.txt").string()});
  for (auto _ : state) {
    kv::platform::RestrictedProcess process;
    if (!kv::platform::launchRestrictedProcess(process, argv, tree.temp.path()) ||
        process.wait(std::chrono::seconds(60)) != 0) {
      state.SkipWithError("find failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kTreeEntries);
}
BENCHMARK(BM_FindPeer)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same find over an empty folder: what starting it through the launcher costs, so that the
// peer's walk alone can be told from its start.
void BM_FindPeerStartOnly(benchmark::State& state) {
  DiscoveryTree& tree = discoveryTree();
  const std::filesystem::path empty = tree.temp / "empty";
  std::filesystem::create_directories(empty);
  const std::vector<std::string> argv = {"/usr/bin/find", empty.string(),
                                         "-maxdepth",     "5",
                                         "-type",         "f",
                                         "-fprint",       (tree.temp / "none.txt").string()};
  for (auto _ : state) {
    kv::platform::RestrictedProcess process;
    if (!kv::platform::launchRestrictedProcess(process, argv, tree.temp.path()) ||
        process.wait(std::chrono::seconds(60)) != 0) {
      state.SkipWithError("find failed");
      return;
    }
  }
}
BENCHMARK(BM_FindPeerStartOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibraryScan(benchmark::State& state) {
  kv::test::TempDir temp;
  const std::filesystem::path library = temp / "lisp_library";
  std::filesystem::create_directories(library);
  for (int i = 0; i < kScripts; ++i)
    writeText(library / numbered("tool", i, ".lsp"),
              ";;; Draws part " + std::to_string(i) + "\n;;; of the test set\n(defun c:tool" +
                  std::to_string(i) +
                  " (/ a b) (setq a (list 0 0) b (list 10 0)) (command \"LINE\" a b \"\"))\n");
  kv::LispLibrary lisp;
  std::string error;
  for (auto _ : state) {
    if (!kv::scanLispFolder(lisp, {library}, &error) || lisp.entries.size() != kScripts) {
      state.SkipWithError("the scan failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kScripts);
}
BENCHMARK(BM_LibraryScan)->Unit(benchmark::kMillisecond);

void BM_TypedLispCommand(benchmark::State& state) {
  kv::test::TempDir temp;
  std::filesystem::create_directories(temp / "program" / "lisp_library");
  std::filesystem::create_symlink(KV_LISP_WORKER_PATH, temp / "program" / "kalvenor_lisp_worker");
  writeText(temp / "program" / "lisp_library" / "box.lsp",
            "(defun c:box () (command \"LINE\" (list 0 0) (list 10 0) \"\"))\n");
  kv::test::RecordingWindowHost host;
  kv::ui::AppWindow window(host);
  window.lispHost.lispHostFolders =
      kv::ui::LispHostFolders{temp / "program", temp / "settings", {}};
  if (!window.create()) {
    state.SkipWithError("the window could not be created");
    return;
  }
  window.switchLispScript(window.lispHost.lispLibrary.entries.at(0).id, true);
  kv::platform::ui::WindowMessage enter;
  enter.id = kv::platform::ui::kWmKeyDown;
  enter.wParam = kv::platform::ui::kVkReturn;
  for (auto _ : state) {
    host.commandLine = "BOX";
    window.handleCommandLineMessage(enter);
    if (window.statusText != "LISP completed: T") {
      state.SkipWithError(("the command did not complete: " + window.statusText).c_str());
      return;
    }
  }
  state.counters["lines"] = static_cast<double>(window.document.store.lines.size());
}
// Wall time: the worker runs in another process.
BENCHMARK(BM_TypedLispCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
