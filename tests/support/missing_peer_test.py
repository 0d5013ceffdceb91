"""The exit code of a GoogleTest program (tests/support/gtest_main.cpp) for CTest: a failure
stays a failure whatever skipped, a skip for a missing peer makes a run that passed a skip (77),
and a skip by design leaves it a pass.

Usage: missing_peer_test.py <missing_peer_probe>
"""

import subprocess
import sys
import unittest

PROBE = None


def run(*cases):
    filter_text = ":".join(f"Probe.{case}" for case in cases)
    done = subprocess.run([PROBE, f"--gtest_filter={filter_text}", "--gtest_brief=1"],
                          capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout


class MissingPeer(unittest.TestCase):
    def test_exit_codes(self):
        cases = [
            (("Passes",), 0),
            (("Passes", "SkipsByDesign"), 0),
            (("Passes", "SkipsForAMissingPeer"), 77),
            (("SkipsForAMissingPeer", "SkipsByDesign"), 77),
            (("SkipsForAMissingPeer", "Fails"), 1),
        ]
        for selected, code in cases:
            with self.subTest(selected):
                found, output = run(*selected)
                self.assertEqual(found, code, output)

    def test_the_skip_names_what_is_missing(self):
        _, output = run("SkipsForAMissingPeer")
        self.assertIn("Skipped\na peer is missing:\nno ezdxf here\n", output)
        self.assertIn("Skipped: cases above need a program or package this machine does not have",
                      output)


if __name__ == "__main__":
    PROBE = sys.argv.pop(1)
    unittest.main()
