"""The reference side of the fidelity check: ezdxf's drawing add-on with its matplotlib back end.

The reference draws a DXF file's model space over a picture's box, or over the box of what it
draws itself joined with a box of ours, so that content either side shows is inside the frame.
It runs in a child process of its own per drawing (ChildReference), under a time limit, so that a
hang or a crash stays with that drawing. Run as a program with --serve, it is that child.
"""

import json
import os
import selectors
import subprocess
import sys
import time
from pathlib import Path

from fidelity_pictures import Picture, fit_picture, hex_colour, union_box

REFERENCE_SECONDS = 600

# Millimetres per drawing unit of each $INSUNITS code, as the import scales a drawing into
# millimetres; unitless and unknown codes stay as they are.
MILLIMETRES_PER_UNIT = {1: 25.4, 2: 304.8, 3: 1609344.0, 5: 10.0, 6: 1000.0, 7: 1e6, 8: 2.54e-5,
                        9: 0.0254, 10: 914.4, 11: 1e-7, 12: 1e-6, 13: 0.001, 14: 100.0,
                        15: 10000.0, 16: 100000.0, 17: 1e12, 18: 1.495978707e14,
                        19: 9.460730472e18, 20: 3.085677581e19}

# What drawing_without_texts takes out: every kind that draws a text of its own font.
TEXT_KINDS = "TEXT MTEXT ATTDEF"


def millimetres_per_unit(insunits):
    try:
        return MILLIMETRES_PER_UNIT.get(int(insunits), 1.0)
    except (TypeError, ValueError):
        return 1.0


def drawing_box(box, insunits):
    """A box of our pictures, in millimetres, in the units the drawing's $INSUNITS names."""
    units = millimetres_per_unit(insunits)
    return tuple(value / units for value in box)


def millimetre_box(box, insunits):
    """A box in the drawing's units, in the millimetres of our pictures."""
    units = millimetres_per_unit(insunits)
    return tuple(value * units for value in box)


# What a binary DXF file opens with.
BINARY_DXF_SENTINEL = b"AutoCAD Binary DXF\r\n\x1a\x00"


def file_insunits(dxf):
    """The $INSUNITS code the file itself holds, 0 when it holds none. The reference's header
    fills in a default for files that lack it, which the import does not."""
    data = Path(dxf).read_bytes()
    if data.startswith(BINARY_DXF_SENTINEL):
        from ezdxf.lldxf.tagger import binary_tags_loader
        pairs = ((tag.code, tag.value) for tag in binary_tags_loader(data))
    else:
        lines = data.decode("latin-1").splitlines()
        pairs = zip(lines[0::2], lines[1::2])
    named = False
    for code, value in pairs:
        code, value = str(code).strip(), str(value).strip()
        if named:
            if code != "70":
                return 0
            try:
                return int(value)
            except ValueError:
                return 0
        named = code == "9" and value == "$INSUNITS"
        if code == "0" and value == "ENDSEC":
            return 0
    return 0
    return 0


def figure_inches(picture):
    """The figure size in inches at 100 dots an inch. The back end truncates the size in pixels,
    so a thousandth of a pixel more keeps 406 / 100 inches from coming out 405 pixels."""
    return ((picture.width + 1e-3) / 100, (picture.height + 1e-3) / 100)


def foreground_of(background):
    """ACI 7 contrasts with the paper: black on white, white on the dark."""
    return "#000000" if sum(background) > 384 else "#FFFFFF"


def read_drawing(dxf):
    import ezdxf
    from ezdxf import recover
    try:
        return ezdxf.readfile(str(dxf))
    except Exception:  # a damaged file: read what recovery gives
        document, _ = recover.readfile(str(dxf))
        return document


# The drawing a child process read last: each drawing is drawn twice, on paper and on the dark.
_last_read = {}


def read_drawing_once(dxf):
    """The drawing read from dxf, made ready for the add-on once for all its pictures."""
    key = str(dxf)
    if key not in _last_read:
        _last_read.clear()
        document = read_drawing(dxf)
        add_missing_layers(document)
        flat_inserts_scaled_in_z(document)
        _last_read[key] = document
    return _last_read[key]


def add_missing_layers(document):
    """Gives every layer an entity names but the table lacks an entry of ACI 7, as CAD programs
    make one: the add-on would draw such entities white whatever the page's colour."""
    names = {entity.dxf.layer for block in document.blocks for entity in block
             if entity.dxf.hasattr("layer")}
    for name in sorted(names):
        if name and name not in document.layers:
            document.layers.add(name, color=7)


# The share of the view's height a point's figure takes when $PDSIZE is 0.
DEFAULT_POINT_SHARE = 0.05


def relative_point_share(document):
    """The share of the view's height a POINT's figure takes when the file sizes points
    relative to the view ($PDSIZE 0: 5 %, negative: that percentage), None when it gives an
    absolute size or draws points as dots or not at all ($PDMODE 0 and 1). The add-on draws a
    relative size one drawing unit big ("relative point size is not supported"), so the
    reference is given the size the file means over the picture's box."""
    mode = int(document.header.get("$PDMODE", 0))
    size = float(document.header.get("$PDSIZE", 0.0))
    if mode in (0, 1) or size > 0:
        return None
    return DEFAULT_POINT_SHARE if size == 0 else -size / 100.0


# The kinds that reach without end, which the add-on draws infinite_line_length long.
INFINITE_KINDS = ("XLINE", "RAY")


def infinite_line_length(lines, box):
    """A length at which every one of lines, drawn from its point (an XLINE half of it each
    way), reaches past box, which is in drawing units."""
    centre = ((box[0] + box[2]) / 2, (box[1] + box[3]) / 2)
    diagonal = ((box[2] - box[0]) ** 2 + (box[3] - box[1]) ** 2) ** 0.5
    farthest = max(((line.dxf.start.x - centre[0]) ** 2 + (line.dxf.start.y - centre[1]) ** 2)
                   ** 0.5 for line in lines)
    return 2 * (diagonal + farthest)


def flat_inserts_scaled_in_z(document):
    """Gives every insert of Z scale 0 the Z scale 1. Seen from above the Z scale changes
    nothing, but the add-on divides by it and leaves such an insert out."""
    for block in document.blocks:
        for insert in block.query("INSERT"):
            if insert.dxf.get("zscale", 1.0) == 0.0:
                insert.dxf.zscale = 1.0


def tolerant_frontend(context, backend, config):
    """The add-on's front end drawing what it can: an entity it fails on (a linetype it cannot
    find in an MLINE) is left out and counted, not the drawing. A block that holds itself
    recurses until Python's limit: that unwinds to the entity of the layout that began it, since
    going on at each depth would start the recursion again from every one."""
    from ezdxf.addons.drawing import Frontend

    class Tolerant(Frontend):
        left_out = 0
        depth = 0

        def draw_entity(self, entity, properties):
            self.depth += 1
            try:
                super().draw_entity(entity, properties)
            except RecursionError:
                if self.depth > 1:
                    raise
                self.left_out += 1
            except Exception:  # anything else the add-on raises on one entity
                self.left_out += 1
            finally:
                self.depth -= 1

    return Tolerant(context, backend, config)


def drawn_extents(axes):
    """The box of everything the back end drew, in drawing units; None when it drew nothing."""
    limits = axes.dataLim
    if not (limits.x0 <= limits.x1 and limits.y0 <= limits.y1):
        return None
    box = (limits.x0, limits.y0, limits.x1, limits.y1)
    return box if all(abs(value) < float("inf") for value in box) else None


def draw_reference(dxf, background, png, picture=None, cover=None, max_side=1024):
    """Draws dxf's model space on the background into png, over picture or, without one, over
    what it draws joined with the box cover (millimetres), max_side pixels on the longer side.
    Returns the box of what it drew (millimetres, None for nothing; rays and xlines, which
    reach without end, left out), the picture drawn (None when there was neither a picture,
    nor anything drawn, nor a cover) and how many entities it could not draw."""
    document = read_drawing_once(dxf)
    point_share = relative_point_share(document)
    if point_share is None:
        return draw_document(document, dxf, background, png, picture, cover, max_side)
    if picture is None:
        # The points' size follows the view, which is known once the drawing's extents are:
        # the first drawing finds the picture, the second draws the points at their size.
        extents, picture, left_out = draw_document(document, dxf, background, png, None,
                                                   cover, max_side)
        if picture is None:
            return extents, None, left_out
    box = drawing_box(picture.box, file_insunits(dxf))
    return draw_document(document, dxf, background, png, picture, cover, max_side,
                         point_size=point_share * (box[3] - box[1]))


def draw_document(document, dxf, background, png, picture, cover, max_side, point_size=None):
    """draw_reference of the document read from dxf, its points point_size drawing units big
    when given, else as big as $PDSIZE says. The add-on's default settings draw every point as
    a dot whatever the file says: the points take the file's $PDMODE."""
    import logging
    import matplotlib
    matplotlib.use("Agg")
    # Fonts a drawing names that the machine lacks fall back quietly.
    logging.getLogger("matplotlib.font_manager").setLevel(logging.ERROR)
    import matplotlib.pyplot as plt
    from ezdxf.addons.drawing import RenderContext
    from ezdxf.addons.drawing.config import Configuration
    from ezdxf.addons.drawing.properties import LayoutProperties
    from ezdxf.addons.drawing.matplotlib import MatplotlibBackend

    layout = document.modelspace()
    insunits = file_insunits(dxf)
    # Settings left None are taken from the file's header.
    config = Configuration.defaults().with_changes(pdmode=None, pdsize=point_size)
    figure = plt.figure(dpi=100)
    try:
        axes = figure.add_axes([0, 0, 1, 1])
        colour = hex_colour(background)
        context = RenderContext(document)
        # The layout's own properties are for a dark page: the drawing takes ours, given to the
        # front end, which otherwise makes the layout current with its defaults again.
        page = LayoutProperties.from_layout(layout)
        page.set_colors(colour, foreground_of(background))
        backend = MatplotlibBackend(axes)
        frontend = tolerant_frontend(context, backend, config)
        # Rays and xlines have no extents: they are drawn once the picture's box is known, as
        # long as it takes to cross it.
        frontend.draw_layout(layout, finalize=True, layout_properties=page,
                             filter_func=lambda entity: entity.dxftype() not in INFINITE_KINDS)
        left_out = frontend.left_out
        extents = drawn_extents(axes)
        if extents is not None:
            extents = millimetre_box(extents, insunits)
        if picture is None:
            frame = union_box(extents, cover)
            if frame is None:
                return None, None, left_out
            picture = fit_picture(frame, max_side)
        # Our pictures' boxes are in millimetres, the reference draws in the drawing's own units.
        box = drawing_box(picture.box, insunits)
        lines = list(layout.query(" ".join(INFINITE_KINDS)))
        if lines:
            reaching = tolerant_frontend(context, backend, config.with_changes(
                infinite_line_length=infinite_line_length(lines, box)))
            reaching.draw_layout(layout, finalize=False, layout_properties=page,
                                 filter_func=lambda entity: entity.dxftype() in INFINITE_KINDS)
            left_out += reaching.left_out
        inches = figure_inches(picture)
        # The back end's finalize fits the figure to the drawing; the picture's box and size win.
        figure.set_dpi(100)
        figure.set_size_inches(*inches)
        axes.set_position([0, 0, 1, 1])
        axes.set_axis_off()
        axes.set_xlim(box[0], box[2])
        axes.set_ylim(box[1], box[3])
        axes.set_aspect("auto")
        figure.savefig(str(png), dpi=100, facecolor=colour)
        return extents, picture, left_out
    finally:
        plt.close(figure)


def drawing_without_texts(source, target):
    """Writes source without its texts, attribute definitions and attributes, everywhere they
    stand: model space, paper space and every block."""
    document = read_drawing(source)
    for block in document.blocks:
        for entity in list(block.query(TEXT_KINDS)):
            block.delete_entity(entity)
        for insert in block.query("INSERT"):
            insert.delete_all_attribs()
    document.saveas(str(target))


class ReferenceFailure(Exception):
    """The reference could not draw the drawing: the drawing cannot be measured."""


def picture_to_json(picture):
    return None if picture is None else {"box": list(picture.box), "width": picture.width,
                                         "height": picture.height}


def picture_from_json(value):
    return None if value is None else Picture(tuple(value["box"]), value["width"],
                                              value["height"])


def answer(request):
    """What the child answers to one request of ChildReference."""
    if request["call"] == "without_texts":
        drawing_without_texts(request["source"], request["target"])
        return {}
    extents, picture, left_out = draw_reference(
        request["dxf"], tuple(request["background"]), request["png"],
        picture=picture_from_json(request["picture"]),
        cover=tuple(request["cover"]) if request["cover"] else None,
        max_side=request["max_side"])
    return {"extents": list(extents) if extents else None,
            "picture": picture_to_json(picture), "left_out": left_out}


def serve():
    """The child's side: one JSON request a line on standard input, one JSON answer a line on
    standard output, until the input ends. Anything else the libraries print goes to standard
    error."""
    replies = os.fdopen(os.dup(sys.stdout.fileno()), "w", encoding="utf-8")
    sys.stdout = sys.stderr
    for line in sys.stdin:
        try:
            reply = answer(json.loads(line))
        except Exception as error:  # the reference could not read or draw this file
            reply = {"error": f"reference failed: {type(error).__name__}: {error}"[:200]}
        replies.write(json.dumps(reply) + "\n")
        replies.flush()


class ChildReference:
    """The reference of one drawing in a child process of its own, a new interpreter started
    on this file, so that a hang or a crash of the drawing add-on stays with that drawing and a
    timed-out child can be killed."""

    def __enter__(self):
        self.process = None
        return self

    def __exit__(self, *_):
        if self.process is None:
            return
        self.process.stdin.close()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    def run(self, request):
        if self.process is None:
            self.process = subprocess.Popen([sys.executable, str(Path(__file__).resolve()),
                                             "--serve"], stdin=subprocess.PIPE,
                                            stdout=subprocess.PIPE, text=True)
        try:
            self.process.stdin.write(json.dumps(request) + "\n")
            self.process.stdin.flush()
        except BrokenPipeError:
            raise ReferenceFailure(f"reference ended (exit {self.process.poll()})") from None
        reply = self.read_line(time.monotonic() + REFERENCE_SECONDS)
        if "error" in reply:
            raise ReferenceFailure(reply["error"])
        return reply

    def read_line(self, deadline):
        received = b""
        descriptor = self.process.stdout.fileno()
        with selectors.DefaultSelector() as selector:
            selector.register(descriptor, selectors.EVENT_READ)
            while not received.endswith(b"\n"):
                if not selector.select(timeout=max(0.0, deadline - time.monotonic())):
                    self.process.kill()
                    self.process.wait()
                    raise ReferenceFailure("reference timed out")
                chunk = os.read(descriptor, 65536)
                if not chunk:
                    raise ReferenceFailure(f"reference ended (exit {self.process.wait()})")
                received += chunk
        return json.loads(received)

    def draw(self, dxf, background, png, picture=None, cover=None, max_side=1024):
        reply = self.run({"call": "draw", "dxf": str(dxf), "background": list(background),
                          "png": str(png), "picture": picture_to_json(picture),
                          "cover": list(cover) if cover else None, "max_side": max_side})
        return (tuple(reply["extents"]) if reply["extents"] else None,
                picture_from_json(reply["picture"]), reply["left_out"])

    def without_texts(self, source, target):
        self.run({"call": "without_texts", "source": str(source), "target": str(target)})


if __name__ == "__main__":
    if sys.argv[1:] != ["--serve"]:
        sys.exit("usage: fidelity_reference.py --serve (the fidelity check's reference child)")
    serve()
