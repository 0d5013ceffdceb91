#!/usr/bin/env python3
"""Checks that every source file includes only folders at or below its own level.

The order is the README's folder table under "## Folders", read from the bottom layer up. An
entry may name a sub-folder (`kalvdb/text_store/`) when a subsystem sits at several levels; a
file belongs to the longest entry that contains it. Tests, benchmarks and fuzz targets may
include anything, so tests/ and bench/ are not checked.

Usage: check_layering.py [--root DIR]. Exits 1 and names each file and include that breaks the
order, or each source folder the order does not place.
"""

import argparse
import pathlib
import re
import sys

UNLAYERED = {"tests", "bench", "scripts", "cmake", "build", "node_modules"}
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc"}
TABLE_ROW = re.compile(r"^\|\s*`([a-z0-9_/]+)/`\s*\|")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def read_order(readme: pathlib.Path) -> list[str]:
    entries = []
    in_folders = False
    for line in readme.read_text(encoding="utf-8").splitlines():
        if line.startswith("## "):
            in_folders = line.strip() == "## Folders"
            continue
        if not in_folders:
            continue
        match = TABLE_ROW.match(line)
        if match and match.group(1) not in UNLAYERED:
            entries.append(match.group(1))
    return entries


def level_of(path: str, order: list[str]) -> int | None:
    best = None
    best_length = -1
    for index, entry in enumerate(order):
        if (path == entry or path.startswith(entry + "/")) and len(entry) > best_length:
            best, best_length = index, len(entry)
    return best


def source_files(root: pathlib.Path):
    for top in sorted(root.iterdir()):
        if not top.is_dir() or top.name in UNLAYERED or top.name.startswith("."):
            continue
        for path in sorted(top.rglob("*")):
            if path.suffix in SOURCE_SUFFIXES and path.is_file():
                yield path.relative_to(root)


def check(root: pathlib.Path) -> list[str]:
    order = read_order(root / "README.md")
    if not order:
        return ["README.md: no folder order found under '## Folders'"]
    problems = []
    unplaced = set()
    for relative in source_files(root):
        own = level_of(relative.as_posix(), order)
        if own is None:
            unplaced.add(relative.parts[0])
            continue
        lines = (root / relative).read_text(encoding="utf-8", errors="replace").splitlines()
        for number, line in enumerate(lines, start=1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            if not (root / target).exists():
                continue
            other = level_of(target, order)
            if other is None:
                unplaced.add(target.split("/")[0])
            elif other > own:
                problems.append(
                    f"{relative.as_posix()}:{number}: includes \"{target}\" from "
                    f"{order[other]}/, which is above {order[own]}/"
                )
    for folder in sorted(unplaced):
        problems.append(f"{folder}/: source folder missing from the README's folder order")
    return problems


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=pathlib.Path(__file__).resolve().parent.parent,
                        type=pathlib.Path)
    root = parser.parse_args().root.resolve()
    problems = check(root)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
