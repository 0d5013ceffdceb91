"""Compares a drawing with the copy the program saved of it, as ezdxf reads both, and audits the
copy.

Usage: ezdxf_compare_saved.py SOURCE.dxf SAVED.dxf OUTPUT.txt
Output lines: "AUDIT<tab>message" per error or fix of the saved copy's audit, then
"DIFF<tab>where<tab>source<tab>saved" per thing of the source the copy lacks or changes: its
layers (colour index with its sign, true colour, linetype, lineweight), its block names with their
case, and per layout or block the CIRCLEs, ARCs, ELLIPSEs, INSERTs, LINEs, HATCHes and MTEXTs
with their geometry, planes (30, 39, 210) and styles (layer, colour, linetype, lineweight).
Exits 3 when ezdxf does not import.
"""
import collections
import math
import sys

try:
    import ezdxf
except ImportError:
    sys.exit(3)

# Six decimals hide the float noise of a save; angles compare modulo a whole turn.
DIGITS = 6


def number(value):
    return round(float(value), DIGITS) + 0.0


def vector(value):
    return tuple(number(v) for v in value)


def degrees(value):
    return number(float(value) % 360.0) % 360.0


def parameter(value):
    turn = 2.0 * math.pi
    return number(float(value) % turn) % number(turn)


def style(entity):
    dxf = entity.dxf
    true_color = dxf.get("true_color")
    # A true colour is what a reader shows; the index beside it is only its nearest.
    colour = ("rgb", true_color) if true_color is not None else ("aci", dxf.get("color", 256))
    return (dxf.get("layer", "0").upper(), colour, dxf.get("linetype", "BYLAYER").upper(),
            dxf.get("lineweight", -1))


def attribute(entity, name, default):
    return entity.dxf.get(name, default) if entity.dxf.is_supported(name) else default


def plane(entity):
    return (vector(attribute(entity, "extrusion", (0, 0, 1))),
            number(attribute(entity, "thickness", 0)))


def describe(entity):
    kind = entity.dxftype()
    dxf = entity.dxf
    if kind == "CIRCLE":
        shape = (vector(dxf.center), number(dxf.radius))
    elif kind == "ARC":
        shape = (vector(dxf.center), number(dxf.radius), degrees(dxf.start_angle),
                 degrees(dxf.end_angle))
    elif kind == "ELLIPSE":
        full = math.isclose(abs(dxf.end_param - dxf.start_param), 2 * math.pi, abs_tol=1e-9)
        params = ("full",) if full else (parameter(dxf.start_param), parameter(dxf.end_param))
        shape = (vector(dxf.center), vector(dxf.major_axis), number(dxf.ratio)) + params
    elif kind == "INSERT":
        shape = (dxf.name, vector(dxf.insert), number(dxf.get("xscale", 1)),
                 number(dxf.get("yscale", 1)), number(dxf.get("zscale", 1)),
                 degrees(dxf.get("rotation", 0)))
    elif kind == "LINE":
        shape = (vector(dxf.start), vector(dxf.end))
    elif kind == "HATCH":
        shape = (dxf.pattern_name, number(dxf.get("pattern_scale", 1)),
                 degrees(dxf.get("pattern_angle", 0)))
    elif kind == "MTEXT":
        shape = (vector(dxf.insert), dxf.get("attachment_point", 1), number(dxf.char_height),
                 entity.text)
    else:
        return None
    return (kind, shape, plane(entity), style(entity))


def layouts(doc):
    yield "model space", doc.modelspace()
    for block in doc.blocks:
        if not block.name.startswith("*"):
            yield "block " + block.name.upper(), block


def contents(doc):
    found = {}
    for where, layout in layouts(doc):
        found[where] = collections.Counter(
            d for d in (describe(e) for e in layout) if d is not None)
    return found


def layers(doc):
    return {layer.dxf.name.upper(): (layer.dxf.color, layer.dxf.get("true_color"),
                                     layer.dxf.linetype.upper(), layer.dxf.get("lineweight", -3))
            for layer in doc.layers}


def main():
    source = ezdxf.readfile(sys.argv[1])
    saved = ezdxf.readfile(sys.argv[2])
    lines = []
    auditor = saved.audit()
    for problem in list(auditor.errors) + list(auditor.fixes):
        lines.append("AUDIT\t%s" % problem.message)
    saved_layers = layers(saved)
    for name, value in layers(source).items():
        if saved_layers.get(name) != value:
            lines.append("DIFF\tlayer %s\t%s\t%s" % (name, value, saved_layers.get(name)))
    blocks = {b.name for b in saved.blocks}
    for block in source.blocks:
        if not block.name.startswith("*") and block.name not in blocks:
            lines.append("DIFF\tblock name\t%s\t%s" % (block.name, sorted(blocks)))
    saved_contents = contents(saved)
    for where, items in contents(source).items():
        kept = saved_contents.get(where, collections.Counter())
        for item, count in items.items():
            if kept[item] < count:
                near = [k for k in kept if k[0] == item[0] and kept[k] > items.get(k, 0)]
                lines.append("DIFF\t%s\t%s\t%s" % (where, item, near))
    with open(sys.argv[3], "w", encoding="utf-8") as out:
        out.write("".join(line + "\n" for line in lines))


if __name__ == "__main__":
    main()
