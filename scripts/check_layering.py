#!/usr/bin/env python3
"""Checks every source file's includes against the libraries its folder's library declares.

Each source folder's CMakeLists.txt declares one library,
`kv_folder_library(<name> [GUI] SOURCES ... [USES ...] [LIBRARIES ...])`, named after the folder
(`kv_dwg_such` for dwg/such/). The library holds the files of its folder and of every sub-folder
that declares no library of its own, and USES names the libraries whose headers those files
include. A file may include headers of its own library and of the libraries it uses, directly or
through the libraries they use. Tests, benchmarks and fuzz targets may include anything, so
tests/ and bench/ are not checked.

An include is found where the compiler finds it: a quoted one first beside the including file,
then from the repository root, which every library has as its include folder; an angle one from
the root. Whatever either finds in the tree is checked, the rest are system headers. An include
that climbs out of its own library with ".." is refused even into a library it uses: headers of
other libraries are named from the root. A folder library named under LIBRARIES links like one
under USES, so it counts as a use.

Usage: check_layering.py [--root DIR]. Exits 1 and names each file and include that reaches a
library its own does not use or leaves its own by "..", each cycle of uses, each source folder
that belongs to no library, and each declaration that does not match its folder (a misnamed
library, a source of another folder, a use that names no library or that none of its files
needs, a headless library that uses one of the window toolkit).
"""

import argparse
import os
import pathlib
import re
import sys

UNLAYERED = {"tests", "bench", "scripts", "cmake", "build"}
SKIPPED = {"node_modules"}
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc"}
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
LIBRARY_CALL = re.compile(r"(?<![\w$])kv_folder_library\s*\(")
KEYWORDS = {"SOURCES", "USES", "LIBRARIES"}


class Library:
    def __init__(self, name: str, folder: str, cmake_file: str):
        self.name = name
        self.folder = folder
        self.cmake_file = cmake_file
        self.gui = False
        self.sources: list[str] = []
        self.uses: list[str] = []
        # Outside packages, and folder libraries named there instead of under USES.
        self.links: list[str] = []


def cmake_arguments(text: str, start: int) -> list[str]:
    """The arguments of the call whose opening parenthesis ends just before `start`."""
    arguments = []
    current = ""
    index = start
    while index < len(text):
        char = text[index]
        if char == '"':
            end = text.find('"', index + 1)
            current += text[index + 1:end if end >= 0 else len(text)]
            index = end + 1 if end >= 0 else len(text)
            continue
        if char == ")" or char.isspace():
            if current:
                arguments.append(current)
                current = ""
            if char == ")":
                break
        else:
            current += char
        index += 1
    return arguments


def read_libraries(cmake_file: pathlib.Path, folder: str) -> list[Library]:
    text = re.sub(r"#[^\n]*", "", cmake_file.read_text(encoding="utf-8"))
    libraries = []
    for call in LIBRARY_CALL.finditer(text):
        arguments = cmake_arguments(text, call.end())
        if not arguments:
            continue
        library = Library(arguments[0], folder, f"{folder}/CMakeLists.txt")
        section = None
        for argument in arguments[1:]:
            if argument == "GUI" and section is None:
                library.gui = True
            elif argument in KEYWORDS:
                section = argument
            elif section == "SOURCES":
                library.sources.append(argument)
            elif section == "USES":
                library.uses.append(argument)
            elif section == "LIBRARIES":
                library.links.append(argument)
        libraries.append(library)
    return libraries


def source_folders(root: pathlib.Path):
    """Every folder under the layered top-level folders, with the source files directly in it."""
    for top in sorted(root.iterdir()):
        if not top.is_dir() or top.name in UNLAYERED or top.name.startswith("."):
            continue
        stack = [top]
        while stack:
            folder = stack.pop()
            entries = sorted(folder.iterdir())
            files = [e for e in entries if e.is_file() and e.suffix in SOURCE_SUFFIXES]
            yield folder.relative_to(root).as_posix(), files
            stack.extend(reversed([e for e in entries if e.is_dir() and e.name not in SKIPPED
                                   and not e.name.startswith(".")]))


def owner_of(path: str, libraries_by_folder: dict[str, Library]) -> Library | None:
    folder = path
    while "/" in folder:
        folder = folder.rsplit("/", 1)[0]
        if folder in libraries_by_folder:
            return libraries_by_folder[folder]
    return None


def find_cycle(libraries: dict[str, Library]) -> list[str] | None:
    """One cycle of uses, as the names along it with the first repeated at the end."""
    state = {}
    path = []

    def visit(name: str) -> list[str] | None:
        state[name] = "open"
        path.append(name)
        for use in libraries[name].uses:
            if use not in libraries:
                continue
            if state.get(use) == "open":
                return path[path.index(use):] + [use]
            if use not in state:
                found = visit(use)
                if found:
                    return found
        path.pop()
        state[name] = "done"
        return None

    for name in sorted(libraries):
        if name not in state:
            found = visit(name)
            if found:
                return found
    return None


def reachable(name: str, libraries: dict[str, Library]) -> set[str]:
    seen = {name}
    stack = [name]
    while stack:
        for use in libraries[stack.pop()].uses:
            if use in libraries and use not in seen:
                seen.add(use)
                stack.append(use)
    return seen


def check_declarations(libraries: dict[str, Library], by_folder: dict[str, Library]) -> list[str]:
    problems = []
    for library in sorted(libraries.values(), key=lambda lib: lib.folder):
        expected = "kv_" + library.folder.replace("/", "_")
        if library.name != expected:
            problems.append(f"{library.cmake_file}: library {library.name} of {library.folder}/ "
                            f"must be named {expected}")
        for source in library.sources:
            if source.startswith("/") or "$" in source or ".." in source.split("/"):
                problems.append(f"{library.cmake_file}: {library.name} compiles {source}, which is "
                                f"not a file of its folder")
                continue
            owner = owner_of(f"{library.folder}/{source}", by_folder)
            if owner is not library:
                problems.append(f"{library.cmake_file}: {library.name} compiles {source}, which "
                                f"belongs to {owner.name if owner else 'no library'}")
        for use in library.uses:
            if use not in libraries:
                problems.append(f"{library.cmake_file}: {library.name} uses {use}, which no "
                                f"folder declares")
            elif libraries[use].gui and not library.gui:
                problems.append(f"{library.cmake_file}: {library.name} is headless but uses {use}, "
                                f"which needs the window toolkit")
    return problems


# What resolve_include gives for a file it finds outside the tree.
OUTSIDE = "outside the tree"


def resolve_include(root: pathlib.Path, including: pathlib.Path, written: str,
                    quoted: bool) -> str | None:
    """The file an include names, relative to the root, as the compiler finds it; OUTSIDE for a
    file beyond the root, None for a header the tree does not hold (a system header)."""
    folders = [including.parent, root] if quoted else [root]
    for folder in folders:
        candidate = folder / written
        if candidate.is_file():
            # The tree holds no linked folders, so ".." is taken as written.
            found = pathlib.PurePath(os.path.normpath(candidate))
            if not found.is_relative_to(root):
                return OUTSIDE
            return found.relative_to(root).as_posix()
    return None


def check(root: pathlib.Path) -> list[str]:
    libraries: dict[str, Library] = {}
    by_folder: dict[str, Library] = {}
    problems = []
    folders = list(source_folders(root))
    for folder, _ in folders:
        cmake_file = root / folder / "CMakeLists.txt"
        if not cmake_file.is_file():
            continue
        declared = read_libraries(cmake_file, folder)
        if len(declared) > 1:
            names = ", ".join(library.name for library in declared)
            problems.append(f"{folder}/CMakeLists.txt: declares {names}; a folder holds one library")
        for library in declared[:1]:
            if library.name in libraries:
                problems.append(f"{folder}/CMakeLists.txt: {library.name} is declared in "
                                f"{libraries[library.name].folder}/ too")
                continue
            libraries[library.name] = library
            by_folder[folder] = library
    for library in libraries.values():
        library.uses += [name for name in library.links
                         if name in libraries and name not in library.uses]
    problems += check_declarations(libraries, by_folder)

    cycle = find_cycle(libraries)
    if cycle:
        problems.append("uses form a cycle: " + " -> ".join(cycle))

    unowned = []
    included: dict[str, set[str]] = {name: set() for name in libraries}
    allowed = {name: reachable(name, libraries) for name in libraries}
    for folder, files in folders:
        if not files:
            continue
        own = owner_of(folder + "/.", by_folder)
        if own is None:
            if not any(folder.startswith(other + "/") for other in unowned):
                unowned.append(folder)
            continue
        for path in files:
            relative = path.relative_to(root).as_posix()
            lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
            for number, line in enumerate(lines, start=1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                quoted = match.group(1) is not None
                written = match.group(1) if quoted else match.group(2)
                found = resolve_include(root, path, written, quoted)
                if found is None:
                    continue
                shown = f'"{written}"' if quoted else f"<{written}>"
                if found != written:
                    shown += f" ({found})"
                where = f"{relative}:{number}: includes {shown}"
                other = owner_of(found, by_folder) if found != OUTSIDE else None
                if other is own:
                    continue
                if other is not None:
                    included[own.name].add(other.name)
                if ".." in pathlib.PurePosixPath(written).parts:
                    problems.append(f'{where}, which leaves {own.name} by ".."; headers of other '
                                    f"libraries are named from the root")
                elif other is None:
                    problems.append(f"{where}, which belongs to no library")
                elif other.name not in allowed[own.name]:
                    problems.append(f"{where} of {other.name}, which {own.name} does not use")
    for name, library in sorted(libraries.items()):
        for use in library.uses:
            if use in libraries and use not in included[name]:
                problems.append(f"{library.cmake_file}: {name} uses {use}, but none of its files "
                                f"includes a header of it")
    for folder in unowned:
        problems.append(f"{folder}/: source folder belongs to no library (no kv_folder_library in "
                        f"its CMakeLists.txt or a parent folder's)")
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
