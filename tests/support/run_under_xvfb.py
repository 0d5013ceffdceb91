#!/usr/bin/env python3
"""Runs one test program on a private Xvfb server (see xvfb_session.py) and exits with its code.

Usage: run_under_xvfb.py <lsan-suppressions> <program> [arguments...]
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xvfb_session  # noqa: E402


def main():
    suppressions, command = sys.argv[1], sys.argv[2:]
    with tempfile.TemporaryDirectory(prefix="kalvenor-xvfb-") as root:
        env = xvfb_session.private_environment(root, suppressions)
        server, env["DISPLAY"] = xvfb_session.start_xvfb(env)
        try:
            result = subprocess.run(command, env=env, timeout=120)
        finally:
            server.kill()
            server.wait()
    sys.exit(result.returncode)


if __name__ == "__main__":
    main()
