"""What a DXF drawing holds, as the corpus check compares it: entities by kind in model space, in
the paper-space layouts and in block definitions, the definitions, the layers, the hatch patterns
and the texts. contents() reads an ezdxf document; the comparisons work on the plain values it
returns, so the runner uses them without ezdxf.

The picture blocks of DIMENSIONs (the blocks their group 2 names) are left out of the block
counts: every program draws its dimensions in blocks of its own names and content.
"""

import collections

# Digits a height, scale or angle is compared to: a number written and read again may change in
# its last digits.
DIGITS = 6
# A difference names at most this much of a text value.
MAX_TEXT_SHOWN = 40
TEXT_KINDS = ("TEXT", "MTEXT", "ATTDEF", "ATTRIB")


def rounded(value):
    return float(f"{float(value):.{DIGITS}g}")


def text_value(entity):
    if entity.dxftype() == "MTEXT":
        return entity.text
    return entity.dxf.get("text", "")


def text_height(entity):
    if entity.dxftype() == "MTEXT":
        return rounded(entity.dxf.get("char_height", 0.0))
    return rounded(entity.dxf.get("height", 0.0))


def hatch_pattern(hatch):
    solid = bool(hatch.dxf.get("solid_fill", 0))
    name = hatch.dxf.get("pattern_name", "")
    if solid:
        return [name, "solid", 1.0, 0.0]
    return [name, "pattern", rounded(hatch.dxf.get("pattern_scale", 1.0)),
            rounded(hatch.dxf.get("pattern_angle", 0.0))]


class Collector:
    """The texts and hatch patterns of every space and block, the kinds of each."""

    def __init__(self):
        self.texts = []
        self.hatches = []

    def kinds(self, entities):
        counts = collections.Counter()
        for entity in entities:
            kind = entity.dxftype()
            counts[kind] += 1
            if kind in TEXT_KINDS:
                self.texts.append([kind, text_value(entity), text_height(entity)])
            elif kind == "HATCH":
                self.hatches.append(hatch_pattern(entity))
            elif kind == "INSERT":
                for attrib in entity.attribs:
                    self.texts.append(["ATTRIB", text_value(attrib), text_height(attrib)])
        return counts


def kinds_text(counts):
    """"LINE:2 TEXT:1": a block's kinds in one word each."""
    return " ".join(f"{kind}:{count}" for kind, count in sorted(counts.items())) or "(empty)"


def dimension_pictures(doc):
    names = set()
    for block in doc.blocks:
        for entity in block:
            if entity.dxftype() == "DIMENSION" and entity.dxf.hasattr("geometry"):
                names.add(entity.dxf.geometry.upper())
    return names


def contents(doc):
    """The plain values compared: counts by kind per space, blocks, layers, hatches, texts."""
    collector = Collector()
    model = collections.Counter()
    paper = collections.Counter()
    in_blocks = collections.Counter()
    named = {}
    anonymous = []
    pictures = dimension_pictures(doc)
    for block in doc.blocks:
        name = block.name.upper()
        if name == "*MODEL_SPACE":
            model.update(collector.kinds(block))
        elif name.startswith("*PAPER_SPACE"):
            paper.update(collector.kinds(block))
        elif name not in pictures:
            counts = collector.kinds(block)
            in_blocks.update(counts)
            if name.startswith("*"):
                anonymous.append(kinds_text(counts))
            else:
                named[block.name] = dict(counts)
    layers = {}
    for layer in doc.layers:
        layers[layer.dxf.name] = [layer.dxf.get("color", 7), layer.dxf.get("true_color", None),
                                  layer.dxf.get("linetype", "Continuous"),
                                  layer.dxf.get("flags", 0)]
    return {
        "kinds": {"model": dict(model), "paper": dict(paper), "blocks": dict(in_blocks)},
        "definitions": len(named) + len(anonymous),
        "named_blocks": named,
        "anonymous_blocks": sorted(anonymous),
        "layers": layers,
        "hatches": sorted(collector.hatches),
        "texts": sorted(collector.texts),
    }


def kind_rows(found):
    """(space, kind) -> count, the definitions counted as the kind "(definitions)" of "blocks"."""
    rows = {("blocks", "(definitions)"): found["definitions"]}
    for space, counts in found["kinds"].items():
        for kind, count in counts.items():
            rows[(space, kind)] = count
    return rows


def shown(value):
    text = str(value).replace("\n", " ").replace("\t", " ")
    return text if len(text) <= MAX_TEXT_SHOWN else text[:MAX_TEXT_SHOWN] + "..."


def first_list_difference(what, first, second):
    """The first element in sorted order that one list holds more often than the other."""
    left = collections.Counter(tuple(item) for item in first)
    right = collections.Counter(tuple(item) for item in second)
    for item in sorted(set(left) | set(right), key=repr):
        if left[item] != right[item]:
            return f"{what} {shown(' '.join(map(str, item)))}: {left[item]} -> {right[item]}"
    return None


def first_difference(first, second):
    """The first way second differs from first, in a few words; None when they are the same."""
    first_rows = kind_rows(first)
    second_rows = kind_rows(second)
    for space, kind in sorted(set(first_rows) | set(second_rows)):
        a = first_rows.get((space, kind), 0)
        b = second_rows.get((space, kind), 0)
        if a != b:
            return f"{space} {kind}: {a} -> {b}"
    for name in sorted(set(first["named_blocks"]) | set(second["named_blocks"])):
        a = first["named_blocks"].get(name)
        b = second["named_blocks"].get(name)
        if a is None or b is None:
            return block_presence(name, first["named_blocks"], second["named_blocks"])
        if a != b:
            kind = min(k for k in set(a) | set(b) if a.get(k, 0) != b.get(k, 0))
            return f"block {shown(name)} {kind}: {a.get(kind, 0)} -> {b.get(kind, 0)}"
    found = first_list_difference("anonymous block of", [[b] for b in first["anonymous_blocks"]],
                                  [[b] for b in second["anonymous_blocks"]])
    if found:
        return found
    for name in sorted(set(first["layers"]) | set(second["layers"])):
        a = first["layers"].get(name)
        b = second["layers"].get(name)
        if a != b:
            return f"layer {shown(name)}: {describe_layer(a)} -> {describe_layer(b)}"
    return (first_list_difference("hatch", first["hatches"], second["hatches"])
            or first_list_difference("text", first["texts"], second["texts"]))


def block_presence(name, first, second):
    """A block one side lacks; a name the other spells in other letter case says so."""
    spelled = {other.upper(): other for other in (second if name in first else first)}
    other = spelled.get(name.upper())
    if other is not None:
        a, b = (name, other) if name in first else (other, name)
        return f"block {shown(a)}: named {shown(b)}"
    if name in first:
        return f"block {shown(name)}: present -> missing"
    return f"block {shown(name)}: missing -> present"


def describe_layer(layer):
    if layer is None:
        return "missing"
    colour, true_colour, linetype, flags = layer
    rgb = "" if true_colour is None else f" rgb {true_colour:06x}"
    return f"colour {colour}{rgb} linetype {linetype} flags {flags}"
