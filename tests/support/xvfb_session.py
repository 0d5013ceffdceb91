"""A private Xvfb server for tests that open windows: its own display number (-displayfd), a
fresh HOME and XDG folders, no session bus, and LeakSanitizer suppressions for the toolkit's
one-time allocations. Every wait is bounded; nothing sleeps."""

import contextlib
import os
import select
import subprocess
import time

WAIT_SECONDS = 30
# The exit code of a test that could not run here (a peer it needs is missing): CTest's
# SKIP_RETURN_CODE for it.
SKIPPED = 77


class XvfbError(RuntimeError):
    pass


def private_environment(root, suppressions, first_run_appload_seen=True):
    """The environment of a program started in a fresh HOME. Unless first_run_appload_seen is
    False, the first-run APPLOAD offer counts as made already, so that its question never stands
    over the window."""
    env = {key: value for key, value in os.environ.items()
           if key not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
    for name in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                 "XDG_RUNTIME_DIR"):
        folder = os.path.join(root, name.lower())
        os.makedirs(folder, mode=0o700)
        env[name] = folder
    if first_run_appload_seen:
        mark_first_run_appload_seen(env["XDG_DATA_HOME"])
    # No accessibility bus: the program must not need a session bus.
    env["NO_AT_BRIDGE"] = "1"
    env["GDK_BACKEND"] = "x11"
    env["LSAN_OPTIONS"] = "suppressions=" + suppressions + ":print_suppressions=0"
    return env


def mark_first_run_appload_seen(data_home):
    """Counts the first-run APPLOAD offer as made for a program whose data folder is data_home."""
    # The APPLOAD cache folder must be this user's and owner-only, as the program makes it.
    marker = os.path.join(data_home, "kalvenor", "appload", "first_run_appload_v1.seen")
    os.makedirs(marker)
    for folder in (marker, os.path.dirname(marker), os.path.dirname(os.path.dirname(marker))):
        os.chmod(folder, 0o700)


def start_xvfb(env):
    """Starts the server; returns (process, display name such as ":3")."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
         "-noreset"], pass_fds=(write_end,), env=env, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    try:
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], WAIT_SECONDS)
            if not ready:
                raise XvfbError("Xvfb reported no display number")
            chunk = os.read(read_end, 16)
            if not chunk:
                raise XvfbError("Xvfb ended before reporting its display")
            number += chunk
    except XvfbError:
        server.kill()
        server.wait()
        raise
    finally:
        os.close(read_end)
    return server, ":" + number.decode().strip()


@contextlib.contextmanager
def xvfb_display(env):
    """A private server for the block, with env's DISPLAY naming it; ended afterwards."""
    server, display = start_xvfb(env)
    try:
        env["DISPLAY"] = display
        yield display
    finally:
        server.kill()
        server.wait()


def find_window(probe, env, title, timeout_ms):
    """(id, x, y, width, height) of the mapped window, or None after timeout_ms."""
    found = subprocess.run([probe, "wait", title, str(timeout_ms)], env=env, capture_output=True,
                           timeout=WAIT_SECONDS + 5)
    if found.returncode != 0:
        return None
    window, x, y, width, height, _ = found.stdout.decode().split()
    return window, int(x), int(y), int(width), int(height)


def red_canvas_pixels(env, geometry, canvas_rect):
    """Pixels of the window's canvas rectangle (left, top, right, bottom) whose red is above 180
    while green and blue stay below 90."""
    _, x, y, _, _ = geometry
    left, top, right, bottom = canvas_rect
    screenshot = subprocess.run(["xwd", "-root", "-silent"], env=env, capture_output=True,
                                timeout=WAIT_SECONDS, check=True).stdout
    rgb = subprocess.run(["convert", "xwd:-", "-crop", "%dx%d+%d+%d" % (
        right - left, bottom - top, x + left, y + top), "rgb:-"], input=screenshot,
        capture_output=True, timeout=WAIT_SECONDS, check=True).stdout
    return sum(1 for i in range(0, len(rgb), 3)
               if rgb[i] > 180 and rgb[i + 1] < 90 and rgb[i + 2] < 90)


def xdotool(env, *arguments):
    subprocess.run(["xdotool", *arguments], env=env, check=True, timeout=WAIT_SECONDS)


def still_shown(probe, env, title, seconds=5.0):
    """True while the window named title is still shown after the given time. Bounded by time,
    not by a number of looks: on a loaded machine a look and the window's closing both slow."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not find_window(probe, env, title, 100):
            return False
    return True


def choose_file(probe, env, title, path):
    """Types path into the toolkit's file chooser named title (Ctrl+L, Return). The chooser may
    take a Return that comes before it has read the folder as the end of the name only, so the
    entry is filled again a bounded number of times. False when no chooser came or it stays."""
    dialog = find_window(probe, env, title, WAIT_SECONDS * 1000)
    if not dialog:
        return False
    for _ in range(3):
        xdotool(env, "windowfocus", "--sync", dialog[0])
        for key in ("ctrl+l", "ctrl+a"):
            xdotool(env, "key", "--delay", "20", key)
        xdotool(env, "type", "--delay", "5", path)
        xdotool(env, "key", "--delay", "20", "Return")
        if not still_shown(probe, env, title):
            return True
    return False


def screen_rgb(env, x, y, width, height):
    """The screen's pixels in the rectangle as RGB bytes. The toolkit's dialogs use a visual with
    alpha, which xwd reads as black: ImageMagick's import reads each window in its own visual."""
    return subprocess.run(["import", "-silent", "-window", "root", "-crop",
                           "%dx%d+%d+%d" % (width, height, x, y), "-depth", "8", "rgb:-"],
                          env=env, capture_output=True, timeout=WAIT_SECONDS, check=True).stdout


def window_rgb(env, ident):
    """One window's own pixels as RGB bytes, row after row."""
    picture = subprocess.run(["xwd", "-id", ident, "-silent"], env=env, capture_output=True,
                             timeout=WAIT_SECONDS, check=True).stdout
    return subprocess.run(["convert", "xwd:-", "rgb:-"], input=picture, capture_output=True,
                          timeout=WAIT_SECONDS, check=True).stdout


def save_window_png(env, ident, path):
    picture = subprocess.run(["xwd", "-id", ident, "-silent"], env=env, capture_output=True,
                             timeout=WAIT_SECONDS, check=True).stdout
    subprocess.run(["convert", "xwd:-", path], input=picture, timeout=WAIT_SECONDS, check=True)


def window_painted(probe, env, ident, *pixels):
    """Waits until the window shows each ((x, y), "RRGGBB") colour; False at the time limit."""
    checks = ["%d,%d=%s" % (x, y, colour) for (x, y), colour in pixels]
    done = subprocess.run([probe, "pixels", ident, str(WAIT_SECONDS * 1000)] + checks, env=env,
                          capture_output=True, timeout=WAIT_SECONDS + 5)
    return done.returncode == 0


def close_discarding_changes(program, probe, env, window):
    """Closes the main window, answers No to the question about the changed drawing and waits
    for the program; the problem found, or None when it ended cleanly."""
    subprocess.run([probe, "close", window], env=env, check=True, timeout=WAIT_SECONDS)
    question = find_window(probe, env, "Close Kalvenor", WAIT_SECONDS * 1000)
    if not question:
        return "closing asked nothing about the changed drawing"
    xdotool(env, "windowfocus", "--sync", question[0])
    xdotool(env, "key", "alt+n")
    code = program.wait(timeout=WAIT_SECONDS)
    stderr = program.stderr.read().decode()
    if code != 0:
        return "exit code after closing is %d\n%s" % (code, stderr)
    if "LeakSanitizer" in stderr or "ERROR" in stderr:
        return "the program reported errors:\n" + stderr
    return None


@contextlib.contextmanager
def started_program(command, env, folder):
    """The program started in folder with its output captured; killed at the end of the block
    when it is still running."""
    program = subprocess.Popen(command, env=env, cwd=folder, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    try:
        yield program
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()


def type_line(env, text):
    """Types text into the focused window and presses Return."""
    xdotool(env, "type", "--delay", "20", text)
    xdotool(env, "key", "Return")
