#!/usr/bin/env python3
"""Checks every quoted #include of every module against the level table of docs/ARCHITECTURE.md.

A module's files (headers, sources, tests, benchmarks, fuzz targets, programs) may include:
  - "Module/..." headers of the module itself or of a module of a lower level;
  - "BuildSettings/..." (the generated build settings);
  - in its tests, test libraries ("testing/"), benchmarks and fuzz targets only, "TestSupport/..." (the
    shared test library and the generated build paths) and "<Module>Testing/..." fakes of the module
    itself or of a lower module;
  - other quoted headers that resolve inside the module's own folders, or in the tests of a lower
    module (shared test fixtures).
Only the modules whose "may use" column names Qt, and the app entry (level "top"), include Qt headers. The shared test library includes only DemoCore.
Prints each violation as FILE:LINE: message and exits 1 when there is any.
"""

import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
TABLE_ROW = re.compile(r"^\|\s*(\d+|top)\s*\|\s*`(\w+)`\s*\|")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_HEADER = re.compile(r"^(Qt\w*/|Q[A-Z]\w*$)")
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc"}
ALWAYS_ALLOWED = {"BuildSettings"}
TEST_ONLY = {"TestSupport"}
QT_MODULES = set()


QT_ROW = re.compile(r"\|[^|]*\bQt\b[^|]*\|\s*$")


def read_qt_modules():
    """Modules whose row in the level table lists Qt among what they may use."""
    architecture = ROOT / "docs" / "ARCHITECTURE.md"
    modules = set()
    for line in architecture.read_text(encoding="utf-8").splitlines():
        match = TABLE_ROW.match(line)
        if match and QT_ROW.search(line):
            modules.add(match.group(2))
    return modules


def read_levels():
    levels = {}
    architecture = ROOT / "docs" / "ARCHITECTURE.md"
    for line in architecture.read_text(encoding="utf-8").splitlines():
        match = TABLE_ROW.match(line)
        if match:
            level, module = match.groups()
            levels[module] = float("inf") if level == "top" else int(level)
    if not levels:
        sys.exit(f"check-includes: no level table found in {architecture}")
    return levels


def sources(folder):
    for path in sorted(folder.rglob("*")):
        if path.suffix in SOURCE_SUFFIXES and path.is_file() and "corpus" not in path.parts:
            yield path


def resolves(header, including, search, module_folder):
    if (including.parent / header).is_file() or any((folder / header).is_file() for folder in search):
        return True
    # Private include folders of the module's own (generated tables and the like).
    return any(path.as_posix().endswith("/" + header) for path in (module_folder / "src").rglob("*.h"))


TEST_CODE = {"tests", "testing", "bench", "fuzz"}


def check_module(module, levels, problems):
    folder = ROOT / module
    level = levels[module]
    lower_tests = [ROOT / other / "tests" for other, l in levels.items() if l < level]
    for path in sources(folder):
        in_tests = bool(TEST_CODE & set(path.relative_to(folder).parts))
        # The app keeps its sources in its own folder, beside its tests.
        search = [folder, folder / "include", folder / "src", folder / "tests"] + (lower_tests if in_tests else [])
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quote, header = match.groups()
            where = f"{path.relative_to(ROOT)}:{number}"
            if quote == "<":
                if QT_HEADER.match(header) and level != float("inf") and module not in QT_MODULES:
                    problems.append(f"{where}: {module} includes the Qt header <{header}>; only the app entry may")
                continue
            first = header.split("/", 1)[0] if "/" in header else None
            fakes_of = first[: -len("Testing")] if first and first.endswith("Testing") else None
            if fakes_of in levels:
                if not in_tests:
                    problems.append(f'{where}: "{header}" holds test fakes; {module}\'s code may not include it')
                elif fakes_of != module and levels[fakes_of] >= level:
                    problems.append(f'{where}: {module} includes the fakes "{header}" of a module that is not lower')
            elif first in levels:
                if first != module and levels[first] >= level:
                    problems.append(
                        f'{where}: {module} (level {describe(level)}) includes "{header}" of {first} '
                        f"(level {describe(levels[first])}); a module includes only lower modules")
            elif first in ALWAYS_ALLOWED:
                continue
            elif first in TEST_ONLY:
                if not in_tests:
                    problems.append(f'{where}: "{header}" belongs to the tests; {module}\'s code may not include it')
            elif not resolves(header, path, search, folder):
                problems.append(f'{where}: "{header}" is no header of {module}, of a lower module or of the build')


def check_test_support(levels, problems):
    folder = ROOT / "tests" / "support"
    for path in sources(folder):
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            first = match.group(2).split("/", 1)[0] if match and match.group(1) == '"' else None
            if first in levels and first != "DemoCore":
                problems.append(f"{path.relative_to(ROOT)}:{number}: the shared test library includes only DemoCore")


def describe(level):
    return "top" if level == float("inf") else str(level)


def main():
    levels = read_levels()
    QT_MODULES.update(read_qt_modules())
    problems = []
    for module in levels:
        if (ROOT / module).is_dir():
            check_module(module, levels, problems)
    check_test_support(levels, problems)
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print(f"check-includes: {len(problems)} include(s) break the level table of docs/ARCHITECTURE.md",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
