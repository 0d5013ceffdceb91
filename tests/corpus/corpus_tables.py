"""The corpus check's two expectation tables: reading, writing and comparing them.

expected.tsv holds one row per drawing (COLUMNS). Beside it, expected_kinds.tsv holds one row per
drawing and entity kind (KIND_COLUMNS): how many the source holds, as ezdxf reads it (for a DWG,
its twin DXF in the corpus where there is one, else "-"), and how many the program holds after
the import and after a DXF save and a re-import, both as ezdxf reads the program's DXF save.
"""

import pathlib

COLUMNS = ("drawing", "import", "warnings", "entities", "save_dxf", "kvbin", "ezdxf", "kinds",
           "dxf_again", "kvbin_again", "dwg_again")
KIND_COLUMNS = ("drawing", "space", "kind", "source", "import", "reimport")
SPACES = ("model", "paper", "blocks")
STAGES = KIND_COLUMNS[3:]


def kinds_path(expected):
    return expected.with_name(expected.stem + "_kinds" + expected.suffix)


def read_table(path, columns, key):
    """{key(row): row} for every row of the file with as many fields as columns."""
    rows = {}
    if not path.exists():
        return rows
    for line in path.read_text(encoding="utf-8").splitlines()[1:]:
        values = line.split("\t")
        if len(values) == len(columns):
            row = dict(zip(columns, values))
            rows[key(row)] = row
    return rows


def write_table(path, columns, rows, order):
    lines = ["\t".join(columns)]
    for key in sorted(rows, key=order):
        lines.append("\t".join(rows[key][column] for column in columns))
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")


def kind_key(row):
    return (row["drawing"], row["space"], row["kind"])


def kind_order(key):
    drawing, space, kind = key
    return (drawing, SPACES.index(space) if space in SPACES else len(SPACES), space, kind)


def space_kind_order(key):
    """The order of one drawing's (space, kind) keys."""
    return kind_order(("",) + key)


def read_rows(expected):
    """The drawing rows and the kind rows, the kind rows grouped by drawing."""
    drawings = read_table(expected, COLUMNS, lambda row: row["drawing"])
    kinds = {}
    for key, row in read_table(kinds_path(expected), KIND_COLUMNS, kind_key).items():
        kinds.setdefault(key[0], {})[key[1:]] = row
    return drawings, kinds


def write_rows(expected, drawings, kinds):
    write_table(expected, COLUMNS, drawings, lambda name: name)
    flat = {(name,) + key: row for name, rows in kinds.items() for key, row in rows.items()}
    write_table(kinds_path(expected), KIND_COLUMNS, flat, kind_order)


def kind_rows(name, stages):
    """The kind rows of one drawing: stages maps each of STAGES to {(space, kind): count}, or to
    None where that stage has nothing to count."""
    keys = set()
    for counts in stages.values():
        if counts is not None:
            keys |= set(counts)
    rows = {}
    for space, kind in keys:
        row = {"drawing": name, "space": space, "kind": kind}
        for stage in STAGES:
            counts = stages[stage]
            row[stage] = "-" if counts is None else str(counts.get((space, kind), 0))
        rows[(space, kind)] = row
    return rows


def kinds_summary(rows, source_label=""):
    """The kinds column: the kinds whose counts differ between the stages that have counts, as
    "KIND source/import/reimport" (paper space and blocks named), "same" when none do, "-" when
    the program saved nothing to count."""
    if all(row["import"] == "-" for row in rows.values()):
        return "-"
    differing = []
    for key in sorted(rows, key=space_kind_order):
        row = rows[key]
        counts = [row[stage] for stage in STAGES]
        if len({count for count in counts if count != "-"}) > 1:
            space, kind = key
            place = "" if space == "model" else space + ":"
            differing.append(f"{place}{kind} {'/'.join(counts)}")
    summary = ", ".join(differing) or "same"
    return f"{source_label}: {summary}" if source_label else summary


def differences(name, expected, found, expected_kinds, found_kinds):
    if expected is None:
        return [f"{name}: no expected row; found {found}"]
    lines = [f"{name}: {column}: expected '{expected[column]}', found '{found[column]}'"
             for column in COLUMNS[1:] if expected[column] != found[column]]
    for key in sorted(set(expected_kinds) | set(found_kinds), key=space_kind_order):
        want = expected_kinds.get(key)
        got = found_kinds.get(key)
        if want is None or got is None or any(want[s] != got[s] for s in STAGES):
            shown = [("-" if row is None else "/".join(row[s] for s in STAGES))
                     for row in (want, got)]
            lines.append(f"{name}: {key[0]} {key[1]}: expected '{shown[0]}', found '{shown[1]}'"
                         " (source/import/reimport)")
    return lines


def twin_of(corpus, name):
    """The corpus DXF of the same drawing as a DWG, named like it (or with "_ascii"); None when
    there is none."""
    path = pathlib.PurePosixPath(name)
    if path.suffix.lower() != ".dwg":
        return None
    for stem in (path.stem, path.stem + "_ascii"):
        twin = f"dxf/{stem}.dxf"
        if (corpus / twin).is_file():
            return twin
    return None
