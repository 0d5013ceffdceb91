"""Runs the layering check on the repository and on small trees that break its rules."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

REPO = pathlib.Path(__file__).resolve().parents[2]
CHECKER = REPO / "scripts" / "check_layering.py"

# Three libraries, kv_mid_top -> kv_mid -> kv_low, and kv_side that none uses, with the cases the
# rules must let through: an include reached through a used library, an internal folder of a
# library, a sub-folder library, a toolkit library over headless ones, tests that include anything
# and a package folder that is not ours; headers found beside the including file, by ".." within
# its own library and in angle brackets; an outside package under LIBRARIES.
TREE = {
    "low/CMakeLists.txt": "# The bottom.\nkv_folder_library(kv_low\n  SOURCES\n    low.cpp\n"
                          "    internal/detail.cpp\n  LIBRARIES ZLIB::ZLIB\n)\n",
    "low/low.h": "#pragma once\n",
    "low/low.cpp": '#include "low/low.h"\n#include "internal/detail.h"\n',
    "low/internal/detail.h": "#pragma once\n",
    "low/internal/detail.cpp": '#include "low/internal/detail.h"\n#include "../low.h"\n',
    "mid/CMakeLists.txt": "kv_folder_library(kv_mid\n  SOURCES\n    mid.cpp # the one file\n"
                          "  USES kv_low\n)\n\nadd_subdirectory(top)\n",
    "mid/mid.h": '#pragma once\n\n#include "low/low.h"\n',
    "mid/mid.cpp": '#include "mid/mid.h"\n#include <vector>\n',
    "mid/top/CMakeLists.txt": "kv_folder_library(kv_mid_top GUI SOURCES top.cpp USES kv_mid)\n",
    "mid/top/top.h": "#pragma once\n",
    "mid/top/top.cpp": '#include "mid/top/top.h"\n#include <mid/mid.h>\n#include "low/low.h"\n',
    "side/CMakeLists.txt": "kv_folder_library(kv_side SOURCES side.cpp)\n",
    "side/side.cpp": "int side() { return 0; }\n",
    "tests/mid/top_test.cpp": '#include "mid/top/top.h"\n',
    "mid/bridge/node_modules/pkg/addon.h": '#include "mid/top/top.h"\n',
}


class LayeringCheckTest(unittest.TestCase):
    def setUp(self):
        self.fresh_tree()

    def fresh_tree(self):
        # The tree sits one folder down, so that an include can climb out of it.
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.root = pathlib.Path(scratch.name) / "tree"
        (self.root.parent / "beside.h").write_text("#pragma once\n", encoding="utf-8")
        for relative, text in TREE.items():
            self.write(relative, text)

    def write(self, relative: str, text: str):
        path = self.root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")

    def run_checker(self, root: pathlib.Path | None = None) -> subprocess.CompletedProcess:
        return subprocess.run([sys.executable, str(CHECKER), "--root", str(root or self.root)],
                              capture_output=True, text=True, timeout=120)

    def assert_fails_with(self, line: str):
        result = self.run_checker()
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertEqual(result.stdout.splitlines(), [line])

    def test_repository_keeps_its_declarations(self):
        result = self.run_checker(REPO)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_small_tree_keeps_its_declarations(self):
        result = self.run_checker()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout, "")

    def test_include_outside_the_used_libraries_names_file_and_include(self):
        cases = [
            ("upward", "low/low.cpp", '#include "low/low.h"\n#include "mid/mid.h"\n',
             'low/low.cpp:2: includes "mid/mid.h" of kv_mid, which kv_low does not use'),
            ("into a sub-folder library", "mid/mid.cpp", '#include "mid/top/top.h"\n',
             'mid/mid.cpp:1: includes "mid/top/top.h" of kv_mid_top, which kv_mid does not use'),
            ("into a folder of no library", "low/internal/detail.h",
             '#pragma once\n#include "tests/mid/top_test.cpp"\n',
             'low/internal/detail.h:2: includes "tests/mid/top_test.cpp", which belongs to no '
             "library"),
            # Every library has the root as an include folder, so these compile too.
            ("in angle brackets", "low/low.cpp", "#include <vector>\n#include <mid/mid.h>\n",
             "low/low.cpp:2: includes <mid/mid.h> of kv_mid, which kv_low does not use"),
            ("found beside the including file", "mid/mid.cpp", '#include "top/top.h"\n',
             'mid/mid.cpp:1: includes "top/top.h" (mid/top/top.h) of kv_mid_top, which kv_mid '
             "does not use"),
            ("by .. into a library not used", "low/internal/detail.cpp",
             '#include "../../mid/mid.h"\n',
             'low/internal/detail.cpp:1: includes "../../mid/mid.h" (mid/mid.h), which leaves '
             'kv_low by ".."; headers of other libraries are named from the root'),
            ("by .. into a used library", "mid/top/top.cpp", '#include "../mid.h"\n',
             'mid/top/top.cpp:1: includes "../mid.h" (mid/mid.h), which leaves kv_mid_top by '
             '".."; headers of other libraries are named from the root'),
            ("by .. out of the tree", "low/low.cpp",
             '#include "low/low.h"\n#include "../../beside.h"\n',
             'low/low.cpp:2: includes "../../beside.h" (outside the tree), which leaves kv_low by '
             '".."; headers of other libraries are named from the root'),
        ]
        for name, relative, text, expected in cases:
            with self.subTest(name):
                self.fresh_tree()
                self.write(relative, text)
                self.assert_fails_with(expected)

    def test_cycle_of_uses_is_named(self):
        self.write("low/CMakeLists.txt", "kv_folder_library(kv_low SOURCES low.cpp "
                                         "internal/detail.cpp USES kv_mid_top)\n")
        self.write("low/low.cpp", '#include "mid/top/top.h"\n')
        result = self.run_checker()
        self.assertEqual(result.returncode, 1)
        self.assertIn("uses form a cycle: kv_low -> kv_mid_top -> kv_mid -> kv_low",
                      result.stdout.splitlines())

    def test_folder_library_linked_as_an_outside_package_counts_as_a_use(self):
        # Linked under LIBRARIES, the toolkit library above would reach every headless program.
        self.write("low/CMakeLists.txt", "kv_folder_library(kv_low SOURCES low.cpp "
                                         "internal/detail.cpp LIBRARIES ZLIB::ZLIB kv_mid_top)\n")
        self.write("low/low.cpp", '#include "low/low.h"\n#include "mid/top/top.h"\n')
        result = self.run_checker()
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertEqual(result.stdout.splitlines(), [
            "low/CMakeLists.txt: kv_low is headless but uses kv_mid_top, which needs the window "
            "toolkit",
            "uses form a cycle: kv_low -> kv_mid_top -> kv_mid -> kv_low"])

    def test_folder_of_no_library_is_named_once(self):
        self.write("loose/thing.cpp", "int thing() { return 1; }\n")
        self.write("loose/deeper/more.cpp", "int more() { return 2; }\n")
        self.assert_fails_with("loose/: source folder belongs to no library (no kv_folder_library "
                               "in its CMakeLists.txt or a parent folder's)")

    def test_declaration_that_does_not_match_its_folder_is_named(self):
        top = "mid/top/CMakeLists.txt"
        cases = [
            ("misnamed", top, "kv_folder_library(kv_top GUI SOURCES top.cpp USES kv_mid)\n",
             f"{top}: library kv_top of mid/top/ must be named kv_mid_top"),
            ("source of a sub-folder library", "mid/CMakeLists.txt",
             "kv_folder_library(kv_mid SOURCES mid.cpp top/top.cpp USES kv_low)\n",
             "mid/CMakeLists.txt: kv_mid compiles top/top.cpp, which belongs to kv_mid_top"),
            ("source outside the folder", top,
             "kv_folder_library(kv_mid_top GUI SOURCES top.cpp ../mid.cpp USES kv_mid)\n",
             f"{top}: kv_mid_top compiles ../mid.cpp, which is not a file of its folder"),
            ("use of no library", top,
             "kv_folder_library(kv_mid_top GUI SOURCES top.cpp USES kv_mid kv_nowhere)\n",
             f"{top}: kv_mid_top uses kv_nowhere, which no folder declares"),
            ("use no file needs", top,
             "kv_folder_library(kv_mid_top GUI SOURCES top.cpp USES kv_mid kv_side)\n",
             f"{top}: kv_mid_top uses kv_side, but none of its files includes a header of it"),
            ("headless over the toolkit", "low/CMakeLists.txt",
             "kv_folder_library(kv_low GUI SOURCES low.cpp internal/detail.cpp)\n",
             "mid/CMakeLists.txt: kv_mid is headless but uses kv_low, which needs the window "
             "toolkit"),
            ("two libraries in one folder", top,
             "kv_folder_library(kv_mid_top GUI SOURCES top.cpp USES kv_mid)\n"
             "kv_folder_library(kv_mid_top_extra SOURCES top.cpp)\n",
             f"{top}: declares kv_mid_top, kv_mid_top_extra; a folder holds one library"),
        ]
        for name, relative, text, expected in cases:
            with self.subTest(name):
                self.fresh_tree()
                self.write(relative, text)
                self.assert_fails_with(expected)


if __name__ == "__main__":
    unittest.main()
