#!/usr/bin/env python3
"""Review captures of the desktop program on a private Xvfb server, as a person makes them:
1. site.kvbin opened through Ctrl+O; REVCLOUD typed with two corners marks the drawing changed,
   and a 1280 x 800 PNG of the cloud and its manifest row are then in site.reviews beside it;
2. REVIEWARCHIVE hands file://.../site.reviews/index.html to the handler registered for
   text/html in the private XDG folders (a .desktop file and mimeapps.list), which reports what
   it was given through a FIFO.

Usage: review_xvfb_test.py <kalvenor> <x11_window_probe> <kvbin_fixture> <lsan-suppressions>
"""

import os
import select
import struct
import sys
import tempfile
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from xvfb_session import WAIT_SECONDS, private_environment, xvfb_display  # noqa: E402
import tabs_xvfb_test as tabs  # noqa: E402
import window_screen as window  # noqa: E402

# The band of the window that holds the status text and the command line.
STATUS_TOP = 815
STATUS_HEIGHT = 50

RECORDER = """import os, sys
fd = os.open(%r, os.O_WRONLY)
os.write(fd, (" ".join(sys.argv[1:]) + "\\n").encode())
os.close(fd)
"""


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def register_html_handler(env, root):
    """A handler for text/html that writes the address it is given into a FIFO; the FIFO's
    read end, with a write end kept open so that reading waits for the handler."""
    fifo = os.path.join(root, "opened.fifo")
    os.mkfifo(fifo)
    script = os.path.join(root, "recorder.py")
    with open(script, "w") as out:
        out.write(RECORDER % fifo)
    applications = os.path.join(env["XDG_DATA_HOME"], "applications")
    os.makedirs(applications)
    with open(os.path.join(applications, "kv-recorder.desktop"), "w") as desktop:
        desktop.write("[Desktop Entry]\nType=Application\nName=Recorder\n"
                      "Exec=%s %s %%u\nMimeType=text/html;\n" % (sys.executable, script))
    with open(os.path.join(env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as mimeapps:
        mimeapps.write("[Default Applications]\ntext/html=kv-recorder.desktop\n")
    reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    keeper = os.open(fifo, os.O_WRONLY)
    return reader, keeper


def read_opened(reader):
    ready, _, _ = select.select([reader], [], [], WAIT_SECONDS)
    if not ready:
        fail("no handler was started for the gallery")
    return os.read(reader, 4096).decode().strip()


def status_band(env, geometry):
    """The command line and the status text beside it, as raw pixels."""
    _, x, y, width, _ = geometry
    return window.crop(env, x, y + STATUS_TOP, width, STATUS_HEIGHT, "rgb")


def png_size(path):
    with open(path, "rb") as image:
        head = image.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        fail("%s is not a PNG" % path)
    return struct.unpack(">II", head[16:24])


def check_review(kalvenor, probe, tool, env, root):
    folder = os.path.join(root, "w")
    os.makedirs(folder)
    site = os.path.join(folder, "site.kvbin")
    archive = os.path.join(folder, "site.reviews")
    tabs.fixture(tool, "write", site, "0", "0", "100", "0")
    reader, keeper = register_html_handler(env, root)
    with window.running(kalvenor, env) as program:
        geometry = window.find_window(probe, env, tabs.TITLE + "Untitled", WAIT_SECONDS * 1000)
        if not geometry:
            fail("no window appeared")
        main = geometry[0]
        tabs.open_through_dialog(probe, env, main, site, tabs.TITLE + "site.kvbin")

        # 1. The capture runs before the reply clears the command line and sets the status, so
        # once the band of both has changed the files are in place.
        window.keys(env, main)
        tabs.type_text(env, main, "revcloud 0,0 100,50")
        band = status_band(env, geometry)
        window.keys(env, main, "Return")
        if not window.wait_for(lambda: status_band(env, geometry) != band):
            fail("the command line and status never changed after REVCLOUD")
        images = sorted(name for name in os.listdir(archive) if name.endswith(".png"))
        if len(images) != 1 or not images[0].startswith("rev_") or "_cap000001_entity" not in images[0]:
            fail("site.reviews holds %r, not one capture" % images)
        if png_size(os.path.join(archive, images[0])) != (1280, 800):
            fail("the capture is %r, not 1280 x 800" % (png_size(os.path.join(archive, images[0])),))
        with open(os.path.join(archive, "manifest.csv")) as manifest:
            lines = manifest.read().splitlines()
        if len(lines) != 2 or not lines[1].startswith("1,") or ",site.kvbin," not in lines[1] \
                or images[0] not in lines[1]:
            fail("the manifest does not hold the capture's row: %r" % lines)

        # 2. REVIEWARCHIVE opens the gallery in the handler for web pages.
        tabs.type_text(env, main, "reviewarchive")
        window.keys(env, main, "Return")
        # GIO gives a handler's %u a local file's path rather than its file URI.
        opened = read_opened(reader)
        if opened.startswith("file://"):
            opened = urllib.parse.unquote(opened[len("file://"):])
        if opened != os.path.join(archive, "index.html"):
            fail("the handler got %r, not the gallery page" % opened)
        os.close(keeper)
        os.close(reader)
        window.close_program(probe, env, main, program, "REVIEWARCHIVE")


def main():
    kalvenor, probe, tool, suppressions = sys.argv[1:5]
    with tempfile.TemporaryDirectory(prefix="kalvenor-review-xvfb-") as root:
        env = private_environment(root, suppressions)
        settings = os.path.join(env["XDG_CONFIG_HOME"], "gtk-3.0")
        os.makedirs(settings)
        with open(os.path.join(settings, "settings.ini"), "w") as ini:
            ini.write("[Settings]\ngtk-cursor-blink = false\n")
        with xvfb_display(env):
            check_review(kalvenor, probe, tool, env, root)
    print("ok")


if __name__ == "__main__":
    main()
