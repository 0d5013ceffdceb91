"""What the window benchmarks share: the build's programs found by name, tools run with a bound
on their time, programs stopped, and a private Xvfb server with a fresh HOME for each
measurement."""

import os
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from xvfb_session import private_environment, start_xvfb  # noqa: E402

WAIT_MS = 120000
TITLE = "Kalvenor Vintorela v1.5.50f - *"
CANVAS = "212825"
# The canvas centre of the window at 1500 x 920.
CENTRE = (633, 447)


def arguments(default_count):
    """The build folder (default build/release) and the count the command line gives, and the
    program in that build; the script ends when it is missing."""
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "release")
    count = int(sys.argv[2]) if len(sys.argv) > 2 else default_count
    kalvenor = os.path.join(build, "bin", "kalvenor")
    if not os.access(kalvenor, os.X_OK):
        sys.exit("%s: build %s first (bin/kalvenor is missing)"
                 % (os.path.basename(sys.argv[0]), build))
    return build, count, kalvenor


def find(build, name):
    """The executable of that name below the build folder; the script ends when there is none."""
    for folder, _, files in os.walk(build):
        if name in files and os.access(os.path.join(folder, name), os.X_OK):
            return os.path.join(folder, name)
    sys.exit("%s: build %s first (%s is missing)" % (os.path.basename(sys.argv[0]), build, name))


def run(arguments, env, timeout=WAIT_MS / 1000 + 10):
    return subprocess.run(arguments, env=env, capture_output=True, timeout=timeout)


def stop(program):
    if program.poll() is None:
        program.kill()
    program.wait()


def on_own_server(root, name, action, prepare=None):
    """action(env) with env naming a private server and a fresh HOME below root/name; prepare(env),
    when given, runs first, before the server starts."""
    env = private_environment(os.path.join(root, name), "/dev/null")
    if prepare:
        prepare(env)
    server, display = start_xvfb(env)
    try:
        env["DISPLAY"] = display
        return action(env)
    finally:
        server.kill()
        server.wait()
